// DOS paths on the host file system: drive table, case-blind component
// lookup, 8.3 directory searches and files whose host failures reach the
// critical-error hook.
#include "platform/host_files.h"

#include "platform/file_faults.h"
#include "platform/linux_codepage.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>

namespace vok {

namespace {

// Serves DOS paths from host directories. A path goes through absolute, which settles drive,
// current directory, dots and case, and then through hostPath, which walks down from the drive's
// mapped root and finds the entries without regard to case. Names change between code page 437 and
// UTF-8 on the way. Critical host errors are put to the hook, which may ask for another try; what
// remains is kept in lastError_ as a DOS code. The drive table and the current directories are
// shared by the path functions, while an open HostDosFile holds its own descriptor and is
// untouched by later mapping.
constexpr char DosSeparator = '\\';
constexpr std::size_t LineReadChunk = 4096;

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Upper case of a code page 437 name: ASCII and the letters from 80h.
std::string upperDos(std::string s) {
    for (char& c : s) {
        // Unsigned, because char may be signed and bytes from 80h would then compare as negative.
        auto b = static_cast<std::uint8_t>(c);
        c = b >= 0x80 ? static_cast<char>(cp437UpcaseHigh(b)) : upperAscii(c);
    }
    return s;
}

// The host spelling of a code page 437 name: UTF-8, the locale's encoding.
std::string hostName(const std::string& dosName) {
    std::string out;
    for (char c : dosName) {
        auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80)
            out += c;
        else
            appendUtf8(out, cp437ToUnicode(b));
    }
    return out;
}

// The code page 437 form of a host (UTF-8) name; false when a character
// has none, so that the name is never shown as something else.
bool dosNameOf(const std::string& host, std::string& out) {
    // After a false answer out holds only the part converted so far and must not be used.
    out.clear();
    for (std::size_t i = 0; i < host.size();) {
        auto b = static_cast<std::uint8_t>(host[i]);
        if (b < 0x80) {
            out += host[i++];
            continue;
        }
        // Two- and three-byte sequences are enough, as code page 437 has no character above
        // U+FFFF. Longer sequences and stray continuation bytes give -1 and refuse the name.
        int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= host.size())
            return false;
        // The lead byte keeps its five or four payload bits and each further byte adds six: C3 A9
        // gives 3, then 3 * 64 + 29h = E9h.
        char32_t cp = b & (extra == 1 ? 0x1F : 0x0F);
        for (int k = 1; k <= extra; ++k) {
            auto cont = static_cast<std::uint8_t>(host[i + static_cast<std::size_t>(k)]);
            if ((cont & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cont & 0x3F);
        }
        int ch = unicodeToCp437(cp);
        // ASCII has to arrive as single bytes, so a two-byte coding of 'A' (C1 81) is refused here
        // as well.
        if (ch < 0x80)
            return false;
        out += static_cast<char>(ch);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// A directory entry against a name already in upper case: the name is
// folded once per lookup, not once per entry.
bool entryMatchesUpper(const char* entry, const std::string& upperName) {
    std::string dos;
    // The folding works byte for byte and keeps the length, so the cheap size test can come before
    // it.
    return dosNameOf(entry, dos) && dos.size() == upperName.size() && upperDos(dos) == upperName;
}

int driveIndex(char drive) {
    // A is 0, B is 1 and so on; the critical-error hook gets this number as its device.
    return upperAscii(drive) - 'A';
}

// The critical-error code DOS would have raised for a host error, or -1
// when the error is an ordinary failure result.
int criticalCodeFor(int err, bool writing) {
    // Only EIO depends on the direction; a full disk, a used-up quota and a file grown too large
    // are write faults in any case.
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return CritWriteFault;
    case EIO:
        return writing ? CritWriteFault : CritReadFault;
    case EROFS:
        return CritWriteProtect;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return CritNotReady;
    default:
        return -1;
    }
}

// Asks the hook what to do about a critical host error; false means fail.
bool retryAfter(CriticalErrorHook hook, int err, bool writing, int device) {
    // An ordinary error, or no hook, ends the operation without a question.
    int code = criticalCodeFor(err, writing);
    if (code < 0 || hook == nullptr)
        return false;
    return hook(code, device) == CriticalAnswer::Retry;
}

int dosErrorFor(int err) {
    // ENOENT does not tell a missing file from a missing directory; open looks at the parent
    // afterwards to separate the two.
    switch (err) {
    case ENOENT:
        return DosErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return DosErrPathNotFound;
    default:
        return DosErrAccessDenied;
    }
}

// True when the fault plan makes this call fail; errno then holds the
// planned host error, as if the disk had refused it.
bool faulted(FileFaults* faults, FileCall call, const std::string& hostPath) {
    // Callers test this first and skip the host call when it is true, so a planned failure runs
    // through the same error handling as a real one. Without a plan object nothing is counted.
    if (faults == nullptr || !faults->strike(call, hostPath))
        return false;
    errno = faults->failError();
    return true;
}

// For calls that change directories: in move the source was already found, so ENOENT there points
// to the target's directory.
int pathErrorFor(int err) {
    return err == ENOENT ? DosErrPathNotFound : dosErrorFor(err);
}

// Runs a host call that changes a directory until it succeeds, or until
// the critical-error hook (or an error that is an answer, not a disk
// fault) ends it; lastError then holds errorOf(errno).
template <typename Call>
bool untilDone(CriticalErrorHook hook, char drive, int& lastError, int (*errorOf)(int), Call call,
               bool (*answer)(int) = nullptr) {
    for (;;) {
        if (call()) {
            lastError = 0;
            return true;
        }
        // Taken before the hook runs, which may change errno. The call handed in must therefore
        // leave its own error in errno when it returns false.
        int err = errno;
        if ((answer != nullptr && answer(err)) ||
            !retryAfter(hook, err, true, upperAscii(drive) - 'A')) {
            lastError = errorOf(err);
            return false;
        }
    }
}

// A file system without hard links says so; that is no disk error.
bool linksUnsupported(int err) {
    return err == EPERM || err == EXDEV || err == ENOTSUP || err == EMLINK;
}

// A name that already exists is answered with access denied, like the other errors apart from a
// missing parent.
int mkdirErrorFor(int err) {
    return err == ENOENT ? DosErrPathNotFound : DosErrAccessDenied;
}

// Leading, doubled and trailing separators add no empty part: "\A\\B/" gives A and B.
std::vector<std::string> splitDosPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// The 11-byte directory-entry form of a name or pattern: "*" fills the rest
// of its field with "?", fields are padded with blanks.
std::string fcbForm(const std::string& name) {
    std::string out(11, ' ');
    std::size_t dot = name.find('.');
    // The dot entries have no extension; split at the dot, "." would leave both fields blank.
    if (name == "." || name == "..")
        dot = std::string::npos;
    // A "*" ends its field, so in "A*B" the B is ignored; characters beyond the width are dropped.
    auto fill = [&](const std::string& field, std::size_t at, std::size_t width) {
        for (std::size_t i = 0; i < field.size() && i < width; ++i) {
            if (field[i] == '*') {
                for (std::size_t j = i; j < width; ++j)
                    out[at + j] = '?';
                return;
            }
            out[at + i] = upperAscii(field[i]);
        }
    };
    fill(name.substr(0, dot), 0, 8);
    if (dot != std::string::npos)
        fill(name.substr(dot + 1), 8, 3);
    return out;
}

// An open host file that owns its descriptor. readLine reads ahead into buf_, so the host's
// position can be further on than the caller's: read empties the buffer first, write moves the
// host position back, and seek drops the buffer. A lasting write or sync failure is remembered and
// makes close answer false.
class HostDosFile final : public DosFile {
  public:
    HostDosFile(int fd, int device, CriticalErrorHook hook, FileFaults* faults, std::string host)
        : fd_(fd), device_(device), hook_(hook), faults_(faults), host_(std::move(host)) {}
    // Gives the descriptor back when close was not called; a failure at this point is reported to
    // nobody.
    ~HostDosFile() override {
        if (fd_ >= 0)
            ::close(fd_);
    }

    std::size_t read(void* buffer, std::size_t length) override {
        auto* out = static_cast<unsigned char*>(buffer);
        std::size_t done = 0;
        // Bytes left over from readLine come first, the rest straight from the host: with 10
        // buffered and 25 wanted, 10 are copied and 15 read.
        while (done < length && pos_ < buf_.size())
            out[done++] = static_cast<unsigned char>(buf_[pos_++]);
        while (done < length) {
            ssize_t n = rawRead(out + done, length - done);
            // 0 is the end of the file and -1 a failure the hook did not retry; both end the read
            // with the count reached so far.
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

    std::size_t write(const void* buffer, std::size_t length) override {
        if (fd_ < 0)
            return 0;
        dropReadAhead();
        const auto* in = static_cast<const unsigned char*>(buffer);
        std::size_t done = 0;
        while (done < length) {
            // A short write is no error: the loop goes on with the bytes after done.
            ssize_t n = faulted(faults_, FileCall::Write, host_)
                            ? -1
                            : ::write(fd_, in + done, length - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // A write that takes 0 bytes sets no errno, so it is handled as a full disk and put to
            // the hook instead of being repeated endlessly.
            int err = n < 0 ? errno : ENOSPC;
            if (!retryAfter(hook_, err, true, device_)) {
                // Kept for close, so that a caller who overlooks the short count still learns of
                // the loss.
                writeFailed_ = true;
                break;
            }
        }
        return done;
    }

    bool readLine(std::string& line) override {
        line.clear();
        // Separates an empty line from the end of the file: a last line without a line feed is
        // still answered with true, and the next call gives false.
        bool any = false;
        for (;;) {
            if (pos_ >= buf_.size() && !refill())
                return any;
            any = true;
            const char* start = buf_.data() + pos_;
            const void* lf = std::memchr(start, '\n', buf_.size() - pos_);
            if (lf == nullptr) {
                // No line feed in this chunk: its rest is kept and the line goes on in the next
                // one, so a line may be longer than LineReadChunk.
                line.append(start, buf_.size() - pos_);
                pos_ = buf_.size();
                continue;
            }
            std::size_t n = static_cast<const char*>(lf) - start;
            line.append(start, n);
            pos_ += n + 1;
            // Looked for in the joined line, not in the chunk, so a CR that ended the previous
            // chunk is removed too.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
    }

    bool seek(std::uint32_t offset) override {
        if (fd_ < 0)
            return false;
        // The bytes read ahead belong to the old position. The new offset is absolute, so the host
        // position needs no correction first.
        buf_.clear();
        pos_ = 0;
        return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
    }

    std::uint32_t length() override {
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0)
            return 0;
        // Sizes are 32 bits wide here: a file of 5 GB answers FFFFFFFFh.
        return st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
    }

    bool flush() override {
        if (fd_ < 0)
            return false;
        for (;;) {
            if (!faulted(faults_, FileCall::Sync, host_) && ::fsync(fd_) == 0)
                return true;
            // Devices and pipes have nothing to sync.
            if (errno == EINVAL || errno == EROFS)
                return true;
            if (errno == EINTR)
                continue;
            if (!retryAfter(hook_, errno, true, device_)) {
                writeFailed_ = true;
                return false;
            }
        }
    }

    bool close() override {
        if (fd_ < 0)
            return false;
        // The plan is asked first, but the descriptor is closed in either case, so a planned
        // failure leaks none.
        bool failed = faulted(faults_, FileCall::Close, host_);
        int rc = ::close(fd_);
        // Cleared even after a failed close: Linux has released the number by then, and a second
        // close from the destructor could hit another file that received it.
        fd_ = -1;
        rc = failed ? -1 : rc;
        return rc == 0 && !writeFailed_;
    }

  private:
    // Answers the count read, 0 at the end of the file or -1. An interrupted call is repeated
    // without asking the hook. Each round asks the fault plan again and counts as a new call, so a
    // retry after a planned failure reaches the disk.
    ssize_t rawRead(void* out, std::size_t length) {
        if (fd_ < 0)
            return -1;
        for (;;) {
            ssize_t n = faulted(faults_, FileCall::Read, host_) ? -1 : ::read(fd_, out, length);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if (!retryAfter(hook_, errno, false, device_))
                return -1;
        }
    }

    bool refill() {
        buf_.resize(LineReadChunk);
        pos_ = 0;
        ssize_t n = rawRead(buf_.data(), buf_.size());
        // Cut to what arrived, so that readLine does not search the unused rest of the chunk; at
        // the end of the file or on failure the buffer is empty.
        buf_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return n > 0;
    }

    // Moves the host position back over bytes read ahead but not handed
    // out, so that a write lands where the caller thinks it is.
    void dropReadAhead() {
        // With 4096 bytes read ahead and 100 handed out, the position moves back by 3996.
        if (pos_ < buf_.size())
            ::lseek(fd_, -static_cast<off_t>(buf_.size() - pos_), SEEK_CUR);
        buf_.clear();
        pos_ = 0;
    }

    // -1 once closed; the other operations test for it and then fail or answer 0.
    int fd_;
    int device_;
    CriticalErrorHook hook_;
    // Not owned and may be null; it has to outlive the file.
    FileFaults* faults_;
    // Passed to the fault plan only, for its trace; the open file is reached through fd_.
    std::string host_;
    std::string buf_;
    // Next unread byte in buf_, at most its size; equal to the size when nothing is read ahead.
    std::size_t pos_ = 0;
    bool writeFailed_ = false;
};

} // namespace

// Compares the 11-byte forms position by position. "*.*" matches every name, while "*" leaves the
// extension blank and so matches README but not A.TXT.
bool matchesDosPattern(const std::string& pattern, const std::string& name) {
    std::string p = fcbForm(pattern);
    std::string n = fcbForm(name);
    for (std::size_t i = 0; i < p.size(); ++i) {
        // A "?" also matches the padding, so "A?.TXT" finds A.TXT.
        if (p[i] != '?' && p[i] != n[i])
            return false;
    }
    return true;
}

HostFiles::HostFiles() {
    // Until it is mapped elsewhere, C: shows the whole host file system.
    drives_['C'] = "/";
}

void HostFiles::mapDrive(char drive, const std::string& hostRoot) {
    drive = upperAscii(drive);
    if (drive < 'A' || drive > 'Z' || hostRoot.empty())
        return;
    std::string root = hostRoot;
    // dosPath expects a root without a slash at its end; only "/" itself keeps it.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    drives_[drive] = root;
    // The old directory may not exist below the new root, so the drive starts again at its root.
    currentDirs_.erase(drive);
}

void HostFiles::unmapDrive(char drive) {
    drive = upperAscii(drive);
    drives_.erase(drive);
    currentDirs_.erase(drive);
}

void HostFiles::mapDrives(const std::string& table) {
    std::size_t start = 0;
    while (start <= table.size()) {
        std::size_t end = table.find(';', start);
        if (end == std::string::npos)
            end = table.size();
        std::string entry = table.substr(start, end - start);
        // "C=/a;D=/b" maps two drives; an entry not of the form letter, "=", "/" is passed over.
        // The path is taken from position 2 to keep its slash.
        if (entry.size() >= 3 && entry[1] == '=' && entry[2] == '/')
            mapDrive(entry[0], entry.substr(2));
        start = end + 1;
    }
}

bool HostFiles::driveExists(char drive) const {
    return drives_.count(upperAscii(drive)) != 0;
}

std::string HostFiles::currentDirectory(char drive) const {
    auto it = currentDirs_.find(upperAscii(drive));
    // A drive without an entry stands at its root. Stored directories begin with a separator and
    // carry no drive letter.
    return it == currentDirs_.end() ? std::string(1, DosSeparator) : it->second;
}

bool HostFiles::setCurrentDirectory(const std::string& dosPath) {
    std::string abs = absolute(dosPath);
    char drive = abs[0];
    if (!driveExists(drive)) {
        lastError_ = DosErrPathNotFound;
        return false;
    }
    struct stat st {};
    // Checked before anything is stored, so a failed change leaves drive and directory as they
    // were.
    if (::stat(hostPath(abs).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        lastError_ = DosErrPathNotFound;
        return false;
    }
    std::string dir = abs.substr(2);
    currentDirs_[drive] = dir;
    // A path that names another drive makes that drive the current one as well.
    current_ = drive;
    return true;
}

void HostFiles::adoptHostWorkingDirectory(const std::string& hostCwd) {
    // Empty when the directory lies under no mapped drive; the current drive and directory then
    // stay.
    std::string dos = dosPath(hostCwd);
    if (dos.empty())
        return;
    current_ = dos[0];
    currentDirs_[dos[0]] = dos.substr(2);
}

// Works on the text alone, without looking at the disk. With C: current and standing in \DATA,
// "..\a.txt" becomes C:\A.TXT, and "D:x" starts from the current directory of D:.
std::string HostFiles::absolute(const std::string& dosPath) const {
    char drive = current_;
    std::string rest = dosPath;
    if (rest.size() >= 2 && rest[1] == ':') {
        char letter = upperAscii(rest[0]);
        if (letter >= 'A' && letter <= 'Z')
            drive = letter;
        rest = rest.substr(2);
    }
    std::vector<std::string> parts;
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/'))
        parts = splitDosPath(currentDirectory(drive));
    for (const std::string& part : splitDosPath(rest)) {
        if (part == ".")
            continue;
        if (part == "..") {
            // At the root ".." has no effect, so a path cannot climb above its drive.
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(upperDos(part));
    }
    std::string out{drive, ':'};
    // Only the root ends in a separator ("C:\"); find and setCurrentDirectory rely on this form.
    if (parts.empty())
        return out + DosSeparator;
    for (const std::string& part : parts)
        out += DosSeparator + part;
    return out;
}

std::string HostFiles::hostPath(const std::string& dosPath) const {
    std::string abs = absolute(dosPath);
    auto root = drives_.find(abs[0]);
    // An unmapped drive is the one case with an empty answer, since mapDrive refuses an empty
    // root; callers test for it before they use the path.
    if (root == drives_.end())
        return {};
    std::string host = root->second;
    // Once a component is missing, nothing below it can exist, so the rest is appended without a
    // search. With C: at /data holding docs, "C:\Docs\new.txt" gives /data/docs/NEW.TXT, the name
    // a new file then gets.
    bool lookUp = true;
    for (const std::string& part : splitDosPath(abs.substr(2))) {
        std::string name = hostName(part);
        if (lookUp) {
            DIR* dir = ::opendir(host.c_str());
            bool found = false;
            if (dir != nullptr) {
                const std::string upperPart = upperDos(part);
                while (const dirent* e = ::readdir(dir)) {
                    // Of host names that differ only in case, the first one the directory returns
                    // is taken.
                    if (entryMatchesUpper(e->d_name, upperPart)) {
                        name = e->d_name;
                        found = true;
                        break;
                    }
                }
                ::closedir(dir);
            }
            lookUp = found;
        }
        if (host.back() != '/')
            host += '/';
        host += name;
    }
    return host;
}

std::string HostFiles::dosPath(const std::string& hostPath) const {
    if (hostPath.empty() || hostPath[0] != '/')
        return {};
    char best = 0;
    std::size_t bestLength = 0;
    for (const auto& [drive, root] : drives_) {
        // The root must end at a component border: /data covers /data/x but not /database.
        bool under =
            root == "/" || (hostPath.compare(0, root.size(), root) == 0 &&
                            (hostPath.size() == root.size() || hostPath[root.size()] == '/'));
        // "/" counts as 0, so a longer root wins: with C at "/" and D at /data, /data/x becomes
        // D:\X.
        std::size_t length = root == "/" ? 0 : root.size();
        if (under && (best == 0 || length > bestLength)) {
            best = drive;
            bestLength = length;
        }
    }
    if (best == 0)
        return {};
    std::string out{best, ':'};
    std::vector<std::string> parts;
    for (const std::string& part : splitDosPath(hostPath.substr(bestLength))) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        std::string dos;
        parts.push_back(upperDos(dosNameOf(part, dos) ? dos : part));
    }
    if (parts.empty())
        return out + DosSeparator;
    for (const std::string& part : parts)
        out += DosSeparator + part;
    return out;
}

std::vector<DirEntry> HostFiles::find(const std::string& pattern, bool directories) const {
    std::vector<DirEntry> found;
    std::string abs = absolute(pattern);
    if (!driveExists(abs[0])) {
        lastError_ = DosErrPathNotFound;
        return found;
    }
    // The separator stays with the directory: "C:\*.TXT" splits into "C:\" and "*.TXT", and a
    // directory part of three characters is the root.
    std::size_t cut = abs.rfind(DosSeparator);
    std::string dirPath = abs.substr(0, cut + 1);
    std::string namePattern = abs.substr(cut + 1);
    if (namePattern.empty()) {
        lastError_ = DosErrFileNotFound;
        return found;
    }
    bool atRoot = dirPath.size() == 3;
    std::string host = hostPath(dirPath);
    DIR* dir = ::opendir(host.c_str());
    if (dir == nullptr) {
        lastError_ = DosErrPathNotFound;
        return found;
    }
    std::set<std::string> seen;
    while (const dirent* e = ::readdir(dir)) {
        std::string name;
        bool dotEntry = std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0;
        if (!dosNameOf(e->d_name, name))
            continue;
        // The dot entries are listed only when directories are wanted, and not at the root, where
        // DOS has none; other names must fit 8.3.
        if (dotEntry ? (!directories || atRoot) : !isDosName(name))
            continue;
        name = upperDos(name);
        // Host names that fold to one DOS name are listed once, as that name can lead to only one
        // of them.
        if (!matchesDosPattern(namePattern, name) || !seen.insert(name).second)
            continue;
        struct stat st {};
        std::string full = host + (host.back() == '/' ? "" : "/") + e->d_name;
        // stat follows links, so a link whose target is gone is left out.
        if (::stat(full.c_str(), &st) != 0)
            continue;
        DirEntry entry;
        entry.name = name;
        if (S_ISDIR(st.st_mode)) {
            if (!directories)
                continue;
            entry.attributes = AttrDirectory;
        } else if (S_ISREG(st.st_mode)) {
            entry.sizeBytes =
                st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
            // Depends on whether this process may write the file, not on the mode bits alone.
            if (::access(full.c_str(), W_OK) != 0)
                entry.attributes = AttrReadOnly;
        } else {
            continue;
        }
        found.push_back(entry);
    }
    ::closedir(dir);
    // No match counts as an error, although the directory itself was read.
    lastError_ = found.empty() ? DosErrFileNotFound : 0;
    return found;
}

bool HostFiles::exists(const std::string& dosPath) const {
    std::string host = hostPath(dosPath);
    struct stat st {};
    if (host.empty() || ::stat(host.c_str(), &st) != 0) {
        // errno means something only when stat ran, hence the test for an empty path first.
        lastError_ = host.empty() ? DosErrPathNotFound : dosErrorFor(errno);
        return false;
    }
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

long HostFiles::length(const std::string& dosPath) const {
    std::string host = hostPath(dosPath);
    struct stat st {};
    // A directory has no length here and answers -1 like a missing file.
    if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        lastError_ = DosErrFileNotFound;
        return -1;
    }
    return static_cast<long>(st.st_size);
}

// Nanoseconds since the Unix epoch, -1 for anything but a regular file; lastError_ is left alone.
std::int64_t HostFiles::timeNs(const std::string& dosPath) const {
    std::string host = hostPath(dosPath);
    struct stat st {};
    if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // Widened before the multiplication, so the product is formed in 64 bits.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::unique_ptr<DosFile> HostFiles::open(const std::string& dosPath, OpenMode mode) {
    std::string abs = absolute(dosPath);
    std::string host = hostPath(abs);
    if (host.empty()) {
        lastError_ = DosErrPathNotFound;
        return nullptr;
    }
    int flags = O_CLOEXEC;
    switch (mode) {
    case OpenMode::Read:
        flags |= O_RDONLY;
        break;
    case OpenMode::Write:
    case OpenMode::WritePrivate:
        // An existing file loses its content as soon as the open succeeds.
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case OpenMode::Append:
        // The host puts each write at the end of the file, whatever seek did before.
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        break;
    case OpenMode::ReadWrite:
        // Does not create: a missing file is an error in this mode.
        flags |= O_RDWR;
        break;
    }
    bool writing = mode != OpenMode::Read;
    int device = driveIndex(abs[0]);
    // When stat fails, the open below is left to find the reason. Directories are refused by this
    // test too.
    struct stat st {};
    // A pipe or socket would block the open; DOS has nothing like them.
    if (::stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
        lastError_ = DosErrAccessDenied;
        return nullptr;
    }
    for (;;) {
        // Counts only for a file the open creates, and the umask is taken off it.
        const mode_t created = mode == OpenMode::WritePrivate ? 0600 : 0666;
        int fd = faulted(faults_, FileCall::Open, host) ? -1 : ::open(host.c_str(), flags, created);
        // An existing file keeps its mode through O_TRUNC; a private one is
        // narrowed before anything is written into it.
        if (fd >= 0 && mode == OpenMode::WritePrivate && ::fchmod(fd, 0600) != 0) {
            lastError_ = DosErrAccessDenied;
            ::close(fd);
            return nullptr;
        }
        if (fd >= 0) {
            lastError_ = 0;
            return std::make_unique<HostDosFile>(fd, device, hook_, faults_, host);
        }
        int err = errno;
        if (err == EINTR)
            continue;
        // A retry repeats the open with the same path and flags and asks the fault plan again.
        if (retryAfter(hook_, err, writing, device))
            continue;
        lastError_ = dosErrorFor(err);
        if (lastError_ == DosErrFileNotFound) {
            // For /data/docs/NEW.TXT the parent is /data/docs/; when that is no directory, the
            // path is at fault and not the file.
            std::string parent = host.substr(0, host.rfind('/') + 1);
            struct stat pst {};
            if (::stat(parent.c_str(), &pst) != 0 || !S_ISDIR(pst.st_mode))
                lastError_ = DosErrPathNotFound;
        }
        return nullptr;
    }
}

bool HostFiles::remove(const std::string& dosPath) {
    std::string abs = absolute(dosPath);
    std::string host = hostPath(abs);
    struct stat st {};
    // lstat looks at a link itself, matching unlink, so a link with a missing target can still be
    // removed.
    if (host.empty() || ::lstat(host.c_str(), &st) != 0) {
        lastError_ = host.empty() ? DosErrPathNotFound : dosErrorFor(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        lastError_ = DosErrAccessDenied;
        return false;
    }
    return untilDone(hook_, abs[0], lastError_, dosErrorFor, [&] {
        return !faulted(faults_, FileCall::Delete, host) && ::unlink(host.c_str()) == 0;
    });
}

bool HostFiles::rename(const std::string& from, const std::string& to) {
    return move(from, to, false);
}

bool HostFiles::replace(const std::string& from, const std::string& to) {
    return move(from, to, true);
}

// Shared by rename and replace, which differ only in what happens to an existing target.
bool HostFiles::move(const std::string& from, const std::string& to, bool replacing) {
    std::string absFrom = absolute(from);
    std::string absTo = absolute(to);
    std::string hostFrom = hostPath(absFrom);
    std::string hostTo = hostPath(absTo);
    // A move stays on one drive, even when two drives are mapped into the same host file system.
    if (hostFrom.empty() || hostTo.empty() || absFrom[0] != absTo[0]) {
        lastError_ = hostFrom.empty() ? DosErrPathNotFound : DosErrAccessDenied;
        return false;
    }
    struct stat st {};
    if (::lstat(hostFrom.c_str(), &st) != 0) {
        lastError_ = dosErrorFor(errno);
        return false;
    }
    // Names that differ only in case lead to the same host file. Without this test, renaming a.txt
    // to A.TXT would be refused because the target exists.
    if (hostFrom == hostTo) {
        lastError_ = 0;
        return true;
    }
    // The host would replace an existing target; DOS refuses. A replacing
    // move takes the place of a file only, never of a directory.
    if (::lstat(hostTo.c_str(), &st) == 0 && (!replacing || !S_ISREG(st.st_mode))) {
        lastError_ = DosErrAccessDenied;
        return false;
    }
    return untilDone(hook_, absFrom[0], lastError_, pathErrorFor, [&] {
        return !faulted(faults_, FileCall::Rename, hostFrom) &&
               ::rename(hostFrom.c_str(), hostTo.c_str()) == 0;
    });
}

// An existing target is not looked for first: the host's link refuses it in the same step, which
// ends as access denied.
bool HostFiles::link(const std::string& existing, const std::string& newPath) {
    std::string absFrom = absolute(existing);
    std::string absTo = absolute(newPath);
    std::string hostFrom = hostPath(absFrom);
    std::string hostTo = hostPath(absTo);
    if (hostFrom.empty() || hostTo.empty() || absFrom[0] != absTo[0]) {
        lastError_ = hostFrom.empty() ? DosErrPathNotFound : DosErrAccessDenied;
        return false;
    }
    return untilDone(
        hook_, absFrom[0], lastError_, pathErrorFor,
        [&] {
            return !faulted(faults_, FileCall::Link, hostFrom) &&
                   ::link(hostFrom.c_str(), hostTo.c_str()) == 0;
        },
        linksUnsupported);
}

// Makes new, renamed or deleted entries last through a crash; on Linux, syncing a file does not by
// itself secure its directory entry.
bool HostFiles::syncDirectory(const std::string& dosPath) {
    std::string abs = absolute(dosPath);
    std::string host = hostPath(abs);
    if (host.empty()) {
        lastError_ = DosErrPathNotFound;
        return false;
    }
    return untilDone(hook_, abs[0], lastError_, dosErrorFor, [&] {
        int fd = faulted(faults_, FileCall::SyncDirectory, host)
                     ? -1
                     : ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int rc = fd < 0 ? -1 : ::fsync(fd);
        // Saved because close may change errno, and both the test below and untilDone need the
        // error of the open or the sync.
        int err = errno;
        if (fd >= 0)
            ::close(fd);
        errno = err;
        // Some file systems cannot sync a directory; there is nothing to wait for.
        return rc == 0 || (fd >= 0 && (err == EINVAL || err == EROFS));
    });
}

// Makes one level only: the parent has to exist, and a directory already there is a failure. The
// umask is taken off the mode.
bool HostFiles::makeDirectory(const std::string& dosPath) {
    std::string abs = absolute(dosPath);
    std::string host = hostPath(abs);
    if (host.empty()) {
        lastError_ = DosErrPathNotFound;
        return false;
    }
    return untilDone(hook_, abs[0], lastError_, mkdirErrorFor, [&] {
        return !faulted(faults_, FileCall::MakeDirectory, host) && ::mkdir(host.c_str(), 0777) == 0;
    });
}

} // namespace vok
