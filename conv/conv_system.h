// What the converter needs of the machine, in one place: the console (a
// coloured window on a terminal, plain text otherwise, the line input and
// single answer keys) and its files (case-blind lookup of names, reading,
// and writing an output that replaces the old one only once complete).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vokconv {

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

// The existing file a name stands for, matched without regard to case;
// empty when there is none. Backslashes count as path separators.
std::string findFile(const std::string& name);
// The host path to create for a name: an existing file of that name
// (matched without regard to case), else the name in its directory.
std::string outputPath(const std::string& name);
bool removeFile(const std::string& path);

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
    bool open(const std::string& path);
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
    bool atEnd_ = false;
    std::unique_ptr<char[]> block_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
};

// Writes a file beside its final place and moves it there on commit, after
// the bytes are on the disk; the old file is untouched until then, and a
// file that is never committed is removed.
class OutputFile {
  public:
    bool open(const std::string& finalPath);
    bool write(const std::string& bytes);
    // Flush, sync, close, then the old file and any stale snapshot beside it
    // go and the new file takes the name; false (old file kept) on failure.
    bool commit(const std::string& staleSnapshot);
    ~OutputFile();

  private:
    std::FILE* file_ = nullptr;
    std::string finalPath_;
    std::string tempPath_;
    bool failed_ = false;
};

} // namespace vokconv
