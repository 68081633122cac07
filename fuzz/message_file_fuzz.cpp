// Message files on any bytes, plain and scrambled: the file is left as it
// was, every message number gives a text (empty past the file's last
// message line), at most one message a line that opens with a quote (a
// line is read in pieces of 126 characters, as the program's line buffer
// holds), and never more than the table holds.
#include "fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using vok::fuzz::check;

constexpr std::size_t LinePiece = 126;

// Counted line by line, not the reader's way: in text mode a line's
// characters are its bytes but a CR in front of its LF, so the pieces
// begin at its bytes 0, 126, 252, ... (a dropped CR never begins one
// with a quote).
int quotedLines(const std::string& bytes) {
    const std::size_t end = std::min(bytes.find('\x1A'), bytes.size());
    int n = 0;
    for (std::size_t start = 0; start < end;) {
        const std::size_t lf = std::min(bytes.find('\n', start), end);
        for (std::size_t piece = start; piece < lf; piece += LinePiece)
            n += bytes[piece] == '"';
        start = lf + 1;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vok::TestPlatform& tp = vok::fuzz::platformWithKeys();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = "C:\\PROG\\MSGS.UK";
    tp.writeHostFile(path, bytes);
    const int lines = quotedLines(bytes);
    vok::MessageCatalog catalog;
    for (bool scrambled : {false, true}) {
        check(catalog.load(path, scrambled));
        const int highest = catalog.highestNumber();
        check(highest < vok::MessageTableSize && highest < lines);
        for (int n = -1; n <= vok::MessageTableSize; ++n) {
            const char* text = catalog.text(n);
            check(text != nullptr && catalog.has(n) == (n >= 0 && n <= highest));
            check(catalog.has(n) || *text == 0);
        }
    }
    check(tp.readHostFile(path) == bytes);
    return 0;
}
