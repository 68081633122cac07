// Replacing a file without a moment in which its name, or its backup's,
// holds nothing or a part of a file: the new file is written and synced
// beside it, the old file gets a second name that then takes the backup's
// place in one rename, and the new file takes the old one's place in
// another. Until the last rename every step can be undone.
#include "files/card_files.h"
#include "files/file_state.h"

#include "platform/platform.h"

#include <array>
#include <memory>

namespace vok {

namespace {

// Names in the directory of the file being replaced; "VK$" keeps them out
// of every file list. A run that was cut short leaves at most these.
constexpr const char* TempName = "VK$SAVE.TMP";
constexpr const char* OtherTempName = "VK$SAVE2.TMP";
constexpr const char* NewBackupName = "VK$BAK.TMP";
constexpr const char* OldBackupName = "VK$OBAK.TMP";
constexpr const char* AsideName = "VK$BIN.TMP";
constexpr std::size_t CopyChunkBytes = 61440;

bool writeTemporary(const std::string& temp, const std::function<bool(DosFile&)>& write,
                    bool ownerOnly) {
    std::unique_ptr<DosFile> file =
        platform().openFile(temp, ownerOnly ? OpenMode::WritePrivate : OpenMode::Write);
    if (!file)
        return false;
    bool ok = write(*file);
    ok = ok && file->flush();
    return file->close() && ok;
}

bool copyFile(const std::string& from, const std::string& to) {
    Platform& p = platform();
    std::unique_ptr<DosFile> in = p.openFile(from, OpenMode::Read);
    if (!in)
        return false;
    std::unique_ptr<DosFile> out = p.openFile(to, OpenMode::Write);
    if (!out)
        return false;
    const std::uint32_t total = in->length();
    std::array<char, CopyChunkBytes> buffer;
    std::uint32_t done = 0;
    bool ok = true;
    while (ok && done < total) {
        std::size_t got = in->read(buffer.data(), buffer.size());
        ok = got > 0 && out->write(buffer.data(), got) == got;
        done += static_cast<std::uint32_t>(got);
    }
    ok = ok && out->flush();
    ok = out->close() && ok;
    in->close();
    return ok;
}

// A second whole file under a new name: a hard link, else a synced copy.
bool secondName(const std::string& from, const std::string& to) {
    if (platform().linkFile(from, to))
        return true;
    if (copyFile(from, to))
        return true;
    removeIfPresent(to);
    return false;
}

// What has been changed so far, to be put back when a later step fails.
struct Undo {
    std::string backup, oldBackup, stale, aside;
    bool staleAside = false;
    bool backupReplaced = false;
    bool hadBackup = false;

    // True when everything is as it was.
    bool run() const {
        Platform& p = platform();
        bool ok = true;
        if (backupReplaced)
            ok = hadBackup ? p.renameOver(oldBackup, backup) : p.deleteFile(backup);
        if (staleAside)
            ok = p.renameFile(aside, stale) && ok;
        return ok;
    }
};

} // namespace

ReplaceResult replaceFile(const ReplaceNames& names, const std::function<bool(DosFile&)>& write) {
    Platform& p = platform();
    const std::string dir = names.path.substr(0, names.path.rfind('\\') + 1);
    std::string temp = dir + TempName;
    if (upper(temp) == upper(names.path))
        temp = dir + OtherTempName;
    const std::string newBackup = dir + NewBackupName;
    Undo undo{names.backupPath, dir + OldBackupName, names.stalePath, dir + AsideName};
    for (const std::string& left : {temp, newBackup, undo.oldBackup, undo.aside})
        removeIfPresent(left);

    auto fail = [&] {
        bool restored = undo.run();
        for (const std::string& left : {temp, newBackup, undo.oldBackup})
            removeIfPresent(left);
        return restored ? ReplaceResult::Kept : ReplaceResult::Disturbed;
    };
    try {
        if (!writeTemporary(temp, write, names.ownerOnly))
            return fail();
        // The stale file goes aside first: cut short from here on, the old
        // file stands without it, and its text is read.
        if (!names.stalePath.empty() && p.fileExists(names.stalePath)) {
            if (!p.renameFile(names.stalePath, undo.aside))
                return fail();
            undo.staleAside = true;
        }
        if (!names.backupPath.empty() && p.fileExists(names.path)) {
            undo.hadBackup = p.fileExists(names.backupPath);
            if (undo.hadBackup && !secondName(names.backupPath, undo.oldBackup))
                return fail();
            if (!secondName(names.path, newBackup))
                return fail();
            if (!p.renameOver(newBackup, names.backupPath))
                return fail();
            undo.backupReplaced = true;
        }
        if (!p.renameOver(temp, names.path))
            return fail();
    } catch (...) {
        fail();
        throw;
    }
    // A failed sync has been put to the user as a disk error already; the
    // files are whole either way, and what was set aside goes even when the
    // user's answer unwinds from there.
    auto dropSetAside = [&] {
        removeIfPresent(undo.oldBackup);
        removeIfPresent(undo.aside);
    };
    try {
        p.syncDirectory(dir);
    } catch (...) {
        dropSetAside();
        throw;
    }
    dropSetAside();
    return ReplaceResult::Replaced;
}

} // namespace vok
