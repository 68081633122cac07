// The program directory on the host.
#include "platform/program_home.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vok {

namespace {

// Chooses the program directory on the host and fills it with links to the installed shared files.
// Environment and executable path are first gathered into a plain struct, and the choice then
// works from that struct and the file system. The first rule that applies wins, and the later ones
// are not tried. Problems come back as text beside a directory that is still filled in, so a
// caller has to look at both.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One entry starting with MSGS. in upper or lower case is enough; a directory that cannot be
// opened counts as holding none.
bool holdsMessageFiles(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        if (strncasecmp(e->d_name, "MSGS.", 5) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Reads errno, so call it straight after the failing call.
std::string failure(const std::string& path) {
    return path + ": " + std::strerror(errno);
}

// mkdir -p; the directories made are private to the user, as the base
// directory rules ask.
bool makeDirectories(const std::string& path, std::string& error) {
    if (isDirectory(path))
        return true;
    std::size_t cut = path.rfind('/');
    // Parents are made first, by recursion. The test for cut above 0 ends it at the root: /a has
    // its slash at 0 and goes straight to mkdir.
    if (cut != std::string::npos && cut > 0 && !makeDirectories(path.substr(0, cut), error))
        return false;
    // EEXIST is accepted because another process may make the directory between the check above
    // and this call.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = failure(path);
        return false;
    }
    return true;
}

// Gives the path back unchanged when it cannot be resolved, for example because it does not exist
// yet.
std::string realPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

} // namespace

// Dead links go first, so that the second pass can link the same name again to its new place.
bool linkSharedFiles(const std::string& dir, const std::string& shareDir, std::string& error) {
    // Links of ours (named as their target) whose target has gone: an
    // upgrade that dropped a file, or an install that moved.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string path = dir + "/" + e->d_name;
            char target[PATH_MAX];
            // readlink adds no terminating zero, hence the length n is used below. It fails for
            // entries that are not links, which skips them.
            ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
            if (n <= 0)
                continue;
            std::string to(target, static_cast<std::size_t>(n));
            struct stat st {};
            std::size_t slash = to.rfind('/');
            bool ours = slash != std::string::npos &&
                        to.compare(slash + 1, std::string::npos, e->d_name) == 0;
            // stat follows the link, so it fails when the target is gone although the link itself
            // is there.
            if (ours && ::stat(path.c_str(), &st) != 0)
                ::unlink(path.c_str());
        }
        ::closedir(d);
    }
    DIR* share = ::opendir(shareDir.c_str());
    if (share == nullptr)
        return true; // nothing installed to offer
    bool ok = true;
    while (dirent* e = ::readdir(share)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        std::string link = dir + "/" + e->d_name;
        struct stat st {};
        // lstat does not follow links, so a name taken by a file, a directory or even a dangling
        // link is left alone.
        if (::lstat(link.c_str(), &st) == 0)
            continue;
        std::string target = shareDir + "/" + e->d_name;
        if (::symlink(target.c_str(), link.c_str()) != 0 && errno != EEXIST) {
            // The loop goes on with the other entries; after several failures error holds the last
            // one.
            error = failure(link);
            ok = false;
        }
    }
    ::closedir(share);
    return ok;
}

ProgramHome findProgramHome(const ProgramHomeInputs& in) {
    ProgramHome out;
    if (!in.vokpcHome.empty()) {
        out.dir = realPath(in.vokpcHome);
        return out;
    }
    if (holdsMessageFiles(in.executableDir)) {
        out.dir = in.executableDir;
        return out;
    }
    // Relative base directories are to be ignored.
    std::string base = !in.xdgDataHome.empty() && in.xdgDataHome[0] == '/'
                           ? in.xdgDataHome
                           : in.home + "/.local/share";
    std::string dir = base + "/vokpc";
    if (!makeDirectories(dir, out.error)) {
        // Falls back to the executable's directory, with error telling why.
        out.dir = in.executableDir;
        return out;
    }
    // Resolved after the directory is made, since realpath needs an existing path.
    out.dir = realPath(dir);
    // A failed link leaves dir as chosen and shows up in error alone.
    if (isDirectory(in.shareDir))
        linkSharedFiles(out.dir, realPath(in.shareDir), out.error);
    return out;
}

ProgramHomeInputs programHomeInputsFromHost(const char* shareFromExecutable) {
    ProgramHomeInputs in;
    // Unset and empty variables both become an empty string, so findProgramHome treats them alike.
    auto env = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    in.vokpcHome = env("VOKPC_HOME");
    in.xdgDataHome = env("XDG_DATA_HOME");
    in.home = env("HOME");
    if (in.home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()))
            in.home = pw->pw_dir;
    }
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : "/";
    std::size_t cut = path.rfind('/');
    // /usr/bin/vokpc gives /usr/bin; a program in the root, or an unreadable link, gives /.
    in.executableDir = cut == std::string::npos || cut == 0 ? "/" : path.substr(0, cut);
    in.shareDir = in.executableDir + "/" + shareFromExecutable;
    return in;
}

} // namespace vok
