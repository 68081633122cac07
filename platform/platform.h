// The machine the program runs on: the DOS, BIOS and PC hardware services it
// calls, behind one narrow interface. The Linux body renders the emulated text
// screen with ncursesw, decodes terminal keys into BIOS key words, maps DOS
// drives onto host directories and drives serial ports through termios. The
// test body keeps everything in memory (cell screen, scripted keys, a virtual
// clock, a temporary directory as drive C:).
//
// Nothing outside platform/ includes ncurses or termios headers.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vok {

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

// One text cell as video memory holds it: character in the low byte,
// attribute in the high byte.
using Cell = std::uint16_t;
using TextScreen = std::array<Cell, ScreenColumns * ScreenRows>;

constexpr Cell makeCell(std::uint8_t ch, std::uint8_t attr) {
    return static_cast<Cell>(ch | (attr << 8));
}
constexpr std::uint8_t cellChar(Cell c) {
    return static_cast<std::uint8_t>(c & 0xFF);
}
constexpr std::uint8_t cellAttr(Cell c) {
    return static_cast<std::uint8_t>(c >> 8);
}

enum class CursorShape { Hidden, Normal, Block };

// BIOS keyboard shift-flag bits (byte 40h:17h).
constexpr std::uint8_t ShiftRight = 0x01;
constexpr std::uint8_t ShiftLeft = 0x02;
constexpr std::uint8_t ShiftCtrl = 0x04;
constexpr std::uint8_t ShiftAlt = 0x08;
constexpr std::uint8_t ShiftCapsLock = 0x40;

// The mouse driver's view: position in pixels (column x 8, row x 8),
// button bits (1 left, 2 right) and the wheel's notches since the last
// report (negative: turned away from the user, up).
struct MouseReport {
    int xPixels = 0;
    int yPixels = 0;
    int buttons = 0;
    int wheelSteps = 0;
};

struct DosDateTime {
    int year = 1980, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, hundredths = 0;
    int weekday = 0; // 0 = Sunday
};

// DOS file attributes as find first/next reports them.
constexpr std::uint8_t AttrReadOnly = 0x01;
constexpr std::uint8_t AttrDirectory = 0x10;

struct DirEntry {
    std::string name; // upper-case 8.3 name
    std::uint8_t attributes = 0;
    std::uint32_t sizeBytes = 0;
};

// DOS extended error codes that the file services report.
constexpr int DosErrFileNotFound = 2;
constexpr int DosErrPathNotFound = 3;
constexpr int DosErrAccessDenied = 5;

// Critical-error codes (0..17) handed to the critical-error hook.
constexpr int CritWriteProtect = 0;
constexpr int CritNotReady = 2;
constexpr int CritPaperOut = 9;
constexpr int CritWriteFault = 10;
constexpr int CritReadFault = 11;
constexpr int CritGeneralFailure = 12;

// The device word's low byte is the drive (0 = A:); printers use 4 and up so
// that a cancelled printer error fails the call instead of unwinding.
constexpr int DevicePrinter = 0x00FF;

// What the critical-error handler tells a failing service to do.
enum class CriticalAnswer { Retry, Fail };

// Called by the file and printer services when the host reports a failure
// that DOS would have turned into a critical error. The handler either
// answers (retry or fail) or unwinds to a recovery point.
using CriticalErrorHook = CriticalAnswer (*)(int errorCode, int deviceWord);

// UART line status bits.
constexpr std::uint8_t LsrDataReady = 0x01;
constexpr std::uint8_t LsrOverrun = 0x02;
constexpr std::uint8_t LsrParity = 0x04;
constexpr std::uint8_t LsrFraming = 0x08;
constexpr std::uint8_t LsrHoldingEmpty = 0x20;
constexpr std::uint8_t LsrTransmitterEmpty = 0x40;

enum class LineFormat { SevenEven, EightNone };

// Why a serial port could not be opened, or stopped working.
enum class SerialFault {
    None,
    Missing,      // no such device (never there, or unplugged)
    NoPermission, // the user may not open it
    Busy,         // another program holds it
    Failed,       // any other refusal of the open
    Gone,         // it was open and went away (adapter pulled, line hung up)
};

struct SerialProblem {
    SerialFault fault = SerialFault::None;
    int error = 0; // errno of the failing call
    std::string devicePath;
    int holderPid = 0; // Busy: the holding process, 0 when unknown
    std::string holderName;
    std::string accessGroup; // NoPermission: the group that may open it
};

// One serial port as the UART driver sees it, emulated over the host's
// device. All calls are non-blocking.
class SerialDevice {
  public:
    virtual ~SerialDevice() = default;
    // errno of the failure that ended the device (EIO, ENXIO, ...); 0 while
    // it works.
    virtual int goneError() const { return 0; }
    // Sets bit rate and line format; false when the device refuses.
    virtual bool configure(int bitRate, LineFormat format) = 0;
    // Line status: data ready, line errors, transmitter empty.
    virtual std::uint8_t lineStatus() = 0;
    // The next received byte (call only with data ready).
    virtual std::uint8_t readByte() = 0;
    // Writes one byte into the transmitter.
    virtual void writeByte(std::uint8_t b) = 0;
    // Modem control register: 0 off, 1 DTR, 3 DTR and RTS.
    virtual void setModemControl(std::uint8_t mcr) = 0;
};

// A file opened by DOS path. Reads and writes report failures to the
// critical-error hook where DOS would have; the result then says how many
// bytes were moved.
class DosFile {
  public:
    virtual ~DosFile() = default;
    virtual std::size_t read(void* buffer, std::size_t length) = 0;
    virtual std::size_t write(const void* buffer, std::size_t length) = 0;
    // Reads one text line without its CR LF; false at end of file.
    virtual bool readLine(std::string& line) = 0;
    virtual bool seek(std::uint32_t offset) = 0;
    virtual std::uint32_t length() = 0;
    // Flushes to the disk (fsync); false on failure.
    virtual bool flush() = 0;
    // Closes; false when data could not be written.
    virtual bool close() = 0;
};

// WritePrivate is Write for a file only its owner may read and write (the
// password file): created so from the start, never widened afterwards.
enum class OpenMode { Read, Write, Append, ReadWrite, WritePrivate };

class Platform {
  public:
    virtual ~Platform() = default;

    // --- Program directory and environment -------------------------------
    // The program's own path as a DOS path ("C:\...\VOKPC.EXE").
    virtual std::string programPath() = 0;
    // DOS country code (44 when nothing else is known).
    virtual int countryCode() = 0;
    // Country upper-case map for characters 80h..FFh.
    virtual std::uint8_t upcaseHigh(std::uint8_t ch) = 0;
    virtual DosDateTime localDateTime() = 0;
    // Far memory still free, in bytes.
    virtual std::uint32_t freeMemoryBytes() = 0;
    virtual int dosMajorVersion() { return 6; }

    // --- Screen ----------------------------------------------------------
    // The emulated video memory; all drawing writes cells here.
    virtual TextScreen& videoMemory() = 0;
    virtual int videoMode() = 0;
    virtual void setVideoMode(int mode) = 0;
    // True on a display with a monochrome CRT controller.
    virtual bool monochromeAdapter() { return false; }
    virtual void setCursorPosition(int column, int row) = 0;
    virtual void cursorPosition(int& column, int& row) = 0;
    virtual void setCursorShape(CursorShape shape) = 0;
    // Shows video memory on the real screen; cheap when nothing changed.
    virtual void render() = 0;
    // Gives the terminal back (program start, exit) and takes it again.
    virtual void suspendScreen() = 0;
    virtual void resumeScreen() = 0;
    // Writes text on the plain console (before the screen is up, at exit).
    virtual void consoleWrite(const std::string& text) = 0;
    // Rings the console bell.
    virtual void beep() = 0;

    // --- Keyboard and mouse ----------------------------------------------
    // True when a key word waits in the keyboard buffer.
    virtual bool keyWaiting() = 0;
    // Takes the next BIOS key word (scan x 256 + char); 0 when none waits.
    virtual std::uint16_t takeKey() = 0;
    // Shift flags of the last key taken.
    virtual std::uint8_t shiftFlags() = 0;
    virtual bool mousePresent() = 0;
    virtual MouseReport mouse() = 0;
    virtual void setPointerVisible(bool visible) = 0;
    // True once when the terminal is gone (hang-up, closed); the program
    // then ends through its exit path.
    virtual bool terminalLost() { return false; }

    // --- Time ------------------------------------------------------------
    // Ticks (18.2 Hz) passed since the previous call. A virtual clock
    // advances here so waits cost no real time in tests.
    virtual unsigned ticksElapsed() = 0;
    // Sleeps until input may be waiting or the next tick is due.
    virtual void idle() = 0;
    // True once after each Ctrl-Break (SIGINT).
    virtual bool takeBreak() = 0;

    // --- Files (DOS paths) -----------------------------------------------
    virtual void setCriticalErrorHook(CriticalErrorHook hook) = 0;
    virtual bool driveExists(char drive) = 0;
    virtual char currentDrive() = 0;
    // The current directory of a drive, "\" or "\DIR\SUB" (no trailing \).
    virtual std::string currentDirectory(char drive) = 0;
    virtual bool setCurrentDirectory(const std::string& dosPath) = 0;
    // Host path for a DOS path (components matched case-insensitively).
    virtual std::string hostPath(const std::string& dosPath) = 0;
    // Entries matching a pattern ("C:\DIR\*.VOK"); directories only when
    // directories is set (then "." and ".." too where they exist).
    virtual std::vector<DirEntry> findFiles(const std::string& pattern, bool directories) = 0;
    virtual bool fileExists(const std::string& dosPath) = 0;
    virtual long fileLength(const std::string& dosPath) = 0; // -1: none
    // When a file was last written, in nanoseconds of the host's clock;
    // -1 when there is no such file.
    virtual std::int64_t fileTimeNs(const std::string& dosPath) = 0;
    virtual std::unique_ptr<DosFile> openFile(const std::string& dosPath, OpenMode mode) = 0;
    virtual bool deleteFile(const std::string& dosPath) = 0;
    // Refuses a target that exists, as DOS does.
    virtual bool renameFile(const std::string& from, const std::string& to) = 0;
    // Moves a file onto a name, replacing the file there in one step, so
    // that the name always holds one whole file.
    virtual bool renameOver(const std::string& from, const std::string& to) = 0;
    // A second name for a file (a hard link); false where the file system
    // has none (callers then copy).
    virtual bool linkFile(const std::string& existing, const std::string& newPath) = 0;
    // Makes the renames in a directory durable.
    virtual bool syncDirectory(const std::string& dosPath) = 0;
    virtual bool makeDirectory(const std::string& dosPath) = 0;
    // Last host error as a DOS extended error code.
    virtual int lastError() = 0;

    // --- Outside programs ------------------------------------------------
    // Starts a program and waits for it; its exit status, -1 when it could
    // not be started.
    virtual int runProgram(const std::string& dosPath, const std::vector<std::string>& args) = 0;

    // --- Printer ---------------------------------------------------------
    // False when no printer is set up at all (then nothing is printed).
    virtual bool printerConfigured() { return true; }
    // Writes to the printer device; false when the printer failed.
    virtual bool printerWrite(const void* data, std::size_t length) = 0;
    virtual void printerClose() = 0;

    // --- Serial ports ----------------------------------------------------
    // Opens COM1..COM4 (index 0..3), locked against other programs; null,
    // with the reason in problem, when it cannot be opened.
    virtual std::unique_ptr<SerialDevice> openSerial(int portIndex, SerialProblem& problem) = 0;
    // True when the port's device can be opened (a "BIOS base address").
    virtual bool serialPortExists(int portIndex) = 0;
};

// The platform in use; set once at start (or by a test fixture).
Platform& platform();
void setPlatform(Platform* p);

} // namespace vok
