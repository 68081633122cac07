// Reading a file the way DOS text mode reads it: a line ends at LF, a CR
// before the LF belongs to the line end, the byte 1Ah ends the file, and a
// line longer than the caller's buffer is handed out in pieces. Positions
// are byte offsets, so a reader can return to the start of a line.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vok {

class TextReader {
  public:
    explicit TextReader(DosFile& file);

    // Reads up to maxChars characters or through the next LF, which stays in
    // the text; a NUL byte ends the text (the rest of the piece is passed
    // over). False when nothing was left to read.
    bool readLine(std::string& line, std::size_t maxChars);
    // True once a read has met the end of the file (or the byte 1Ah).
    bool atEnd() const { return atEnd_; }
    // Offset of the next byte to read.
    std::uint32_t position() const { return bufferStart_ + static_cast<std::uint32_t>(pos_); }
    // Goes back (or on) to an offset; clears the end flag.
    void seek(std::uint32_t offset);
    // The next byte, -1 at the end; peek leaves it in place.
    int next();
    int peek();

  private:
    bool fill();

    DosFile& file_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
    std::uint32_t bufferStart_ = 0;
    bool atEnd_ = false;
    bool sawEndByte_ = false;
};

} // namespace vok
