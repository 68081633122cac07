// The card views on 2000 cards: opening the browser, moving by pages, a
// search over the whole store and the incremental search as typed keys.
#include "core/message_catalog.h"
#include "core/process.h"
#include "core/timer.h"
#include "core/wiring.h"
#include "platform/test_platform.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "views/card_search.h"
#include "views/index_browser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int Cards = 2000;
constexpr std::uint16_t WordEsc = 0x011B, WordPgDn = 0x5100, WordPgUp = 0x4900;

vok::TestPlatform& bench() {
    static vok::TestPlatform* tp = [] {
        auto* p = new vok::TestPlatform;
        vok::setPlatform(p);
        std::vector<std::string> texts;
        for (int n = 0; n < vok::MessageTableSize; ++n)
            texts.push_back("M" + std::to_string(n));
        texts[0] = "OBDLFTSRAUPWEXYCINZVQK";
        texts[3] = "YN";
        texts[129] = " [Up] [Down] [Ins] [Del] [Tabs] [Open]";
        texts[132] = " <%s>";
        vok::catalog().loadLines(texts);
        vok::installTimerHandler();
        vok::initStore(vok::DefaultStoreSize);
        vok::wireSubsystems();
        vok::setWalkingMode();
        for (int i = 0; i < Cards; ++i) {
            char text[96];
            std::snprintf(text, sizeof text, "CARD%04d\nSTREET %d\n\n\n\n0171 %06d\nHOME\n\n\n\n",
                          i, i, i);
            vok::appendRecord(text, vok::allocateNumber(), 0);
        }
        vok::endWalkingMode();
        return p;
    }();
    return *tp;
}

void BM_OpenBrowser(benchmark::State& state) {
    vok::TestPlatform& tp = bench();
    for (auto _ : state) {
        tp.pushKey(WordEsc);
        benchmark::DoNotOptimize(vok::runIndexBrowser());
    }
}
BENCHMARK(BM_OpenBrowser);

// Page moves inside one browser run; the time per item is one page drawn.
void BM_PageMoves(benchmark::State& state) {
    vok::TestPlatform& tp = bench();
    const int moves = 200;
    for (auto _ : state) {
        for (int i = 0; i < moves; ++i)
            tp.pushKey(i < moves / 2 ? WordPgDn : WordPgUp);
        tp.pushKey(WordEsc);
        benchmark::DoNotOptimize(vok::runIndexBrowser());
    }
    state.SetItemsProcessed(state.iterations() * moves);
}
BENCHMARK(BM_PageMoves);

// The whole store searched from the first card, in the store's indexed and
// walking modes: for a prefix only the last card matches, and for one that
// no card matches (the search wraps round to where it began).
void BM_SearchWholeStore(benchmark::State& state) {
    bench();
    vok::keyboard().keyShift = vok::keyboard().keyModified = 0;
    if (state.range(0) != 0)
        vok::setWalkingMode();
    const char* text = state.range(1) != 0 ? "CARD1999" : "NOSUCHCARD";
    const int expected = state.range(1) != 0 ? Cards - 1 : -1;
    for (auto _ : state) {
        if (vok::searchCards(text, 0, 1) != expected)
            state.SkipWithError("wrong card found");
    }
    state.SetItemsProcessed(state.iterations() * Cards);
    vok::endWalkingMode();
}
BENCHMARK(BM_SearchWholeStore)
    ->ArgNames({"walking", "last_matches"})
    ->ArgsProduct({{0, 1}, {1, 0}});

// The search typed into the browser: each key is one step and a redraw.
void BM_TypedSearch(benchmark::State& state) {
    vok::TestPlatform& tp = bench();
    const std::string typed = "card1999";
    for (auto _ : state) {
        for (char c : typed)
            tp.pushKey(vok::biosWordForChar(c));
        tp.pushKey(WordEsc);
        tp.pushKey(WordEsc);
        benchmark::DoNotOptimize(vok::runIndexBrowser());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(typed.size()));
}
BENCHMARK(BM_TypedSearch);

} // namespace
