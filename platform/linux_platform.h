// The program's machine on Linux: a terminal for screen, keyboard and mouse,
// the host file system behind DOS drives, termios serial ports, a printer
// file or command, and the monotonic clock as the 18.2 Hz timer.
//
// Environment: VOKPC_HOME (program directory), VOKPC_DRIVES ("D=/mnt/usb;
// E=/srv/x"), VOKPC_COUNTRY or LC_ALL/LC_MESSAGES/LANG (country code),
// VOKPC_COM1..4 (serial devices, default /dev/ttyS0..3), VOKPC_PRINTER (a
// file or device, or "|command"; default "|lp" when lp is on the PATH),
// ESCDELAY (ms that a lone ESC waits before it counts as the Esc key),
// VOKPC_TEST_FILE_FAULT and VOKPC_TEST_FILE_TRACE (file faults for tests,
// platform/file_faults.h).
#pragma once

#include "platform/host_files.h"
#include "platform/linux_keys.h"
#include "platform/linux_terminal.h"
#include "platform/platform.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace vok {

class LinuxPlatform final : public Platform {
  public:
    // Reads the environment and installs the signal handlers (SIGINT as
    // Ctrl-Break; SIGHUP and SIGTERM as a lost terminal; SIGTSTP stops at
    // the next poll point with the terminal handed back; a crash signal
    // gives the terminal back and then acts as before). The terminal is
    // not touched until the screen or the keyboard is first used.
    LinuxPlatform();
    ~LinuxPlatform() override;
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    std::string programPath() override;
    int countryCode() override { return country_; }
    std::uint8_t upcaseHigh(std::uint8_t ch) override;
    DosDateTime localDateTime() override;
    std::uint32_t freeMemoryBytes() override;

    TextScreen& videoMemory() override { return screen_; }
    int videoMode() override { return videoMode_; }
    // Clears the screen and homes the cursor, as the BIOS does.
    void setVideoMode(int mode) override;
    // A mode 7 display always has a monochrome controller here.
    bool monochromeAdapter() override { return videoMode_ == 7; }
    void setCursorPosition(int column, int row) override;
    void cursorPosition(int& column, int& row) override;
    void setCursorShape(CursorShape shape) override { cursorShape_ = shape; }
    void render() override;
    void suspendScreen() override { terminal_.suspend(); }
    void resumeScreen() override { terminal_.resume(); }
    // Code page 437 text on the plain console (the screen is handed back
    // first when it is up).
    void consoleWrite(const std::string& text) override;
    void beep() override { terminal_.beep(); }

    bool keyWaiting() override;
    std::uint16_t takeKey() override;
    std::uint8_t shiftFlags() override { return keyboard_.shiftFlags(); }
    bool mousePresent() override { return mousePresent_; }
    MouseReport mouse() override;
    // The terminal shows its own mouse pointer; nothing is drawn for it.
    void setPointerVisible(bool) override {}
    bool terminalLost() override;

    unsigned ticksElapsed() override;
    void idle() override;
    bool takeBreak() override;

    void setCriticalErrorHook(CriticalErrorHook hook) override {
        files_.setCriticalErrorHook(hook);
    }
    bool driveExists(char drive) override { return files_.driveExists(drive); }
    char currentDrive() override { return files_.currentDrive(); }
    std::string currentDirectory(char drive) override { return files_.currentDirectory(drive); }
    bool setCurrentDirectory(const std::string& p) override {
        return files_.setCurrentDirectory(p);
    }
    std::string hostPath(const std::string& p) override { return files_.hostPath(p); }
    std::vector<DirEntry> findFiles(const std::string& pattern, bool dirs) override {
        return files_.find(pattern, dirs);
    }
    bool fileExists(const std::string& p) override { return files_.exists(p); }
    long fileLength(const std::string& p) override { return files_.length(p); }
    std::int64_t fileTimeNs(const std::string& p) override { return files_.timeNs(p); }
    std::unique_ptr<DosFile> openFile(const std::string& p, OpenMode m) override {
        return files_.open(p, m);
    }
    bool deleteFile(const std::string& p) override { return files_.remove(p); }
    bool renameFile(const std::string& a, const std::string& b) override {
        return files_.rename(a, b);
    }
    bool renameOver(const std::string& a, const std::string& b) override {
        return files_.replace(a, b);
    }
    bool linkFile(const std::string& a, const std::string& b) override { return files_.link(a, b); }
    bool syncDirectory(const std::string& p) override { return files_.syncDirectory(p); }
    bool makeDirectory(const std::string& p) override { return files_.makeDirectory(p); }
    int lastError() override { return files_.lastError(); }

    // Runs the host file of a DOS path when it is executable, in the current
    // directory of the current drive, with the terminal handed over.
    int runProgram(const std::string& dosPath, const std::vector<std::string>& args) override;

    // Failures ask the critical-error hook (not ready, write fault) with the
    // printer's device word; its Retry opens the printer again.
    // VOKPC_PRINTER is set, or lp is on the PATH.
    bool printerConfigured() override;
    bool printerWrite(const void* data, std::size_t length) override;
    void printerClose() override;

    std::unique_ptr<SerialDevice> openSerial(int portIndex, SerialProblem& problem) override;
    bool serialPortExists(int portIndex) override;

    HostFiles& files() { return files_; }

  private:
    // Reads what the terminal has sent; only key reads may start curses.
    void pumpInput(bool mayStartTerminal = false);
    // Stops the process as SIGTSTP asked, the terminal handed back meanwhile.
    void stopHere();
    bool readsTerminal() const;
    void loseTerminal();
    bool openPrinter();
    bool askAboutPrinter(int errorCode);

    HostFiles files_;
    FileFaults faults_;
    LinuxTerminal terminal_;
    KeyboardBuffer keyboard_;
    TextScreen screen_{};
    int videoMode_ = 3;
    int cursorColumn_ = 0, cursorRow_ = 0;
    CursorShape cursorShape_ = CursorShape::Normal;
    int country_ = 44;
    bool mousePresent_ = false;
    bool stdinTerminal_ = false;
    bool stdinClosed_ = false;
    bool lost_ = false;
    bool lostReported_ = false;
    std::int64_t clockStartNs_ = 0;
    std::uint64_t ticksReported_ = 0;
    int printerFd_ = -1;
    std::FILE* printerPipe_ = nullptr;
};

// The DOS country code: VOKPC_COUNTRY when it is a number from 1 to 999,
// else from the first of LC_ALL, LC_MESSAGES and LANG that is set (any may
// be null); 44 when none names a known language.
int countryCodeFromEnvironment(const char* country, const char* lcAll, const char* lcMessages,
                               const char* lang);
// Code page 437 text as UTF-8 for the console (line ends kept).
std::string consoleText(const std::string& cp437);

} // namespace vok
