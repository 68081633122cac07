// Screen toolkit speed: a full redraw of the standard screen with a page of
// list lines, and the way from a key word to a rendered echo through the key
// reader, both on the test platform.
#include "core/message_catalog.h"
#include "core/timer.h"
#include "platform/test_platform.h"
#include "store/list_line.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace vok;

constexpr int PageLines = 16;

void setUp(TestPlatform& tp) {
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
        std::string text = "CARD NUMBER " + std::to_string(1000 + i) +
                           "\nLINE 2\n\n\n\n0123 456789\nHOME\n\n\n\n";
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
        tp.pushKey(0x7400, ShiftCtrl);  // Ctrl+Right: through the fold table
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

} // namespace
