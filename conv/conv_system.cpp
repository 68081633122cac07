// The converter's console and files on the host: ANSI colours only when
// the output is a terminal, POSIX files with a sync before the rename.
#include "conv/conv_system.h"

#include "files/card_grammar.h"
#include "platform/file_faults.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace vokconv {

namespace {

// The same 11 stands as text in the scroll region sequence of openWindow; change both together.
constexpr int WindowLines = 11;
constexpr char EndOfFileByte = 0x1A;
constexpr std::size_t WriteBufferBytes = 64 * 1024;
// Both names are put behind the directory of the final file, so the renames in commit stay within
// one file system, where rename replaces a name in one step.
constexpr const char* TempName = "VK$CONV.TMP";
constexpr const char* AsideName = "VK$BIN.TMP";

// The test fault plan of the environment, read once.
vok::FileFaults& faults() {
    static vok::FileFaults plan;
    // The second static is there for its initialiser: it fills the plan once, at the first call,
    // after the plan itself is constructed.
    static const bool planned = vok::planFileFaultsFromEnvironment(plan);
    (void)planned;
    return plan;
}

// True when the plan fails this call; errno then holds the planned error.
bool faulted(vok::FileCall call, const std::string& path) {
    if (!faults().strike(call, path))
        return false;
    // With errno set as a real call would leave it, callers need no branch of their own for a
    // planned failure.
    errno = faults().failError();
    return true;
}

// The plan is asked first, so a planned failure leaves both names untouched.
bool countedRename(const std::string& from, const std::string& to) {
    return !faulted(vok::FileCall::Rename, from) && std::rename(from.c_str(), to.c_str()) == 0;
}

// Makes the renames in a directory durable.
bool syncDirectory(const std::string& dir) {
    std::string path = dir.empty() ? "." : dir;
    if (faulted(vok::FileCall::SyncDirectory, path))
        return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // EINVAL is what fsync gives for a descriptor that cannot be synced, as directories on some
    // file systems; that counts as done. The result is taken before close, which may change errno.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

// Decided once per run: stdout must be a terminal, and TERM must be set to something other than
// "dumb".
bool onTerminal() {
    static const bool terminal = [] {
        const char* term = std::getenv("TERM");
        return ::isatty(STDOUT_FILENO) == 1 && term != nullptr && std::strcmp(term, "dumb") != 0;
    }();
    return terminal;
}

void escape(const char* sequence) {
    if (onTerminal())
        std::fputs(sequence, stdout);
}

std::string hostForm(std::string name) {
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
}

// Folds only a to z, whatever the locale; bytes above 7Fh must match exactly.
bool sameNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

bool isRegular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry of dir whose name equals name without regard to case.
std::string matchInDirectory(const std::string& dir, const std::string& name) {
    // An empty dir means the current directory, as splitHost gives it for a bare name.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr)
        return std::string();
    std::string found;
    while (const dirent* e = ::readdir(d)) {
        if (sameNoCase(name, e->d_name)) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// dir keeps its slash, so dir + name is the path again: "a/b.vok" gives "a/" and "b.vok", and
// "b.vok" gives an empty dir.
void splitHost(const std::string& path, std::string& dir, std::string& name) {
    std::size_t slash = path.rfind('/');
    dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void consoleWrite(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Each sequence starts with a 0 (reset), so nothing of the attribute set before carries over. A
// value without a case of its own gives the terminal's default.
void setAttribute(int attribute) {
    switch (attribute) {
    case AttrWindow:
        escape("\x1b[0;44m");
        break;
    case AttrText:
        escape("\x1b[0;1;37;44m");
        break;
    case AttrField:
        escape("\x1b[0;1;37;40m");
        break;
    default:
        escape("\x1b[0m");
        break;
    }
}

void openWindow() {
    if (!onTerminal())
        return;
    // The reset comes before the clearing, so the screen below the window keeps the default
    // background; the window colour is set only afterwards, for the lines cleared one by one.
    escape("\x1b[0m\x1b[2J\x1b[1;11r");
    setAttribute(AttrWindow);
    for (int line = 1; line <= WindowLines; ++line) {
        std::printf("\x1b[%d;1H\x1b[2K", line);
    }
    escape("\x1b[1;1H");
    std::fflush(stdout);
}

// ESC 7 saves the cursor and ESC 8 brings it back around the region reset. The literals are split
// because a hex escape takes in every hex digit that follows: "\x1b7" would be read as one number.
// The colour reset stands first, since ESC 7 saves the attributes too.
void restoreWindow() {
    // Setting the scroll region homes the cursor; the text goes on where
    // it stood, below the banner and the prompts.
    escape("\x1b[0m\x1b"
           "7\x1b[r\x1b"
           "8");
    escape("\r");
    std::fflush(stdout);
}

void cursorToLine(int line) {
    if (onTerminal())
        std::printf("\x1b[%d;1H", line);
    // Flushed off the terminal as well, so that a prompt printed before is seen before the program
    // waits for input.
    std::fflush(stdout);
}

void cursorBack(int cells) {
    if (onTerminal())
        std::printf("\x1b[%dD", cells);
    std::fflush(stdout);
}

// Characters past maxChars are read and dropped up to the line end, so they cannot answer the next
// prompt: with maxChars 3, "abcdef" gives "abc". An empty line is still true, and so is a last
// line without its LF.
bool readConsoleLine(std::string& line, std::size_t maxChars) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getchar()) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (c == '\r')
            continue;
        if (line.size() < maxChars)
            line += static_cast<char>(c);
    }
    return any;
}

int readAnswerKey() {
    for (;;) {
        int c = std::getchar();
        if (c == EOF)
            return -1;
        if (c != '\n' && c != '\r')
            return c;
    }
}

void beep() {
    consoleWrite("\a");
}

bool readYesNo() {
    for (;;) {
        int key = readAnswerKey();
        if (key == 'y' || key == 'Y')
            return true;
        // 27 is the Esc key; a negative key is the end of the input, which must end the loop
        // because no further key can come.
        if (key < 0 || key == 27 || key == 'n' || key == 'N')
            return false;
        beep();
    }
}

// The name as written wins over a match in another case. Only the last part is matched without
// regard to case; the directories before it must be spelled as on the host.
std::string findFile(const std::string& name) {
    std::string path = hostForm(name);
    if (isRegular(path))
        return path;
    std::string dir, base;
    splitHost(path, dir, base);
    std::string match = matchInDirectory(dir, base);
    if (match.empty() || !isRegular(dir + match))
        return std::string();
    return dir + match;
}

std::string outputPath(const std::string& name) {
    std::string found = findFile(name);
    return found.empty() ? hostForm(name) : found;
}

bool removeFile(const std::string& path) {
    if (faulted(vok::FileCall::Delete, path))
        return false;
    // A file that is not there counts as removed, so callers may clear a name without looking
    // first.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// On failure fd_ stays negative and no block is allocated; readLine tests fd_ before anything
// touches the block.
bool InputFile::open(const std::string& path) {
    fd_ = faulted(vok::FileCall::Open, path) ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    block_ = std::make_unique<char[]>(BlockBytes);
    return true;
}

InputFile::~InputFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// False at the end of the file or on a read error, as the C library's
// reading ends there too.
bool InputFile::fill() {
    // Reads only when the block is used up, so bytes not yet taken are never overwritten. A signal
    // that interrupts the read leads to another try, not to the end of the file.
    if (at_ < end_)
        return true;
    for (;;) {
        ssize_t n = ::read(fd_, block_.get(), BlockBytes);
        if (n < 0 && errno == EINTR)
            continue;
        at_ = 0;
        end_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        return n > 0;
    }
}

int InputFile::next() {
    if (!fill())
        return -1;
    // Through unsigned char the bytes come out as 0 to 255, so FFh is not mistaken for the -1 of
    // the end.
    auto c = static_cast<unsigned char>(block_[at_++]);
    return c == EndOfFileByte ? -1 : c;
}

int InputFile::peek() {
    if (!fill())
        return -1;
    auto c = static_cast<unsigned char>(block_[at_]);
    return c == EndOfFileByte ? -1 : c;
}

// False does not mean the end of the file, only that this line cannot be taken in one piece.
// Nothing has been consumed then: at_ moves only on success, so the shared reading starts at the
// same byte.
bool InputFile::plainLine(std::string& line, std::size_t maxChars) {
    if (atEnd_ || !fill())
        return false;
    const char* start = block_.get() + at_;
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', end_ - at_));
    if (lf == nullptr)
        return false;
    std::size_t text = static_cast<std::size_t>(lf - start);
    // taken counts the bytes in the file, text those kept: for "AB" CR LF taken is 4 and text
    // drops from 3 to 2, so the line becomes "AB" and LF while at_ moves on by 4.
    std::size_t taken = text + 1;
    if (text > 0 && start[text - 1] == '\r')
        --text;
    // The LF counts as a character, a CR LF as one.
    if (text + 1 > maxChars || std::memchr(start, '\r', text) != nullptr ||
        std::memchr(start, '\0', text) != nullptr ||
        std::memchr(start, EndOfFileByte, text) != nullptr)
        return false;
    line.assign(start, text);
    line += '\n';
    at_ += taken;
    return true;
}

bool InputFile::readLine(std::string& line, std::size_t maxChars) {
    if (fd_ < 0)
        return false;
    return plainLine(line, maxChars) || vok::readDosTextLine(*this, line, maxChars, atEnd_);
}

// Keeps the errno of the first failure only, since the cleaning up that follows makes calls that
// change errno. It returns false so that a caller can fail and return in one statement.
bool OutputFile::fail() {
    if (!failed_)
        error_ = errno;
    failed_ = true;
    return false;
}

bool OutputFile::open(const std::string& finalPath) {
    finalPath_ = finalPath;
    std::string dir, name;
    splitHost(finalPath, dir, name);
    tempPath_ = dir + TempName;
    // A temporary file left by an earlier run is unlinked first, so the open makes a new file
    // instead of truncating the old one.
    removeFile(tempPath_);
    fd_ = faulted(vok::FileCall::Open, tempPath_)
              ? -1
              : ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return fail();
    buffer_.reserve(WriteBufferBytes);
    return true;
}

// write may take fewer bytes than offered, so the loop goes on from done until the buffer is out.
// A return of 0 sets no errno; it is reported as a full disk.
bool OutputFile::flushBuffer() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t n = faulted(vok::FileCall::Write, tempPath_)
                        ? -1
                        : ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return fail();
        }
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return true;
}

bool OutputFile::write(const std::string& bytes) {
    if (fd_ < 0 || failed_)
        return false;
    // Flushes before the buffer would pass 65536 bytes: with 65000 waiting, 1000 more send the
    // 65000 out first. A single piece larger than that is still held whole until the next flush.
    if (buffer_.size() + bytes.size() > WriteBufferBytes && !flushBuffer())
        return false;
    buffer_ += bytes;
    return true;
}

bool OutputFile::commit(const std::string& staleSnapshot) {
    if (fd_ < 0)
        return false;
    bool ok = !failed_ && flushBuffer();
    // The sync must come before the rename; otherwise a power cut could leave the final name on a
    // file whose bytes never reached the disk.
    if (ok && (faulted(vok::FileCall::Sync, tempPath_) || ::fsync(fd_) != 0))
        ok = fail();
    bool closeFailed = faulted(vok::FileCall::Close, tempPath_);
    // The real close runs even when the plan fails it, so the descriptor is not leaked, and fd_ =
    // -1 keeps the destructor from closing it again.
    closeFailed = ::close(fd_) != 0 || closeFailed;
    fd_ = -1;
    if (ok && closeFailed)
        ok = fail();
    std::string dir, name;
    splitHost(finalPath_, dir, name);
    const std::string aside = dir + AsideName;
    // The snapshot goes aside first: cut short from here on, the old card
    // file stands without it, never the new one with it.
    bool setAside = false;
    if (ok && !staleSnapshot.empty()) {
        removeFile(aside);
        ok = countedRename(staleSnapshot, aside) || fail();
        setAside = ok;
    }
    if (ok && !countedRename(tempPath_, finalPath_))
        ok = fail();
    if (!ok) {
        // Undoes the first rename, so the old card file has its snapshot again. The error reported
        // stays the one fail() stored.
        if (setAside)
            countedRename(aside, staleSnapshot);
        removeFile(tempPath_);
        return false;
    }
    // The result is not used: the new file already has its name, and there is no old one left to
    // go back to.
    syncDirectory(dir);
    if (setAside)
        removeFile(aside);
    return true;
}

OutputFile::~OutputFile() {
    // True only when commit was not reached, as commit sets fd_ to -1 on every path past its first
    // test.
    if (fd_ >= 0) {
        ::close(fd_);
        removeFile(tempPath_);
    }
}

std::string cardFileName(const std::string& name) {
    std::size_t slash = name.find_last_of("\\/");
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The search starts behind the last separator: "..\CARDS\home.old.txt" becomes
    // "..\CARDS\home.VOK".
    std::size_t dot = name.find('.', nameStart);
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".VOK";
}

std::string lastPart(const std::string& path) {
    std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Expects bare LFs: a CR already before an LF is copied too and would give CR CR LF.
std::string textModeBytes(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t from = 0;
    for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', from)) {
        out.append(text, from, lf - from);
        out += "\r\n";
        from = lf + 1;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// Cuts four characters without looking at them, so the name must end in ".VOK", as those from
// cardFileName do.
std::string snapshotName(const std::string& cardFile) {
    return cardFile.substr(0, cardFile.size() - 4) + ".BIN";
}

} // namespace vokconv
