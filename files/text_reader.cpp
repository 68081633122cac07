// DOS text-mode line reading over a platform file, buffered in large
// blocks so that a whole card file costs a handful of reads.
#include "files/text_reader.h"

#include "files/card_grammar.h"

namespace vok {

namespace {
constexpr std::size_t ReadBlockBytes = 64 * 1024;
constexpr char EndByte = 0x1A;
} // namespace

TextReader::TextReader(DosFile& file) : file_(file), buffer_(ReadBlockBytes) {}

bool TextReader::fill() {
    if (sawEndByte_)
        return false;
    bufferStart_ += static_cast<std::uint32_t>(size_);
    pos_ = 0;
    size_ = file_.read(buffer_.data(), buffer_.size());
    return size_ > 0;
}

int TextReader::peek() {
    if (pos_ >= size_ && !fill())
        return -1;
    if (buffer_[pos_] == EndByte) {
        sawEndByte_ = true;
        return -1;
    }
    return static_cast<unsigned char>(buffer_[pos_]);
}

int TextReader::next() {
    int c = peek();
    if (c >= 0)
        ++pos_;
    return c;
}

bool TextReader::readLine(std::string& line, std::size_t maxChars) {
    return readDosTextLine(*this, line, maxChars, atEnd_);
}

void TextReader::seek(std::uint32_t offset) {
    // The end byte is found again when reading reaches it.
    atEnd_ = false;
    sawEndByte_ = false;
    if (offset >= bufferStart_ && offset <= bufferStart_ + size_) {
        pos_ = offset - bufferStart_;
        return;
    }
    file_.seek(offset);
    bufferStart_ = offset;
    pos_ = 0;
    size_ = 0;
}

} // namespace vok
