// Printing 2000 cards to a file in each of the four layouts, the way the
// print dialog writes them (a key poll per card, a write per line).
#include "core/message_catalog.h"
#include "core/process.h"
#include "core/timer.h"
#include "platform/test_platform.h"
#include "print/print_job.h"
#include "store/record_access.h"
#include "store/record_store.h"

#include <benchmark/benchmark.h>

#include <string>

namespace vok {
namespace {

constexpr int Cards = 2000;

// The constructor sets the platform first, then the timer handler and the store, and only then
// inserts the cards.
struct Bench {
    TestPlatform tp;
    Bench() {
        setPlatform(&tp);
        installTimerHandler();
        initStore(DefaultStoreSize);
        tp.files.makeDirectory("C:\\PROG");
        ProcessState& p = process();
        p.programDrive = "C:";
        p.programDir = "\\PROG\\";
        // i / 2 gives cards 0 and 1 the name SURNAME0, and cards 1998 and 1999 SURNAME999: 1000
        // names, two cards each.
        for (int i = 0; i < Cards; ++i) {
            // Every other card repeats its neighbour's name, so the table's
            // ditto marks are part of the work.
            std::string n = std::to_string(i / 2);
            std::string text = "SURNAME" + n + ", FIRST\n" + "12 HIGH STREET#FAX\nTOWN " + n +
                               "\nCOUNTY\nAB1 2CD\n0123 456 " + n + "\nHOME\n0999 " + n +
                               "\nWORK\n\n";
            insertSorted(text.c_str(), allocateNumber(), 0, 0);
        }
    }
};

// Built on first use and then shared by all four layouts, so filling the store happens once and
// outside the timed loops.
Bench& bench() {
    static Bench b;
    return b;
}

// Job and output are new in each pass, so no state carries over from one printing to the next.
void printLayout(benchmark::State& state, PrintLayout layout) {
    Bench& b = bench();
    std::size_t bytes = 0;
    for (auto _ : state) {
        PrintJob job;
        job.layout = layout;
        job.output = OutputFile;
        // The table's column widths are worked out inside the loop, so their cost counts towards
        // the table's time.
        if (layout == LayoutTable)
            computeTableWidths(job);
        PrintOutput out;
        out.kind = OutputFile;
        out.file = b.tp.openFile("C:\\PROG\\OUT.TXT", OpenMode::Write);
        // finish() runs only if printCards returned 0; either failure marks the run as an error.
        if (printCards(job, out) != 0 || !out.finish(job))
            state.SkipWithError("printing failed");
        bytes = static_cast<std::size_t>(b.tp.fileLength("C:\\PROG\\OUT.TXT"));
    }
    state.SetItemsProcessed(state.iterations() * Cards);
    // Takes the size of the last file for every pass, which holds because the cards and the layout
    // don't change between passes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_PrintLabels(benchmark::State& s) {
    printLayout(s, LayoutLabels);
}
void BM_PrintList(benchmark::State& s) {
    printLayout(s, LayoutList);
}
void BM_PrintFullCards(benchmark::State& s) {
    printLayout(s, LayoutFullCards);
}
void BM_PrintTable(benchmark::State& s) {
    printLayout(s, LayoutTable);
}

BENCHMARK(BM_PrintLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintFullCards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintTable)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vok
