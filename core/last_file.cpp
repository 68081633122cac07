// Reading and writing the last-file note.
#include "core/last_file.h"

#include "core/process.h"
#include "files/card_files.h"
#include "link/serial_port.h"
#include "platform/platform.h"
#include "ui/text_format.h"

#include <array>
#include <strings.h>

namespace vok {

namespace {

constexpr const char* NoteFormat = "VK$FILE%d.TXT";
constexpr const char* NotePattern = "VK$FILE?.TXT";
constexpr std::size_t NoteReadBytes = 512;
constexpr std::uint8_t TextFileEnd = 0x1A;

std::string lastTag;

bool sameTextNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string currentCardFilePath() {
    const ProcessState& ps = process();
    if (ps.currentFileName.empty())
        return {};
    return ps.browseDrive + ps.browseDir + ps.currentFileName;
}

// Through a temporary file: a note cut short would name another file.
bool writeNote(const std::string& notePath, const std::string& file, const std::string& tag) {
    const std::string text = file + "\r\n" + tag + "\r\n";
    auto write = [&](DosFile& out) { return out.write(text.data(), text.size()) == text.size(); };
    return replaceFile({notePath, {}, {}}, write) == ReplaceResult::Replaced;
}

} // namespace

void readNoteLines(DosFile& file, std::string& path, std::string& tag) {
    std::array<char, NoteReadBytes> bytes{};
    std::size_t n = file.read(bytes.data(), bytes.size());
    std::string* line = &path;
    path.clear();
    tag.clear();
    bool skipping = false;
    for (std::size_t i = 0; i < n; ++i) {
        auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b == TextFileEnd)
            break;
        if (b == '\n') {
            if (line == &tag)
                break;
            line = &tag;
            skipping = false;
            continue;
        }
        if (b == '\r' || b == 0)
            skipping = true; // the rest of the line does not count
        std::size_t limit = line == &path ? NotePathLimit : NoteTagLimit;
        if (!skipping && line->size() < limit)
            *line += static_cast<char>(b);
    }
}

std::string lastFileNoteName(int portIndex) {
    return formatText(NoteFormat, {portIndex});
}

std::string lastFileNoteTag() {
    return lastTag;
}

void resetLastFileNote() {
    lastTag.clear();
}

int lastFileNote(NoteMode mode) {
    ProcessState& ps = process();
    Platform& p = platform();
    const std::string name = lastFileNoteName(serialPort().portIndex);
    const std::string own = programFile(name);

    if (mode != NoteRead) {
        const bool deletes = (mode == NoteWriteRemembered && ps.rememberedFile.empty()) ||
                             (mode == NoteRememberCurrent && ps.currentFileName.empty());
        if (deletes) {
            if (p.fileExists(own))
                p.deleteFile(own);
            return 1;
        }
        if (mode == NoteRememberCurrent)
            ps.rememberedFile = currentCardFilePath();
        if (ps.rememberedFile.empty())
            return 1;
        // A path the note's line cannot hold is not cut: a note naming some
        // other file would be worse than none.
        if (ps.rememberedFile.size() > NotePathLimit) {
            if (p.fileExists(own))
                p.deleteFile(own);
            return 1;
        }
        writeNote(own, ps.rememberedFile, ps.deviceTag.substr(0, NoteTagLimit));
        return 1;
    }

    std::string path = own;
    if (!p.fileExists(own)) {
        std::string beside = ps.browseDrive + ps.browseDir + name;
        if (!ps.currentFileName.empty() && p.fileExists(beside)) {
            path = beside;
        } else {
            auto found = p.findFiles(programFile(NotePattern), false);
            if (!found.empty())
                path = programFile(found.front().name);
        }
        ps.rememberedFile.clear();
    }
    auto file = p.openFile(path, OpenMode::Read);
    if (!file)
        return 0;
    std::string remembered, tag;
    readNoteLines(*file, remembered, tag);
    file->close();
    ps.rememberedFile = remembered;
    lastTag = tag;
    if (path != own)
        writeNote(own, remembered, tag);
    const std::string current = currentCardFilePath();
    const bool sameFile = !current.empty() && sameTextNoCase(remembered, current);
    return sameFile && (ps.deviceTag.empty() || ps.deviceTag == tag) ? 1 : 0;
}

} // namespace vok
