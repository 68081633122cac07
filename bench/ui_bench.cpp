// Screen toolkit speed: a full redraw of the standard screen with a page of
// list lines, and the way from a key word to a rendered echo through the key
// reader, both on the test platform; and a typed key through the Linux
// platform's key reader and the real renderer into a pty until the
// terminal has the screen's bytes.
#include "core/message_catalog.h"
#include "core/timer.h"
#include "platform/linux_platform.h"
#include "platform/test_platform.h"
#include "store/list_line.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace vok;

constexpr int PageLines = 16;

void setUp(Platform& tp) {
    setPlatform(&tp);
    std::vector<std::string> texts(MessageTableSize, "Message text [F1] with ^Gmark-up|");
    texts[MsgHotKeyLetters] = "OBDLFTSRAUPWEXYCINZVQK";
    texts[MsgFileLine] = "File [%s]";
    texts[MsgRecordCount] = "%d cards";
    catalog().loadLines(texts);
    keyboard() = KeyboardState{};
    keyboard().startKeysTaken = true;
    screen() = ScreenState{};
    installTimerHandler();
    initStore(DefaultStoreSize);
    for (int i = 0; i < 200; ++i) {
        std::string text =
            "CARD NUMBER " + std::to_string(1000 + i) + "\nLINE 2\n\n\n\n0123 456789\nHOME\n\n\n\n";
        insertSorted(text.c_str(), allocateNumber(), static_cast<std::uint8_t>(i % 3 == 0), 0);
    }
}

void StandardScreenWithListPage(benchmark::State& state) {
    TestPlatform tp;
    setUp(tp);
    int top = 0;
    for (auto _ : state) {
        openScreen(11);
        showFileLine();
        showScreenTitle("Cards", 1);
        for (int i = 0; i < PageLines; ++i) {
            setAttribute(i == 3 ? 0x0E : AttrHighlight);
            drawListLine(top + i, i + 1);
        }
        showTitleWithZones(" [Up] [Down] [Ins] [Del] [Tab] [Enter]", 20, 0, 3,
                           {KeyUp, KeyDown, KeyIns, KeyDel, 0x3A20, KeyConfirm});
        tp.render();
        top = (top + 1) % 150;
        benchmark::DoNotOptimize(tp.videoMemory()[0]);
    }
    setPlatform(nullptr);
}
BENCHMARK(StandardScreenWithListPage);

void KeyToRender(benchmark::State& state) {
    TestPlatform tp;
    setUp(tp);
    openScreen(0);
    gotoXY(1, 1);
    for (auto _ : state) {
        tp.pushKey(0x7400, ShiftCtrl); // Ctrl+Right: through the fold table
        tp.pushKey(0x1E61);
        KeyCode folded = readKey();
        KeyCode k = readKey();
        writeChar(static_cast<std::uint8_t>(k & 0xFF));
        if (whereX() > 70)
            gotoXY(1, 1);
        tp.render();
        benchmark::DoNotOptimize(folded);
    }
    setPlatform(nullptr);
}
BENCHMARK(KeyToRender);

// Everything the terminal sent back, read until it stays quiet; the screen
// is written before render returns, so what is there is all of it.
std::size_t drain(int master) {
    char buffer[65536];
    std::size_t total = 0;
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0) {
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

void KeyThroughPtyToScreen(benchmark::State& state) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        state.SkipWithError("no pty");
        return;
    }
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    winsize size{25, 80, 0, 0};
    ::ioctl(slave, TIOCSWINSZ, &size);
    // The program's terminal is its standard input and output.
    int savedIn = ::dup(STDIN_FILENO), savedOut = ::dup(STDOUT_FILENO);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::setenv("TERM", "xterm", 1);
    std::size_t written = 0;
    {
        auto host = std::make_unique<LinuxPlatform>();
        setUp(*host);
        openScreen(0);
        gotoXY(1, 1);
        host->keyWaiting(); // starts the terminal
        host->render();
        drain(master);
        for (auto _ : state) {
            ::write(master, "a", 1);
            KeyCode k = readKey();
            writeChar(static_cast<std::uint8_t>(k & 0xFF));
            if (whereX() > 70)
                gotoXY(1, 1);
            host->render();
            written += drain(master);
        }
        setPlatform(nullptr);
    }
    ::dup2(savedIn, STDIN_FILENO);
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedIn);
    ::close(savedOut);
    ::close(slave);
    ::close(master);
    state.counters["screen_bytes_per_key"] =
        benchmark::Counter(static_cast<double>(written), benchmark::Counter::kAvgIterations);
}
BENCHMARK(KeyThroughPtyToScreen)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
