// The drive table of VOKPC_DRIVES on any text, then a DOS path on it (the
// input holds both, split at its first NUL). Only "X=/..." entries map a
// drive, the last one for a letter wins; a DOS path never leads out of
// its drive's root (no "." or ".." left, nothing above the root).
#include "platform/host_files.h"

#include <cstdint>
#include <string>

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// The drives as the table should have taken them, read in one pass: the
// last entry for a letter wins, trailing slashes go, C: is there anyway.
struct ExpectedDrives {
    std::string root[26];
    bool mapped[26] = {};
};

ExpectedDrives expectedDrives(const std::string& table) {
    ExpectedDrives expected;
    for (std::string& root : expected.root)
        root = "/";
    expected.mapped['C' - 'A'] = true;
    std::size_t start = 0;
    while (start <= table.size()) {
        std::size_t end = table.find(';', start);
        if (end == std::string::npos)
            end = table.size();
        const char letter = start < end ? table[start] : 0;
        const int drive = letter >= 'a' && letter <= 'z'   ? letter - 'a'
                          : letter >= 'A' && letter <= 'Z' ? letter - 'A'
                                                           : -1;
        if (drive >= 0 && end - start >= 3 && table[start + 1] == '=' && table[start + 2] == '/') {
            std::size_t last = end;
            while (last > start + 3 && table[last - 1] == '/')
                --last;
            expected.root[drive] = table.substr(start + 2, last - start - 2);
            expected.mapped[drive] = true;
        }
        start = end + 1;
    }
    return expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string table = input.substr(0, split);
    const std::string dos = split == std::string::npos ? "D:\\A" : input.substr(split + 1);

    vok::HostFiles files;
    files.mapDrives(table);
    const ExpectedDrives expected = expectedDrives(table);
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
        const bool mapped = expected.mapped[drive - 'A'];
        check(files.driveExists(drive) == mapped);
        if (mapped)
            check(files.hostPath(std::string{drive, ':', '\\'}) == expected.root[drive - 'A']);
    }

    const std::string abs = files.absolute(dos);
    check(abs.size() >= 3 && abs[1] == ':' && abs[2] == '\\');
    const std::string host = files.hostPath(dos);
    if (!files.driveExists(abs[0])) {
        check(host.empty());
        return 0;
    }
    check(abs[0] >= 'A' && abs[0] <= 'Z');
    const std::string& root = expected.root[abs[0] - 'A'];
    check(host.compare(0, root.size(), root) == 0);
    const std::string below = host.substr(root.size());
    check(below.empty() || below[0] == '/' || root == "/");
    for (std::size_t at = 0; at <= below.size();) {
        std::size_t next = below.find('/', at);
        if (next == std::string::npos)
            next = below.size();
        const std::string part = below.substr(at, next - at);
        check(part != "." && part != "..");
        at = next + 1;
    }
    return 0;
}
