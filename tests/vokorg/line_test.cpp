// The organiser emulator on a real pty: its I/O loop in a thread of the test,
// and the vokorg binary itself, spoken to through the slave as the PC would.
#include "tools/vokorg/line.h"
#include "tools/vokorg/protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace vok::org;

namespace {

const std::string Ack(1, '\x06');
const std::string Nak(1, '\x15');

// A file that cannot be opened reads as empty text, so a search in it simply finds nothing.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// mkdtemp writes the chosen name over the X's, so the pattern must be a writable array. On failure
// the path is empty.
std::filesystem::path makeTempDir() {
    char pattern[] = "/tmp/vokorg-line-XXXXXX";
    return ::mkdtemp(pattern) ? std::filesystem::path(pattern) : std::filesystem::path();
}

// The PC's end of the line: the slave, raw, at a chosen bit rate.
class SlaveEnd {
  public:
    bool open(const std::string& path) {
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal; O_NONBLOCK keeps a
        // read from hanging when nothing is there.
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0)
            return false;
        // In its default mode the terminal would echo the organiser's answers back to it and turn
        // CR into LF on input. Raw mode passes the bytes through as they are.
        termios settings{};
        if (::tcgetattr(fd_, &settings) != 0)
            return false;
        ::cfmakeraw(&settings);
        return ::tcsetattr(fd_, TCSANOW, &settings) == 0;
    }
    ~SlaveEnd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A pty carries bytes at any setting; the rate matters because the emulator compares it with
    // its own and drops what comes at another.
    void setBitRate(speed_t speed) {
        termios settings{};
        ASSERT_EQ(::tcgetattr(fd_, &settings), 0);
        ::cfsetispeed(&settings, speed);
        ::cfsetospeed(&settings, speed);
        ASSERT_EQ(::tcsetattr(fd_, TCSANOW, &settings), 0);
    }
    // Waits until the other end has gone: the pty hangs up, reads fail.
    bool hungUp(int waitMs) {
        // poll reports POLLHUP and POLLERR without being asked for them. The read then has to fail
        // or return 0, so bytes still waiting to be read make this return false.
        pollfd watch{fd_, POLLIN, 0};
        if (::poll(&watch, 1, waitMs) <= 0 || !(watch.revents & (POLLHUP | POLLERR)))
            return false;
        char c;
        return ::read(fd_, &c, 1) <= 0;
    }
    // Sends bytes and collects the answer until `expected` bytes came or the
    // wait ran out (the wait only bounds a missing answer).
    std::string exchange(const std::string& bytes, std::size_t expected, int waitMs = 2000) {
        // An empty string writes nothing, which turns the call into pure listening for a late or
        // unsolicited answer.
        EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        std::string answer;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        // With expected == 0 the loop runs for the whole wait, which is how the tests prove that
        // the line stays silent. Otherwise it ends as soon as enough bytes are in; a read may
        // bring more than expected, and these are returned too.
        while (answer.size() < expected || expected == 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0)
                break;
            pollfd watch{fd_, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the deadline check, which alone ends
            // the wait.
            if (::poll(&watch, 1, static_cast<int>(left)) <= 0)
                continue;
            char buffer[512];
            ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got > 0)
                answer.append(buffer, static_cast<std::size_t>(got));
        }
        return answer;
    }

  private:
    int fd_ = -1;
};

// The I/O loop on a pty, run in a thread of the test.
class VokorgPty : public ::testing::Test {
  protected:
    // The line is opened and the organiser set up before the thread starts, because serve() works
    // on both from then on. Tests therefore change organiser.switches and syncState before calling
    // this.
    void start(bool throttle) {
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        std::string error;
        ASSERT_TRUE(openLine("", 115200, LineFormat::SevenEven, line, error)) << error;
        organiser.switches.ownBitRate = 115200;
        ServeOptions options;
        options.stateDir = dir.string();
        options.throttle = throttle;
        options.syncState = syncState;
        // The options are copied into the thread since they are local here; line, organiser, stop
        // and result are reached through the fixture and must outlive the thread.
        server = std::thread([this, options] { result = serve(line, organiser, options, stop); });
        ASSERT_TRUE(slave.open(line.path));
    }
    // Can be called twice, as the second call finds nothing to join. The join also makes `result`
    // and the finished log fit to read, so tests look at them only afterwards.
    void finish() {
        stop = true;
        if (server.joinable())
            server.join();
    }
    // The thread has to end before its line is closed and its state directory removed. This also
    // runs after a failed ASSERT, where destroying a thread that is still joinable would terminate
    // the whole test program.
    void TearDown() override {
        finish();
        closeLine(line);
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir;
    bool syncState = false;
    Line line;
    Organiser organiser;
    std::atomic<bool> stop{false};
    std::thread server;
    // Stays at -1 until serve() returns, so a loop that never ended is not taken for success.
    int result = -1;
    SlaveEnd slave;
};

} // namespace

TEST_F(VokorgPty, AnswersThroughTheSlave) {
    start(false);
    // At a foreign bit rate the probe is lost; at the organiser's own it is answered.
    slave.setBitRate(B38400);
    EXPECT_EQ(slave.exchange("\x05", 0, 300), "");
    slave.setBitRate(B115200);
    EXPECT_EQ(slave.exchange("\x05", 1), Ack);
    EXPECT_EQ(slave.exchange("RUD\r", 1), Ack);
    EXPECT_EQ(slave.exchange("V0000\r", 1), Ack);
    EXPECT_EQ(slave.exchange("PMOSSTREE\r", 1), Ack);
    std::string card = "A" + std::string(CardLines - 1, '\n');
    std::string spoilt = buildFrame(12, card, StatusLast);
    // The card's 'A' becomes 'B' after the checksum was made, so the computed sum is one higher
    // than the sent one: 01D1 against 01D0, as the log check below expects. The intact frame is
    // then accepted under the same number.
    spoilt[6] = 'B';
    EXPECT_EQ(slave.exchange(spoilt, 1), Nak);
    EXPECT_EQ(slave.exchange(buildFrame(12, card, StatusLast), 1), Ack);
    // The answer leaves only once the state is on disk.
    EXPECT_NE(readAll(dir / "cards.txt").find("00012\tA\\n\\n"), std::string::npos);
    finish();
    EXPECT_EQ(result, 0);
    std::string log = readAll(dir / "log.txt");
    EXPECT_NE(log.find("DROP rate=38400 own=115200 \"\\x05\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find("RX ENQ -> ACK\n"), std::string::npos) << log;
    EXPECT_NE(log.find("-> NAK (bad checksum (sent 01D0, computed 01D1))"), std::string::npos)
        << log;
}

TEST_F(VokorgPty, ClosesTheLineMidTransferAndSavesWhatItHad) {
    // RUD, V0000, the password and frame 1 are the four lines. Frame 1 is still answered and
    // saved; frame 2 gets no answer and must not appear in cards.txt.
    organiser.switches.closeAfter = 4;
    start(false);
    slave.setBitRate(B115200);
    std::string card = "A" + std::string(CardLines - 1, '\n');
    // Three commands in one write: the loop must split them at the CRs and answer each in order.
    EXPECT_EQ(slave.exchange("RUD\rV0000\rPMOSSTREE\r", 3), Ack + Ack + Ack);
    EXPECT_EQ(slave.exchange(buildFrame(1, card, StatusMore), 1), Ack);
    EXPECT_EQ(slave.exchange(buildFrame(2, card, StatusMore), 1, 300), "");
    EXPECT_TRUE(slave.hungUp(2000));
    // Joined without setting stop, so the test only goes on if serve() returned because of the
    // closed line.
    if (server.joinable())
        server.join(); // it ends by itself
    EXPECT_EQ(result, 0);
    EXPECT_NE(readAll(dir / "cards.txt").find("00001\t"), std::string::npos);
    EXPECT_EQ(readAll(dir / "cards.txt").find("00002\t"), std::string::npos);
    EXPECT_NE(readAll(dir / "log.txt").find("INFO line closed (after 4 lines)\n"),
              std::string::npos);
}

TEST_F(VokorgPty, CardsOfAnOpenBatchAreOnDiskBeforeAnyOtherAnswer) {
    start(false);
    slave.setBitRate(B115200);
    std::string card = "A" + std::string(CardLines - 1, '\n');
    EXPECT_EQ(slave.exchange("RUD\rV0000\rPMOSSTREE\r", 3), Ack + Ack + Ack);
    // StatusMore keeps the batch open, so an ACK here does not yet promise that the card is on
    // disk.
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(slave.exchange(buildFrame(n, card, StatusMore), 1), Ack);
    // The free-memory query is no frame: its answer waits for the save.
    EXPECT_EQ(slave.exchange("DFV\r", 12).substr(0, 1), Ack);
    std::string cards = readAll(dir / "cards.txt");
    for (int n = 1; n <= 5; ++n)
        EXPECT_NE(cards.find("0000" + std::to_string(n) + "\t"), std::string::npos) << cards;
    // A frame left alone is saved once the line has been quiet.
    EXPECT_EQ(slave.exchange(buildFrame(6, card, StatusMore), 1), Ack);
    bool saved = false;
    // No answer marks this save, so the file is looked at every 20 ms, up to 100 times, or about
    // two seconds.
    for (int i = 0; i < 100 && !saved; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        saved = readAll(dir / "cards.txt").find("00006\t") != std::string::npos;
    }
    EXPECT_TRUE(saved);
}

TEST_F(VokorgPty, SyncStateSavesBeforeEveryAnswer) {
    syncState = true;
    start(false);
    slave.setBitRate(B115200);
    std::string card = "A" + std::string(CardLines - 1, '\n');
    EXPECT_EQ(slave.exchange("RUD\rV0000\rPMOSSTREE\r", 3), Ack + Ack + Ack);
    // Unlike in the batch test above, the file is read straight after each ACK: with syncState the
    // answer itself is the promise that the card is stored.
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(slave.exchange(buildFrame(n, card, StatusMore), 1), Ack);
        EXPECT_NE(readAll(dir / "cards.txt").find("0000" + std::to_string(n) + "\t"),
                  std::string::npos);
    }
}

TEST_F(VokorgPty, ThrottledLineCarriesWholeAnswers) {
    start(true);
    slave.setBitRate(B115200);
    EXPECT_EQ(slave.exchange("\x05", 1), Ack);
    // 12 bytes: the ACK, the ten characters of FREE131072 and the CR.
    std::string reply = slave.exchange("DFV\r", 12);
    EXPECT_EQ(reply, Ack + "FREE131072\r");
}

namespace {

// A pid of -1 means that nothing was started. The caller closes stdoutFd and collects the child
// with exitStatus().
struct Spawned {
    pid_t pid = -1;
    int stdoutFd = -1;
};

Spawned spawnVokorg(const std::vector<std::string>& args) {
    Spawned child;
    const char* binary = std::getenv("VOKORG_BINARY");
    int pipeFds[2];
    if (!binary || ::pipe(pipeFds) != 0)
        return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in this order: the pipe's write end becomes its stdout, then
    // the read end, which it has no use for, is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> all{binary};
    all.insert(all.end(), args.begin(), args.end());
    // argv holds pointers into the strings of `all`, so that vector must not change from here
    // until the spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&child.pid, binary, &actions, nullptr, argv.data(), environ) != 0)
        child.pid = -1;
    // The parent gives up its write end as well; while it held one, firstLine() would never see
    // the end of the pipe when the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    child.stdoutFd = pipeFds[0];
    return child;
}

// Reads the child's stdout until a newline or the wait runs out.
std::string firstLine(int fd, int waitMs) {
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // poll waits in slices of 100 ms so that the deadline is checked regularly. Reading one byte
    // at a time leaves everything behind the newline in the pipe. If the child exits first, the
    // text so far is returned.
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, 100) <= 0)
            continue;
        char c;
        if (::read(fd, &c, 1) != 1)
            break;
        text += c;
    }
    return text;
}

// The child's exit status, or -1 when it is still running after the wait.
int exitStatus(pid_t pid, int waitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        // Death by a signal gives 128 plus its number, such as 143 for SIGTERM, so it cannot pass
        // for the 0 or 2 that the tests expect. A child that outlives the wait is killed and
        // collected, so none is left behind.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

} // namespace

TEST(VokorgBinary, PrintsThePtyAndEndsAfterEot) {
    if (!std::getenv("VOKORG_BINARY"))
        GTEST_SKIP() << "VOKORG_BINARY not set (run through ctest)";
    std::filesystem::path dir = makeTempDir();
    std::filesystem::path pathFile = dir / "pty.txt";
    Spawned child = spawnVokorg({"--state", (dir / "state").string(), "--path-file",
                                 pathFile.string(), "--baud", "9600", "--exit-after-eot"});
    ASSERT_GT(child.pid, 0);
    std::string line = firstLine(child.stdoutFd, 5000);
    ASSERT_EQ(line.rfind("PTY /dev/pts/", 0), 0u) << line;
    // Drops "PTY " in front and the newline at the end: for "PTY /dev/pts/7\n", 15 characters, it
    // takes 10 from position 4.
    std::string path = line.substr(4, line.size() - 5);
    EXPECT_EQ(readAll(pathFile), path + "\n");

    {
        SlaveEnd slave;
        ASSERT_TRUE(slave.open(path));
        slave.setBitRate(B9600);
        EXPECT_EQ(slave.exchange("\x05", 1), Ack);
        EXPECT_EQ(slave.exchange("\x04", 1), Ack);
        // Checked while the slave is still open, so it is the EOT that ends the program and not
        // the PC's end going away.
        EXPECT_EQ(exitStatus(child.pid, 5000), 0);
    }
    ::close(child.stdoutFd);
    std::string log = readAll(dir / "state" / "log.txt");
    EXPECT_EQ(log.rfind("START pty " + path + " own=9600 free=131072\n", 0), 0u) << log;
    EXPECT_NE(log.find("RX EOT -> ACK\n"), std::string::npos) << log;
    EXPECT_NE(readAll(dir / "state" / "organiser.txt").find("memory=131072"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(VokorgBinary, FaultSwitchesFromTheCommandLine) {
    if (!std::getenv("VOKORG_BINARY"))
        GTEST_SKIP() << "VOKORG_BINARY not set (run through ctest)";
    std::filesystem::path dir = makeTempDir();
    // The rule for RUD hits only its first use and sends byte 41, an "A", in place of the ACK. The
    // first reply loses its closing CR, so 11 bytes come instead of 12. RUD, DFV, SED and the
    // password make four lines, after which the second RUD meets a closed line.
    Spawned child =
        spawnVokorg({"--state", (dir / "state").string(), "--answer", "cmd:RUD=41",
                     "--corrupt-reply", "1:cut", "--refuse-passwords", "--close-after", "4"});
    ASSERT_GT(child.pid, 0);
    std::string line = firstLine(child.stdoutFd, 5000);
    ASSERT_EQ(line.rfind("PTY /dev/pts/", 0), 0u) << line;
    {
        SlaveEnd slave;
        ASSERT_TRUE(slave.open(line.substr(4, line.size() - 5)));
        slave.setBitRate(B115200);
        EXPECT_EQ(slave.exchange("RUD\r", 1), "A");
        EXPECT_EQ(slave.exchange("DFV\r", 11, 500), Ack + "FREE131072");
        EXPECT_EQ(slave.exchange("SED\r", 1), Ack);
        EXPECT_EQ(slave.exchange("PKNOT\r", 1), Nak);
        EXPECT_EQ(slave.exchange("RUD\r", 1, 300), "");
        EXPECT_TRUE(slave.hungUp(2000));
        EXPECT_EQ(exitStatus(child.pid, 5000), 0);
    }
    ::close(child.stdoutFd);
    std::string log = readAll(dir / "state" / "log.txt");
    EXPECT_NE(log.find("INFO line closed (after 4 lines)"), std::string::npos) << log;
    std::filesystem::remove_all(dir);
}

TEST(VokorgBinary, RefusesBadInput) {
    if (!std::getenv("VOKORG_BINARY"))
        GTEST_SKIP() << "VOKORG_BINARY not set (run through ctest)";
    std::filesystem::path dir = makeTempDir();
    // The temporary stream is closed at the end of this statement, so the text is on file before a
    // child reads it.
    std::ofstream(dir / "organiser.txt") << "memory=lots\n";
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Wrong switches, bad values and unusable state files must all end with status 2 before any
    // serving starts; only --help ends with 0.
    const Case cases[] = {
        {{"--help"}, 0},
        {{"--bogus"}, 2},
        {{"--baud", "12345"}, 2},
        {{"--memory", "1000000"}, 2},
        {{"--nak"}, 2},
        {{"--silent=1"}, 2},
        {{"--answer", "frame=maybe"}, 2},
        {{"--corrupt-reply", "0"}, 2},
        {{"--corrupt", "2:x"}, 2},
        {{"--state", dir.string()}, 2},  // the malformed organiser.txt
        {{"--dial", "0033=connect"}, 2}, // connects, but to no remote organiser
        {{"--state", (dir / "local").string(), "--remote", "030=" + dir.string()}, 2}, // its files
    };
    for (const Case& c : cases) {
        Spawned child = spawnVokorg(c.args);
        ASSERT_GT(child.pid, 0);
        std::string out = firstLine(child.stdoutFd, 2000);
        // A case that was wrongly accepted would keep serving and come back as -1 after the wait.
        EXPECT_EQ(exitStatus(child.pid, 5000), c.status) << c.args[0];
        if (c.args[0] == "--help") {
            EXPECT_EQ(out.rfind("Usage: vokorg", 0), 0u) << out;
        }
        ::close(child.stdoutFd);
    }
    std::filesystem::remove_all(dir);
}

TEST(VokorgBinary, ModemAndRemoteOrganisersFromTheCommandLine) {
    if (!std::getenv("VOKORG_BINARY"))
        GTEST_SKIP() << "VOKORG_BINARY not set (run through ctest)";
    std::filesystem::path dir = makeTempDir();
    std::filesystem::create_directories(dir / "state");
    std::filesystem::create_directories(dir / "berlin");
    // The two local cards are to replace card 9 at the remote end. The directory "bonn" is
    // deliberately not made here: the program must create it, which is checked at the end.
    std::ofstream(dir / "state" / "cards.txt") << "00001\tONE\n00002\tTWO\n";
    std::ofstream(dir / "berlin" / "organiser.txt") << "card_password=BERLIN\n";
    std::ofstream(dir / "berlin" / "cards.txt") << "00009\tOLD\n";
    // Comma-separated dial results are used up call by call: 0301234 first refuses, then connects
    // after 150 ms. The verdict's plus sign asks for two answers, one after 200 ms and another 100
    // ms later.
    Spawned child = spawnVokorg(
        {"--state", (dir / "state").string(), "--sync-state", "--remote",
         "0301234=" + (dir / "berlin").string(), "--dial", "0301234=nak,connect:150", "--verdict",
         "0301234=ack:200+ack:100", "--remote", "0049=" + (dir / "bonn").string(), "--stray",
         "0049=nak:50", "--dial", "0039=silent", "--dial", "0033=nak:0", "--relay", "0301234=100"});
    ASSERT_GT(child.pid, 0);
    std::string line = firstLine(child.stdoutFd, 5000);
    ASSERT_EQ(line.rfind("PTY /dev/pts/", 0), 0u) << line;
    {
        SlaveEnd slave;
        ASSERT_TRUE(slave.open(line.substr(4, line.size() - 5)));
        slave.setBitRate(B115200);
        const std::string Esc(1, '\x1B');
        EXPECT_EQ(slave.exchange("DRI\r", 1), Ack);
        EXPECT_EQ(slave.exchange("0301234\r", 1), Nak); // the first dial is refused
        EXPECT_EQ(slave.exchange("DRI\r", 1), Ack);
        // The same number with a leading T and a blank: both are ignored when it is looked up.
        EXPECT_EQ(slave.exchange("T030 1234\r", 1), Ack); // the re-dial connects
        EXPECT_EQ(slave.exchange("SRM\r", 1), Ack);
        // The wait of 50 ms is shorter than the relay delay of 100 ms, so nothing may come yet;
        // the empty exchange after it picks up the late ACK.
        EXPECT_EQ(slave.exchange("HELLO BERLIN\r", 1, 50), ""); // relayed: 100 ms late
        EXPECT_EQ(slave.exchange("", 1), Ack);
        EXPECT_EQ(slave.exchange("SUD\r", 1), Ack);
        EXPECT_EQ(slave.exchange("", 1), Ack); // the verdict, unsolicited
        OrganiserState berlin;
        std::string error;
        // Read while the program is still running: by the time the verdict arrives, the remote
        // organiser's new cards must already be on disk.
        ASSERT_TRUE(loadState((dir / "berlin").string(), berlin, error)) << error;
        EXPECT_EQ(berlin.cards, (CardMap{{1, "ONE"}, {2, "TWO"}}));
        EXPECT_EQ(slave.exchange("", 1), Ack); // and once more
        for (const char* text : {"SVR\r", "0000\r", "CAR\r", "BERLIN  \r"})
            EXPECT_EQ(slave.exchange(text, 1), Ack) << text;
        EXPECT_EQ(slave.exchange(Esc, 0, 100), "");

        EXPECT_EQ(slave.exchange("DRI\r", 1), Ack);
        EXPECT_EQ(slave.exchange("0039\r", 1, 300), ""); // nobody answers
        // ESC draws no answer of its own, so sending it together with DRI gives a single ACK.
        // After a refused call, as with 0033 below, the next DRI needs no ESC.
        EXPECT_EQ(slave.exchange(Esc + "DRI\r", 1), Ack);
        EXPECT_EQ(slave.exchange("0049\r", 2), Ack + Nak); // connected, then a stray NAK
        EXPECT_EQ(slave.exchange(Esc + "DRI\r", 1), Ack);
        EXPECT_EQ(slave.exchange("0033\r", 1), Nak);
        EXPECT_EQ(slave.exchange("DRI\r", 1), Ack);
        EXPECT_EQ(slave.exchange("12345\r", 1), Nak); // no such number
    }
    ::kill(child.pid, SIGTERM);
    // Status 0 rather than 143 shows that the program handles SIGTERM and ends in order.
    EXPECT_EQ(exitStatus(child.pid, 5000), 0);
    ::close(child.stdoutFd);
    OrganiserState berlin;
    std::string error;
    ASSERT_TRUE(loadState((dir / "berlin").string(), berlin, error)) << error;
    EXPECT_EQ(berlin.messages, std::vector<std::string>{"HELLO BERLIN"});
    EXPECT_EQ(berlin.version, "0000");
    EXPECT_EQ(berlin.cardPassword, "BERLIN");
    EXPECT_TRUE(std::filesystem::exists(dir / "bonn" / "organiser.txt"));
    std::string log = readAll(dir / "state" / "log.txt");
    for (const char* expected :
         {"TX NAK (0301234 refused the call)", "TX ACK (verdict: 0301234 holds 2 cards)",
          "TX ACK (verdict again, from 0301234)",
          "RX REMOTEPASSWORD len=8 -> ACK (0301234 logged in)", "TX NAK (stray, from 0049)",
          "RX DIAL \"12345\" -> NAK (no such number)"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
    // The password was sent padded as "BERLIN  ", so the search includes a blank; the message
    // HELLO BERLIN ends without one and does not match by itself.
    EXPECT_EQ(log.find("BERLIN "), std::string::npos); // no password in the log
    std::filesystem::remove_all(dir);
}
