// vokconv's own CSV reading on any bytes: its block reader gives the same
// lines as the shared byte-by-byte text-mode reading, and the card file it
// writes opens in the main program's loader as the same cards, in order,
// numbered from 1, no more than the loader takes.
#include "conv/csv_convert.h"
#include "fuzz_support.h"
#include "memory_file.h"

#include "files/card_files.h"
#include "store/record_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

using vok::fuzz::check;

constexpr std::uint32_t Store = 0x40000;
constexpr std::size_t LineChars = 1023;

struct BytesSource {
    const std::string& bytes;
    std::size_t at = 0;
    int peek() const {
        if (at >= bytes.size() || bytes[at] == vok::EndOfFileByte)
            return -1;
        return static_cast<std::uint8_t>(bytes[at]);
    }
    int next() {
        int c = peek();
        if (c >= 0)
            ++at;
        return c;
    }
};

std::string inputPath() {
    static const std::string path = [] {
        char pattern[] = "/dev/shm/vokconv-fuzz-XXXXXX";
        int fd = ::mkstemp(pattern);
        if (fd < 0) {
            char fallback[] = "/tmp/vokconv-fuzz-XXXXXX";
            fd = ::mkstemp(fallback);
            check(fd >= 0);
            ::close(fd);
            return std::string(fallback);
        }
        ::close(fd);
        return std::string(pattern);
    }();
    return path;
}

void writeInput(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    check(fd >= 0);
    check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vok;
    static const std::string path = inputPath();
    fuzz::platformWithKeys();
    fuzz::startOnce([] {
        fuzz::loadMessages();
        check(initStore(Store));
        std::atexit([] { ::unlink(path.c_str()); });
    });
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    writeInput(path, bytes);

    // The lines, block reader against the shared reading; kept for the
    // cards below, so that the bytes are read the shared way once.
    std::vector<std::string> lines;
    {
        vokconv::InputFile in;
        check(in.open(path));
        BytesSource source{bytes};
        bool atEnd = false;
        std::string line, expected;
        for (;;) {
            const bool got = in.readLine(line, LineChars);
            const bool want = readDosTextLine(source, expected, LineChars, atEnd);
            check(got == want);
            if (!got)
                break;
            check(line == expected);
            lines.push_back(std::move(expected));
        }
    }

    vokconv::InputFile in;
    check(in.open(path));
    std::string written;
    vokconv::Conversion done = vokconv::convertCsv(in, [&](const std::string& entry) {
        written += entry;
        return true;
    });
    check(done.written && done.cards <= vokconv::MaxCards);
    check(done.leftOut == 0 || done.cards == vokconv::MaxCards);

    fuzz::resetProgramState();
    resetStore();
    screen().outputSuppressed = true;
    fuzz::MemoryFile file(written + cardFileTrailer(done.cards));
    CardFileRead read = readCardEntries(file, false, KindCardFile);
    check(read.accepted || done.cards == 0);
    check(read.cardsRead == done.cards && recordStore().count == done.cards);

    // Each card is its CSV line's card, in file order.
    check(lines.size() >= static_cast<std::size_t>(done.cards));
    std::uint32_t place = 0;
    for (int n = 1; n <= done.cards; ++n) {
        const std::string& line = lines[static_cast<std::size_t>(n - 1)];
        check(numberOf(place) == n);
        // Lines the converter folds from UTF-8 first are left to its tests.
        const bool plain = std::none_of(line.begin(), line.end(), [](char c) { return c & 0x80; });
        if (plain) {
            const CardFields card = cardFromCsv(quotedFields(line), NormaliseLine);
            check(textOf(place) == joinCardFields(card, '\n'));
        }
        place = nextRecord(place);
    }
    check(isEndMarker(place));
    return 0;
}
