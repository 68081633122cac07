// The real program on a pty whose other side plays the terminal: it answers
// the start-up questions (or not), grows the window on request (or not),
// types keys and looks at every byte the program writes, so the keyboard
// modes switched on and back, the window size given back and the keys
// typed before the start are seen from outside.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace vok {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char KittyPush[] = "\x1b[>1u";
constexpr char KittyPop[] = "\x1b[<u";
constexpr char OtherKeysOn[] = "\x1b[>4;2m";
constexpr char OtherKeysOff[] = "\x1b[>4m";
constexpr char GrowRequest[] = "\x1b[8;25;80t";
constexpr char ShrinkRequest[] = "\x1b[8;24;80t";
constexpr char KeyF9[] = "\x1b[20~";
// The main menu's title, drawn once the program waits for keys.
constexpr char MainMenuText[] = "Main menu";

struct TerminalKind {
    bool answersAttributes = true;
    bool answersKitty = false;
    bool growsOnRequest = false;
    int rows = 25;
};

class FakeTerminal {
  public:
    FakeTerminal(const TerminalKind& kind, const std::string& typedBeforeStart) : kind_(kind) {
        const char* build = std::getenv("VOKPC_BUILD");
        const char* source = std::getenv("VOKPC_SOURCE");
        home_ = fs::temp_directory_path() / ("vokpc-fake-" + std::to_string(::getpid()));
        fs::create_directories(home_ / "data");
        fs::copy_file(fs::path(build) / "MSGS.UK", home_ / "MSGS.UK");
        fs::copy_file(fs::path(source) / "tools/demo/DEMO.VOK", home_ / "data/DEMO.VOK");
        std::string program = (fs::path(build) / "vokpc").string();
        winsize size{static_cast<unsigned short>(kind.rows), 80, 0, 0};
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            ::chdir((home_ / "data").c_str());
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("VOKPC_HOME", home_.c_str(), 1);
            ::setenv("VOKPC_COM1", "/nonexistent", 1);
            ::execl(program.c_str(), program.c_str(), "/np", "/f:DEMO", nullptr);
            ::_exit(127);
        }
        // Typed at once, while the program is still starting.
        if (started() && !typedBeforeStart.empty())
            type(typedBeforeStart);
    }
    ~FakeTerminal() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            ::close(master_);
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    bool started() const { return pid_ > 0 && master_ >= 0; }
    pid_t pid() const { return pid_; }
    const std::string& written() const { return written_; }
    void type(const std::string& bytes) { ::write(master_, bytes.data(), bytes.size()); }

    // Reads and answers until the text has been written after `from`.
    bool waitFor(const std::string& text, std::size_t from = 0,
                 std::chrono::milliseconds limit = 10s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (written_.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || !pump(50))
                return written_.find(text, from) != std::string::npos;
        }
        return true;
    }
    // Reads until the program ends; its wait status, -1 on a time-out.
    int waitExit(std::chrono::milliseconds limit = 10s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            pump(20);
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                while (pump(20)) {
                }
                return status;
            }
        }
        return -1;
    }

  private:
    // One read; false when the other side is closed or nothing came.
    bool pump(int timeoutMs) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return !ended_;
        char buffer[4096];
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        written_.append(buffer, static_cast<std::size_t>(n));
        answer();
        return true;
    }
    // Answers each question once, in the order asked.
    void answer() {
        static const std::string kQuestions[] = {"\x1b[?u", GrowRequest, "\x1b[c"};
        for (;;) {
            std::size_t first = std::string::npos, which = 0;
            for (std::size_t i = 0; i < std::size(kQuestions); ++i) {
                std::size_t at = written_.find(kQuestions[i], scanned_);
                if (at < first) {
                    first = at;
                    which = i;
                }
            }
            if (first == std::string::npos)
                return;
            scanned_ = first + kQuestions[which].size();
            if (which == 0 && kind_.answersKitty)
                type("\x1b[?0u");
            if (which == 1 && kind_.growsOnRequest) {
                winsize size{25, 80, 0, 0};
                ::ioctl(master_, TIOCSWINSZ, &size);
            }
            if (which == 2 && kind_.answersAttributes)
                type("\x1b[?62;22c");
        }
    }

    TerminalKind kind_;
    fs::path home_;
    pid_t pid_ = -1;
    int master_ = -1;
    bool ended_ = false;
    std::string written_;
    std::size_t scanned_ = 0;
};

class FakeTerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("VOKPC_BUILD") == nullptr || std::getenv("VOKPC_SOURCE") == nullptr)
            GTEST_SKIP() << "VOKPC_BUILD and VOKPC_SOURCE are set by ctest";
    }
};

bool exitedWith(int status, int code) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// The last switch of a mode: on when its "on" text comes after its "off".
bool leftOn(const std::string& written, const char* on, const char* off) {
    std::size_t lastOn = written.rfind(on);
    std::size_t lastOff = written.rfind(off);
    return lastOn != std::string::npos && (lastOff == std::string::npos || lastOff < lastOn);
}

TEST_F(FakeTerminalTest, EachTerminalGetsItsKeyboardModeUntilTheProgramEnds) {
    const struct {
        const char* name;
        TerminalKind kind;
        const char* on;
        const char* off;
        const char* notSent;
    } kCases[] = {
        {"kitty", {true, true, false, 25}, KittyPush, KittyPop, OtherKeysOn},
        {"xterm", {true, false, false, 25}, OtherKeysOn, OtherKeysOff, KittyPush},
        {"silent", {false, false, false, 25}, OtherKeysOn, OtherKeysOff, KittyPush},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeTerminal t(c.kind, "");
        ASSERT_TRUE(t.started());
        ASSERT_TRUE(t.waitFor(MainMenuText)) << t.written();
        EXPECT_TRUE(leftOn(t.written(), c.on, c.off));
        EXPECT_EQ(t.written().find(c.notSent), std::string::npos);
        std::size_t before = t.written().size();
        t.type(KeyF9);
        EXPECT_TRUE(exitedWith(t.waitExit(), 0));
        EXPECT_NE(t.written().find(c.off, before), std::string::npos) << "not switched back";
        EXPECT_FALSE(leftOn(t.written(), c.on, c.off));
        EXPECT_EQ(t.written().find(GrowRequest), std::string::npos) << "25 rows: no request";
    }
}

TEST_F(FakeTerminalTest, KittyKeysActAsThemselves) {
    // Esc as the protocol sends it (no escape time), then F9.
    FakeTerminal t({true, true, false, 25}, "");
    ASSERT_TRUE(t.waitFor(MainMenuText));
    t.type("\x1b[27u");
    t.type(KeyF9);
    EXPECT_TRUE(exitedWith(t.waitExit(), 0)) << t.written();
}

TEST_F(FakeTerminalTest, WindowOf24RowsIsAskedToGrowAndGivenBackItsSize) {
    const struct {
        bool grows;
        bool shrinkAtExit;
    } kCases[] = {{true, true}, {false, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.grows ? "grows" : "stays");
        FakeTerminal t({true, false, c.grows, 24}, "");
        ASSERT_TRUE(t.waitFor(MainMenuText));
        EXPECT_NE(t.written().find(GrowRequest), std::string::npos);
        std::size_t before = t.written().size();
        t.type(KeyF9);
        EXPECT_TRUE(exitedWith(t.waitExit(), 0));
        EXPECT_EQ(t.written().find(ShrinkRequest, before) != std::string::npos, c.shrinkAtExit);
    }
}

TEST_F(FakeTerminalTest, KeysTypedBeforeTheStartAreKept) {
    // The quit key, typed while the program was still starting, ends it
    // with nothing typed afterwards; lost, the program would wait on.
    FakeTerminal t({true, true, false, 25}, KeyF9);
    ASSERT_TRUE(t.started());
    EXPECT_TRUE(exitedWith(t.waitExit(), 0)) << t.written();
    EXPECT_NE(t.written().find(KittyPush), std::string::npos) << "the screen was up";
}

TEST_F(FakeTerminalTest, CrashGivesTheTerminalBackItsModes) {
    FakeTerminal t({true, true, false, 25}, "");
    ASSERT_TRUE(t.waitFor(MainMenuText));
    std::size_t before = t.written().size();
    ::kill(t.pid(), SIGABRT);
    int status = t.waitExit();
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "ends as it would";
    EXPECT_NE(t.written().find(KittyPop, before), std::string::npos);
    EXPECT_NE(t.written().find("\x1b[?1000l", before), std::string::npos) << "mouse off";
}

TEST_F(FakeTerminalTest, SuspendHandsTheModesBackAndResumeTakesThemAgain) {
    FakeTerminal t({true, true, false, 25}, "");
    ASSERT_TRUE(t.waitFor(MainMenuText));
    std::size_t before = t.written().size();
    // Started from a test, not a shell, the program is in an orphaned
    // process group where the stop itself does not happen; the terminal is
    // handed back and taken again all the same.
    ::kill(t.pid(), SIGTSTP);
    ASSERT_TRUE(t.waitFor(KittyPop, before));
    std::size_t popped = t.written().find(KittyPop, before);
    EXPECT_TRUE(t.waitFor(KittyPush, popped));
    ::kill(t.pid(), SIGCONT);
    t.type(KeyF9);
    EXPECT_TRUE(exitedWith(t.waitExit(), 0));
    EXPECT_FALSE(leftOn(t.written(), KittyPush, KittyPop));
}

TEST_F(FakeTerminalTest, ContinuedAfterAStopTheScreenIsDrawnAgain) {
    FakeTerminal t({true, true, false, 25}, "");
    ASSERT_TRUE(t.waitFor(MainMenuText));
    ::kill(t.pid(), SIGSTOP);
    std::size_t before = t.written().size();
    ::kill(t.pid(), SIGCONT);
    EXPECT_TRUE(t.waitFor(MainMenuText, before)) << "what a shell wrote meanwhile stays";
    t.type(KeyF9);
    EXPECT_TRUE(exitedWith(t.waitExit(), 0));
}

} // namespace
} // namespace vok
