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

// The drive's root as the table should have taken it: the last entry for
// the letter wins, trailing slashes go.
std::string expectedRoot(const std::string& table, char drive, bool& mapped) {
    std::string root = "/";
    mapped = drive == 'C';
    std::size_t start = 0;
    while (start <= table.size()) {
        std::size_t end = table.find(';', start);
        if (end == std::string::npos)
            end = table.size();
        const std::string entry = table.substr(start, end - start);
        if (entry.size() >= 3 && entry[1] == '=' && entry[2] == '/' &&
            (entry[0] == drive || entry[0] == drive - 'A' + 'a')) {
            root = entry.substr(2);
            while (root.size() > 1 && root.back() == '/')
                root.pop_back();
            mapped = true;
        }
        start = end + 1;
    }
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string table = input.substr(0, split);
    const std::string dos = split == std::string::npos ? "D:\\A" : input.substr(split + 1);

    vok::HostFiles files;
    files.mapDrives(table);
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
        bool mapped = false;
        const std::string root = expectedRoot(table, drive, mapped);
        check(files.driveExists(drive) == mapped);
        if (mapped)
            check(files.hostPath(std::string{drive, ':', '\\'}) == root);
    }

    const std::string abs = files.absolute(dos);
    check(abs.size() >= 3 && abs[1] == ':' && abs[2] == '\\');
    const std::string host = files.hostPath(dos);
    if (!files.driveExists(abs[0])) {
        check(host.empty());
        return 0;
    }
    bool mapped = false;
    const std::string root = expectedRoot(table, abs[0], mapped);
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
