// The last-file note on any bytes: its reading over the bytes in memory,
// or (high nibble Fh of the first byte) the whole note handling on disk,
// as this port's own note or (bit 0) another port's note that is adopted.
// What is read is one line of at most 79 and one of at most 15 characters
// without line ends, NUL or Ctrl-Z; reading leaves an own note as it was;
// an adopted note is copied to this port's name; and whatever was read,
// written back and read again, is the same.
#include "fuzz_support.h"
#include "memory_file.h"

#include "core/last_file.h"

namespace {

using vok::fuzz::check;

bool clean(const std::string& text, std::size_t limit) {
    if (text.size() > limit)
        return false;
    for (char c : text)
        if (c == '\r' || c == '\n' || c == 0 || c == 0x1A)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vok;
    if (size == 0)
        return 0;
    TestPlatform& tp = fuzz::platformWithKeys();
    fuzz::startOnce([] {});
    const bool adopted = (data[0] & 1) != 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 0xF0) != 0xF0) {
        std::string path = "X", tag = "Y";
        fuzz::MemoryFile file(bytes);
        readNoteLines(file, path, tag);
        check(clean(path, NotePathLimit) && clean(tag, NoteTagLimit));
        // As the program writes a note.
        fuzz::MemoryFile written(path + "\r\n" + tag + "\r\n");
        std::string pathAgain, tagAgain;
        readNoteLines(written, pathAgain, tagAgain);
        check(pathAgain == path && tagAgain == tag);
        return 0;
    }
    ProcessState& ps = process();
    ps.programDrive = "C:";
    ps.programDir = "\\PROG\\";
    ps.browseDrive = "C:";
    ps.browseDir = "\\DATA\\";
    ps.currentFileName.clear();
    ps.deviceTag.clear();
    ps.rememberedFile.clear();
    serialPort().portIndex = 0;
    resetLastFileNote();

    const std::string own = programFile(lastFileNoteName(0));
    const std::string other = programFile(lastFileNoteName(3));
    tp.files.remove(own);
    tp.files.remove(other);
    tp.writeHostFile(adopted ? other : own, bytes);

    check(lastFileNote(NoteRead) == 0);
    const std::string remembered = ps.rememberedFile;
    const std::string tag = lastFileNoteTag();
    check(clean(remembered, NotePathLimit) && clean(tag, NoteTagLimit));
    if (adopted)
        check(tp.readHostFile(other) == bytes && tp.fileExists(own));
    else
        check(tp.readHostFile(own) == bytes);

    if (remembered.empty())
        return 0;
    ps.deviceTag = tag;
    check(lastFileNote(NoteWriteRemembered) == 1);
    ps.rememberedFile.clear();
    resetLastFileNote();
    lastFileNote(NoteRead);
    check(ps.rememberedFile == remembered && lastFileNoteTag() == tag);
    return 0;
}
