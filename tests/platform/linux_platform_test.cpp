// The Linux platform without a terminal: environment, printer, outside
// programs, keys through a pipe on standard input, the tick clock.
#include "platform/linux_platform.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace vok {
namespace {

namespace fs = std::filesystem;

// Each test gets its own directory under /tmp and sets the environment variables it needs. The
// error hook is a static function without an object, so what it records is static too.
class LinuxPlatformTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vokpc-linux-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Symbolic links are resolved here, because the tests compare root with paths reported by
        // other code, such as the output of pwd.
        root = fs::canonical(pattern).string();
        // Static fields outlive the fixture object, so each test must start them afresh. The -1
        // below means that the hook has not been called.
        hookCalls = 0;
        hookRetries = 0;
        lastCode = lastDevice = -1;
    }
    // All tests of a run may share one process, so a variable left set would change the next test.
    void TearDown() override {
        unsetenv("VOKPC_PRINTER");
        unsetenv("VOKPC_HOME");
        unsetenv("VOKPC_COM2");
        fs::remove_all(root);
    }
    // A file that is missing gives an empty string, so a comparison with expected text fails
    // instead of crashing.
    std::string get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Stands in for the user's answer to a device error: Retry as long as hookRetries lasts, then
    // Fail. With hookRetries at 1, a fault that stays causes two calls.
    static CriticalAnswer recordingHook(int code, int device) {
        ++hookCalls;
        lastCode = code;
        lastDevice = device;
        if (hookRetries > 0) {
            --hookRetries;
            return CriticalAnswer::Retry;
        }
        return CriticalAnswer::Fail;
    }

    std::string root;
    static inline int hookCalls = 0;
    static inline int hookRetries = 0;
    static inline int lastCode = -1;
    static inline int lastDevice = -1;
};

TEST_F(LinuxPlatformTest, ProgramPathIsTheHomeDirectoryAsADosPath) {
    fs::create_directories(root + "/Prog");
    setenv("VOKPC_HOME", (root + "/Prog").c_str(), 1);
    LinuxPlatform p;
    std::string expected = p.files().dosPath(root + "/Prog") + "\\VOKPC.EXE";
    EXPECT_EQ(p.programPath(), expected);
    EXPECT_EQ(expected.substr(0, 3), "C:\\");
    // The test creates only the directory, so hostPath must also map a file that does not exist.
    // Prog keeps the case it has on the host.
    EXPECT_EQ(p.hostPath(p.programPath()), root + "/Prog/VOKPC.EXE");
}

// The test binary has no message files beside it, as an installed program.
TEST_F(LinuxPlatformTest, ProgramPathWithoutHomeIsThePrivateDataDirectory) {
    // The variable may come from the environment the tests were started in, and it would decide
    // the path.
    unsetenv("VOKPC_HOME");
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    LinuxPlatform p;
    std::string dos = p.programPath();
    // TearDown does not clear this one, so it is removed as soon as the path has been read.
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(dos, p.files().dosPath(root + "/data/vokpc") + "\\VOKPC.EXE");
    // The test did not make this directory, so the platform must have created it.
    EXPECT_TRUE(fs::is_directory(root + "/data/vokpc"));
}

TEST_F(LinuxPlatformTest, CurrentDirectoryIsTheHostWorkingDirectory) {
    LinuxPlatform p;
    // The directory comes without its drive, so the letter and colon are put in front to compare
    // it with a full DOS path.
    std::string current = std::string{p.currentDrive(), ':'} + p.currentDirectory(p.currentDrive());
    EXPECT_EQ(current, p.files().dosPath(fs::current_path().string()));
    EXPECT_FALSE(p.driveExists('A'));
}

TEST_F(LinuxPlatformTest, PrinterWritesToAFile) {
    std::string out = root + "/printer.out";
    setenv("VOKPC_PRINTER", out.c_str(), 1);
    LinuxPlatform p;
    p.setCriticalErrorHook(recordingHook);
    // The length is given apart from the text: six characters plus CR and LF make 8. The bytes
    // must reach the file unchanged, without line end conversion.
    EXPECT_TRUE(p.printerWrite("line 1\r\n", 8));
    EXPECT_TRUE(p.printerWrite("\x0c", 1));
    // Closed before the file is read, so that no output is still held back.
    p.printerClose();
    EXPECT_EQ(get(out), "line 1\r\n\x0c");
    EXPECT_EQ(hookCalls, 0);
}

TEST_F(LinuxPlatformTest, PrinterPipesIntoACommand) {
    std::string out = root + "/piped.out";
    // A leading | makes the setting a command that reads the print data, not a file name.
    setenv("VOKPC_PRINTER", ("|cat > " + out).c_str(), 1);
    LinuxPlatform p;
    EXPECT_TRUE(p.printerWrite("through a pipe", 14));
    // Closing must wait until the command has ended, or the file could be read before cat has
    // written it.
    p.printerClose();
    EXPECT_EQ(get(out), "through a pipe");
}

// The print dialog asks printerConfigured before it opens the printer: both
// must agree, or the dialog offers a printer that then is "not ready".
TEST_F(LinuxPlatformTest, PrinterSettingAndOpenAgree) {
    std::string bin = root + "/bin";
    fs::create_directories(bin);
    // A small lp that swallows its input takes the place of a real printer. It calls cat by its
    // full path, because PATH is about to hold only this directory.
    std::ofstream(bin + "/lp") << "#!/bin/sh\nexec /bin/cat > /dev/null\n";
    fs::permissions(bin + "/lp", fs::perms::owner_all);
    // Copied into a string because setenv may invalidate the pointer from getenv. TearDown does
    // not restore PATH, so the end of this test does.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin.c_str(), 1);
    struct Case {
        const char* printer; // nullptr: unset
        bool configured;
    };
    // Unset falls back to lp on the PATH, an empty value means no printer, and a command counts as
    // one. Each round makes a new platform and expects the same answer from the question and from
    // the write.
    for (Case c : {Case{nullptr, true}, Case{"", false}, Case{"|/bin/cat > /dev/null", true}}) {
        if (c.printer)
            setenv("VOKPC_PRINTER", c.printer, 1);
        else
            unsetenv("VOKPC_PRINTER");
        LinuxPlatform p;
        p.setCriticalErrorHook(recordingHook);
        hookCalls = 0;
        EXPECT_EQ(p.printerConfigured(), c.configured) << (c.printer ? c.printer : "(unset)");
        EXPECT_EQ(p.printerWrite("x", 1), c.configured) << (c.printer ? c.printer : "(unset)");
        p.printerClose();
    }
    setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(LinuxPlatformTest, FailingPrinterWriteAsksTheHookAndRetries) {
    // /dev/full can be opened, but each write fails for lack of space. That makes it a write fault
    // and not a printer that is not ready.
    setenv("VOKPC_PRINTER", "/dev/full", 1);
    LinuxPlatform p;
    p.setCriticalErrorHook(recordingHook);
    hookRetries = 1;
    EXPECT_FALSE(p.printerWrite("abc", 3));
    // The first answer is Retry and the second Fail, so the write is tried twice and then given
    // up.
    EXPECT_EQ(hookCalls, 2);
    EXPECT_EQ(lastCode, CritWriteFault);
    EXPECT_EQ(lastDevice, DevicePrinter);
}

TEST_F(LinuxPlatformTest, MissingPrinterIsNotReady) {
    // The directory is missing, so the file cannot even be opened. The hook answers Fail at once
    // and is asked only once.
    setenv("VOKPC_PRINTER", (root + "/no/such/dir/lpt").c_str(), 1);
    LinuxPlatform p;
    p.setCriticalErrorHook(recordingHook);
    EXPECT_FALSE(p.printerWrite("abc", 3));
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(lastCode, CritNotReady);
    EXPECT_EQ(lastDevice, DevicePrinter);
}

TEST_F(LinuxPlatformTest, PrinterThatComesBackOnRetry) {
    std::string dir = root + "/later";
    setenv("VOKPC_PRINTER", (dir + "/lpt").c_str(), 1);
    LinuxPlatform p;
    // The hook makes the printer appear, as a user switching it on would.
    static std::string directoryToMake;
    // The hook is a lambda without captures. It can still use this variable because a static local
    // needs no capture.
    directoryToMake = dir;
    p.setCriticalErrorHook([](int, int) {
        fs::create_directories(directoryToMake);
        return CriticalAnswer::Retry;
    });
    // The first attempt fails and the hook creates the directory. Retry must therefore open the
    // file again, not just repeat the write.
    EXPECT_TRUE(p.printerWrite("ok", 2));
    p.printerClose();
    EXPECT_EQ(get(dir + "/lpt"), "ok");
}

TEST_F(LinuxPlatformTest, RunsExecutableProgramsInTheCurrentDirectory) {
    fs::create_directories(root + "/work");
    std::string script = root + "/VOK_P.COM";
    // The script writes its working directory and its second argument to the file named by the
    // first, then ends with code 7. This shows directory, arguments and exit code in one run.
    std::ofstream(script) << "#!/bin/sh\npwd > \"$1\"\necho \"$2\" >> \"$1\"\nexit 7\n";
    fs::permissions(script, fs::perms::owner_all);
    LinuxPlatform p;
    std::string dosRoot = p.files().dosPath(root);
    // The DOS names differ in case from the host names, WORK for work and vok_p.com for VOK_P.COM,
    // and must still be found.
    ASSERT_TRUE(p.setCurrentDirectory(dosRoot + "\\WORK"));
    std::string out = root + "/run.out";
    // "arg two" must arrive as one argument. If it were split at the space, the file would show
    // only "arg".
    EXPECT_EQ(p.runProgram(dosRoot + "\\vok_p.com", {out, "arg two"}), 7);
    EXPECT_EQ(get(out), root + "/work\narg two\n");
}

// Three ways to fail: a file without execute permission, a file that is missing and a drive that
// does not exist. -1 cannot be mistaken for an exit code, which lies between 0 and 255.
TEST_F(LinuxPlatformTest, ProgramsThatCannotRunGiveMinusOne) {
    std::string plain = root + "/PLAIN.COM";
    std::ofstream(plain) << "not a program";
    LinuxPlatform p;
    std::string dosRoot = p.files().dosPath(root);
    EXPECT_EQ(p.runProgram(dosRoot + "\\PLAIN.COM", {}), -1);
    EXPECT_EQ(p.runProgram(dosRoot + "\\MISSING.COM", {}), -1);
    EXPECT_EQ(p.runProgram("A:\\VOKPIC.COM", {}), -1);
}

TEST_F(LinuxPlatformTest, SerialPortsFollowTheirSettings) {
    LinuxPlatform p;
    // Ports count from 0, so VOKPC_COM2 belongs to port 1. It is set after the platform was made
    // and changed again below, so it must be read at each call.
    setenv("VOKPC_COM2", "/dev/null", 1);
    EXPECT_TRUE(p.serialPortExists(1));
    SerialProblem problem;
    auto device = p.openSerial(1, problem);
    ASSERT_NE(device, nullptr);
    // /dev/null opens like a device but has no line settings, so only configure can fail.
    EXPECT_FALSE(device->configure(9600, LineFormat::SevenEven)) << "/dev/null is no terminal";
    setenv("VOKPC_COM2", "/dev/vokpc-no-such-port", 1);
    EXPECT_FALSE(p.serialPortExists(1));
    EXPECT_EQ(p.openSerial(1, problem), nullptr);
    // The reason, the system error and the path are all handed back, so that the caller can name
    // the device in its message.
    EXPECT_EQ(problem.fault, SerialFault::Missing);
    EXPECT_EQ(problem.error, ENOENT);
    EXPECT_EQ(problem.devicePath, "/dev/vokpc-no-such-port");
    EXPECT_FALSE(p.serialPortExists(4));
    EXPECT_EQ(p.openSerial(-1, problem), nullptr);
}

TEST_F(LinuxPlatformTest, VideoModeSevenIsMonochromeAndClearsTheScreen) {
    LinuxPlatform p;
    EXPECT_EQ(p.videoMode(), 3);
    EXPECT_FALSE(p.monochromeAdapter());
    // Leaves a mark in memory and moves the cursor, so that the checks after the mode change
    // cannot pass on a screen that was blank anyway.
    p.videoMemory()[5] = makeCell('X', 0x1F);
    p.setCursorPosition(10, 3);
    p.setVideoMode(7);
    EXPECT_TRUE(p.monochromeAdapter());
    EXPECT_EQ(p.videoMemory()[5], makeCell(' ', 0x07));
    // Started at -1, so that the zeros checked below must really have been written by the call.
    int column = -1, row = -1;
    p.cursorPosition(column, row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
}

// The real clock is used, so only ranges can be checked.
TEST_F(LinuxPlatformTest, LocalDateTimeIsPlausible) {
    LinuxPlatform p;
    DosDateTime now = p.localDateTime();
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_LE(now.hundredths, 99);
    EXPECT_LE(now.weekday, 6);
    EXPECT_GT(p.freeMemoryBytes(), 300000u);
}

TEST_F(LinuxPlatformTest, TicksFollowTheMonotonicClock) {
    LinuxPlatform p;
    // Takes the ticks gathered since the platform was made, so that the next call counts only the
    // sleep.
    p.ticksElapsed();
    std::this_thread::sleep_for(std::chrono::milliseconds(280));
    unsigned ticks = p.ticksElapsed();
    // 280 ms hold at least five whole ticks of 54.9 ms.
    EXPECT_GE(ticks, 5u);
    // Here the ticks are asked for in many short steps. Time below a whole tick must be carried
    // over to the next call, or the sum could stay at 0. 150 ms hold 2.7 ticks, so at least 2 are
    // expected.
    unsigned sum = 0;
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(150)) {
        p.idle();
        sum += p.ticksElapsed();
    }
    EXPECT_GE(sum, 2u);
}

// Standard input replaced by a pipe for one test.
class PipedInput {
  public:
    PipedInput() {
        int fds[2];
        if (::pipe(fds) != 0)
            std::abort();
        // Keeps the real standard input under another number, so that the destructor can put it
        // back.
        saved_ = ::dup(STDIN_FILENO);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
        writer_ = fds[1];
    }
    ~PipedInput() {
        // The writing end goes first, then the saved input takes the place of the pipe.
        closeWriter();
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    // A short or failed write aborts the run, since the test would otherwise check input that
    // never arrived in full.
    void send(const std::string& bytes) {
        if (::write(writer_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
    }
    void closeWriter() {
        if (writer_ >= 0)
            ::close(writer_);
        // Marks the end as closed, so that the destructor does not close the same number again
        // when a test has already done so.
        writer_ = -1;
    }

  private:
    int saved_ = -1;
    int writer_ = -1;
};

TEST_F(LinuxPlatformTest, KeysFromStandardInputBecomeBiosWords) {
    // Made before the platform, which therefore finds the pipe as its input and is destroyed
    // before the real input comes back.
    PipedInput input;
    LinuxPlatform p;
    input.send("\x1b[1;5C"
               "a\x1b[21;3~");
    ASSERT_TRUE(p.keyWaiting());
    EXPECT_EQ(p.takeKey(), 0x7400);
    // Three keys were sent at once, yet the flags follow the key just taken and not the last one
    // read: Ctrl, then none, then Alt.
    EXPECT_EQ(p.shiftFlags(), ShiftCtrl);
    EXPECT_EQ(p.takeKey(), 0x1E61);
    EXPECT_EQ(p.shiftFlags(), 0);
    EXPECT_EQ(p.takeKey(), 0x7100);
    EXPECT_EQ(p.shiftFlags(), ShiftAlt);
    EXPECT_EQ(p.takeKey(), 0);
    EXPECT_FALSE(p.keyWaiting());
    input.send("\x03");
    // The byte 0x03 must be found by takeBreak itself, as no key was asked for after it was sent.
    EXPECT_TRUE(p.takeBreak());
    EXPECT_EQ(p.shiftFlags(), ShiftCtrl);
    EXPECT_FALSE(p.takeBreak());
}

TEST_F(LinuxPlatformTest, LoneEscFromStandardInputIsEscAfterAWait) {
    PipedInput input;
    LinuxPlatform p;
    input.send("\x1b");
    // The byte has been sent but could still begin a sequence, so it does not count as a key yet.
    EXPECT_FALSE(p.keyWaiting());
    bool seen = false;
    // The real clock runs here, and idle lets the time pass. The limit of 20 rounds makes a lost
    // Esc fail the test instead of hanging it.
    for (int i = 0; i < 20 && !seen; ++i) {
        p.idle();
        seen = p.keyWaiting();
    }
    ASSERT_TRUE(seen);
    EXPECT_EQ(p.takeKey(), 0x011B);
}

TEST_F(LinuxPlatformTest, EndOfPipedInputIsNoLostTerminal) {
    PipedInput input;
    LinuxPlatform p;
    input.send("x");
    // The reader now finds x and then end of file. The key must still arrive, and the end of a
    // pipe must not be taken for a terminal that hung up.
    input.closeWriter();
    EXPECT_TRUE(p.keyWaiting());
    EXPECT_EQ(p.takeKey(), 0x2D78);
    EXPECT_FALSE(p.keyWaiting());
    EXPECT_FALSE(p.terminalLost());
    p.idle();
}

TEST_F(LinuxPlatformTest, SignalledBreakIsTakenOnce) {
    // The platform must exist before the signal is raised, since SIGINT would otherwise end the
    // test program. The signal counts as Ctrl+C, and takeBreak reports it once.
    LinuxPlatform p;
    ::raise(SIGINT);
    EXPECT_TRUE(p.takeBreak());
    EXPECT_EQ(p.shiftFlags(), ShiftCtrl);
    EXPECT_FALSE(p.takeBreak());
}

TEST_F(LinuxPlatformTest, HangUpIsALostTerminalOnce) {
    // SIGHUP too would end the program without a platform to catch it. The loss is reported by the
    // first call only.
    LinuxPlatform p;
    ::raise(SIGHUP);
    EXPECT_TRUE(p.terminalLost());
    EXPECT_FALSE(p.terminalLost());
}

} // namespace
} // namespace vok
