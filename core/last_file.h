// The last-file note: per serial port, the card file last used with the
// organiser and the organiser's free-memory count at that time, so that the
// next start opens the same file and the link knows whether the loaded file
// is the one the organiser last saw. A text file "VK$FILE<port>.TXT" of two
// lines in the program directory.
#pragma once

#include <string>

namespace vok {

class DosFile;

// Modes of lastFileNote.
enum NoteMode : int {
    NoteRead = 0,              // 1 when the note names the current file and organiser
    NoteWriteRemembered = 1,   // rewrites the remembered file (none: deletes the note)
    NoteRememberCurrent = 2,   // remembers the current card file (none: deletes)
    NoteWriteIfRemembered = 3, // rewrites the note when a file is remembered
};

// Longest texts the note's lines hold.
constexpr std::size_t NotePathLimit = 79;
constexpr std::size_t NoteTagLimit = 15;

// Reads or writes the note of the selected port. Reading without an own
// note adopts the note beside the card file or any other port's note (it is
// copied to this port's note). Modes other than NoteRead return 1; a note
// that cannot be written is passed over.
int lastFileNote(NoteMode mode);

// The organiser tag (line 2) that the last reading found.
std::string lastFileNoteTag();
// Forgets that tag, as at start.
void resetLastFileNote();

// The note's name for a port index.
std::string lastFileNoteName(int portIndex);

// The two lines of an open note (the file and the tag), cut to their
// limits; whatever else the file holds is not read.
void readNoteLines(DosFile& file, std::string& path, std::string& tag);

} // namespace vok
