// The platform that tests run on: the cell screen is read back, keys come
// from a script, the clock is virtual and advances as the code spins, and a
// fresh temporary directory is drive C:.
#pragma once

#include "platform/host_files.h"
#include "platform/platform.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace vok {

struct ScriptedKey {
    std::uint16_t word;
    std::uint8_t shiftFlags;
};

class TestPlatform : public Platform {
  public:
    // Maps a new temporary directory as C: and makes C:\PROG\ the program
    // directory (programPath() = C:\PROG\VOKPC.EXE). The directory is
    // removed again by the destructor.
    TestPlatform();
    ~TestPlatform() override;

    // --- Test controls ----------------------------------------------------
    std::string root() const { return root_; } // host dir of C:
    std::string hostProgramDir() const;        // host dir of C:\PROG
    void writeHostFile(const std::string& dosPath, const std::string& bytes);
    std::string readHostFile(const std::string& dosPath);
    void pushKey(std::uint16_t word, std::uint8_t shiftFlags = 0);
    // Each character as its BIOS word (scan code from the US table).
    void pushText(const std::string& text);
    void pushMouse(int column, int row, int buttons);
    // Wheel notches (negative: up) where the pointer is.
    void pushWheel(int steps);
    // Called when the script runs dry and the program waits for a key;
    // without one, an empty script raises NoMoreKeys.
    std::function<void(TestPlatform&)> onKeysExhausted;
    // Set by a test: the terminal is found gone at the next look.
    bool loseTerminal = false;
    struct NoMoreKeys {};
    // Screen read-back.
    std::string rowText(int row) const; // 0-based row, 80 characters
    std::uint8_t attrAt(int column, int row) const;
    std::string screenText() const; // 25 rows joined by '\n'
    void breakNow(bool withShift = false);
    // Console output written through consoleWrite.
    std::string console;
    int beeps = 0;
    unsigned virtualTicks = 0;
    int keyWaitsWithoutKey = 0;
    int countryCodeValue = 44;
    int videoModeValue = 3;
    std::string printerOutput;
    bool printerFails = false;
    bool printerSetUp = true;
    std::vector<std::string> programsRun;
    int programExitStatus = 0;
    HostFiles files;

    // --- Platform ---------------------------------------------------------
    std::string programPath() override { return "C:\\PROG\\VOKPC.EXE"; }
    int countryCode() override { return countryCodeValue; }
    std::uint8_t upcaseHigh(std::uint8_t ch) override;
    DosDateTime localDateTime() override;
    std::uint32_t freeMemoryBytes() override { return 8u << 20; }

    TextScreen& videoMemory() override { return screen_; }
    int videoMode() override { return videoModeValue; }
    void setVideoMode(int mode) override { videoModeValue = mode; }
    void setCursorPosition(int column, int row) override;
    void cursorPosition(int& column, int& row) override;
    void setCursorShape(CursorShape shape) override { cursorShape = shape; }
    void render() override { ++renders; }
    void suspendScreen() override {}
    void resumeScreen() override {}
    void consoleWrite(const std::string& text) override { console += text; }
    void beep() override { ++beeps; }

    bool keyWaiting() override;
    std::uint16_t takeKey() override;
    std::uint8_t shiftFlags() override { return shift_; }
    bool mousePresent() override { return mouseEnabled; }
    MouseReport mouse() override;
    void setPointerVisible(bool visible) override { pointerVisible = visible; }
    bool terminalLost() override { return std::exchange(loseTerminal, false); }

    unsigned ticksElapsed() override;
    void idle() override;
    bool takeBreak() override;

    void setCriticalErrorHook(CriticalErrorHook hook) override { files.setCriticalErrorHook(hook); }
    bool driveExists(char drive) override { return files.driveExists(drive); }
    char currentDrive() override { return files.currentDrive(); }
    std::string currentDirectory(char drive) override { return files.currentDirectory(drive); }
    bool setCurrentDirectory(const std::string& p) override { return files.setCurrentDirectory(p); }
    std::string hostPath(const std::string& p) override { return files.hostPath(p); }
    std::vector<DirEntry> findFiles(const std::string& pattern, bool dirs) override {
        return files.find(pattern, dirs);
    }
    bool fileExists(const std::string& p) override { return files.exists(p); }
    long fileLength(const std::string& p) override { return files.length(p); }
    std::int64_t fileTimeNs(const std::string& p) override { return files.timeNs(p); }
    std::unique_ptr<DosFile> openFile(const std::string& p, OpenMode m) override {
        return files.open(p, m);
    }
    bool deleteFile(const std::string& p) override { return files.remove(p); }
    bool renameFile(const std::string& a, const std::string& b) override {
        return files.rename(a, b);
    }
    bool renameOver(const std::string& a, const std::string& b) override {
        return files.replace(a, b);
    }
    bool linkFile(const std::string& a, const std::string& b) override { return files.link(a, b); }
    bool syncDirectory(const std::string& p) override { return files.syncDirectory(p); }
    bool makeDirectory(const std::string& p) override { return files.makeDirectory(p); }
    int lastError() override { return files.lastError(); }

    int runProgram(const std::string& dosPath, const std::vector<std::string>& args) override;
    bool printerConfigured() override { return printerSetUp; }
    bool printerWrite(const void* data, std::size_t length) override;
    void printerClose() override {}

    std::unique_ptr<SerialDevice> openSerial(int portIndex, SerialProblem& problem) override;
    bool serialPortExists(int portIndex) override;
    // Serial devices handed out by openSerial, when a test installs a factory.
    std::function<std::unique_ptr<SerialDevice>(int)> serialFactory;
    // What openSerial reports for a port it refuses (fault None: opens).
    SerialProblem serialRefusals[4];
    bool serialPorts[4] = {false, false, false, false};

    CursorShape cursorShape = CursorShape::Normal;
    int renders = 0;
    bool mouseEnabled = false;
    bool pointerVisible = false;

  private:
    std::string root_;
    TextScreen screen_{};
    int cursorColumn_ = 0, cursorRow_ = 0;
    std::deque<ScriptedKey> keys_;
    std::deque<MouseReport> mouseEvents_;
    MouseReport mouseNow_;
    std::uint8_t shift_ = 0;
    bool break_ = false;
    bool breakShift_ = false;
    unsigned reportedTicks_ = 0;
};

// The BIOS key word of a plain character on a US keyboard.
std::uint16_t biosWordForChar(char c);

} // namespace vok
