// What the converter needs of the machine, in one place: the console (a
// coloured window on a terminal, plain text otherwise, the line input and
// single answer keys) and its files (case-blind lookup of names, reading,
// and writing an output that replaces the old one only once complete).
#pragma once

#include "files/card_grammar.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vokconv {

// Exit statuses of vokconv.
constexpr int StatusDone = 0;
constexpr int StatusError = 1;
constexpr int StatusMissing = 2;
constexpr int StatusDeclined = 27;
// The main program reads at most this many entries of a card file.
constexpr int MaxCards = vok::MaxCardEntries;

// Console attributes the converter uses.
constexpr int AttrWindow = 0x10; // blue background
constexpr int AttrText = 0x1F;   // bright white on blue
constexpr int AttrField = 0x0F;  // bright white on black

void consoleWrite(const std::string& text);
void setAttribute(int attribute);
// Clears the screen and makes lines 1..11 the window, filled with the
// window attribute.
void openWindow();
// The whole screen as the window again, the cursor at column 1.
void restoreWindow();
void cursorToLine(int line);
// Moves the cursor back over the given number of cells.
void cursorBack(int cells);
// One line of at most maxChars characters; false at the end of the input.
bool readConsoleLine(std::string& line, std::size_t maxChars);
// The next answer key (line ends passed over); -1 at the end of the input.
int readAnswerKey();
void beep();
// Waits for Y or N in either case; Esc and the end of the input count as N,
// any other key beeps.
bool readYesNo();
// Every LF as CR LF, as a DOS text file.
std::string textModeBytes(const std::string& text);
// The snapshot beside a card file name (its ".VOK" replaced by ".BIN").
std::string snapshotName(const std::string& cardFile);

// The existing file a name stands for, matched without regard to case;
// empty when there is none. Backslashes count as path separators.
std::string findFile(const std::string& name);
// The host path to create for a name: an existing file of that name
// (matched without regard to case), else the name in its directory.
std::string outputPath(const std::string& name);
bool removeFile(const std::string& path);
// The output name: its file name cut at the first "." and given ".VOK".
// Only the name is cut, so a directory such as "..\CARDS" stays whole.
std::string cardFileName(const std::string& name);
// The name part of a path (behind its last separator).
std::string lastPart(const std::string& path);

// Text-mode reading like the DOS C library: lines of at most maxChars
// characters (the LF kept), CR LF read as LF, 1Ah ends the file, a NUL
// byte ends the line's text. The file is read in blocks; a line that lies
// whole in the block and needs no translation but its CR LF is taken in
// one piece, any other goes through the shared reading byte by byte.
class InputFile {
  public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    // False with the host error in error() when the file cannot be read.
    bool open(const std::string& path);
    int error() const { return error_; }
    bool readLine(std::string& line, std::size_t maxChars);
    ~InputFile();
    // The byte source of the shared line reading.
    int next();
    int peek();

  private:
    static constexpr std::size_t BlockBytes = 64 * 1024;
    bool fill();
    bool plainLine(std::string& line, std::size_t maxChars);

    int fd_ = -1;
    int error_ = 0;
    bool atEnd_ = false;
    std::unique_ptr<char[]> block_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
};

// Writes a file beside its final place and moves it there on commit, after
// the bytes are on the disk: the name holds the old file or the new one
// whole at every moment, and a file that is never committed is removed.
// Every file call is counted against the test fault plan
// (platform/file_faults.h).
class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    bool open(const std::string& finalPath);
    bool write(const std::string& bytes);
    // Flush, sync and close; a stale snapshot beside the file is set aside,
    // the new file takes the name in one rename, the directory is synced
    // and the snapshot goes. False, with the old file and the snapshot as
    // they were, on failure.
    bool commit(const std::string& staleSnapshot);
    // The host error of the call that failed (errno), 0 when none did.
    int error() const { return error_; }
    ~OutputFile();

  private:
    bool flushBuffer();
    bool fail();

    int fd_ = -1;
    std::string buffer_;
    std::string finalPath_;
    std::string tempPath_;
    bool failed_ = false;
    int error_ = 0;
};

} // namespace vokconv
