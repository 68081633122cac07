// Message files on any bytes, plain and scrambled: the file is left as it
// was, every message number gives a text (empty past the file's last
// message line), at most one message a line that opens with a quote, and
// never more than the table holds.
#include "fuzz_support.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using vok::fuzz::check;

int quotedLines(const std::string& bytes) {
    int n = 0;
    bool lineStart = true;
    for (char c : bytes) {
        if (c == 0x1A)
            break;
        if (lineStart && c == '"')
            ++n;
        lineStart = c == '\n';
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
