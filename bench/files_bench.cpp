// Card files at full size: opening a 2047-card text file and its snapshot,
// saving, merging a file into the full store that holds it already, importing an organiser CSV of
// 2000 lines, and the converter on that CSV. A raw read of the snapshot file is the yardstick for
// the snapshot open.
#include "core/options.h"
#include "core/process.h"
#include "core/timer.h"
#include "files/card_files.h"
#include "files/file_state.h"
#include "platform/test_platform.h"
#include "store/record_access.h"
#include "store/record_store.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace vok {
namespace {

constexpr int FullStoreCards = 2047;
constexpr int CsvLines = 2000;

std::string number5(int n) {
    std::string s = std::to_string(n);
    return std::string(5 - s.size(), '0') + s;
}

std::string cardFileText(int cards, const std::string& prefix) {
    std::string text;
    for (int i = 1; i <= cards; ++i)
        text += number5(i) + "\r\n" + prefix + " " + number5(i) +
                " SMITH|12 HIGH ST|TOWN|||0123 456|HOME|0987|WORK||\r\n";
    return text + number5(cards) + "\x1A";
}

std::string csvText(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) {
        text += "\"Person " + std::to_string(i) +
                "\",\"\",\"12 Some Street\",\"Town\",\"County\",\"AB1\",\"X\","
                "\"0123-456\",\"Home\",\"0999\",\"Work & Car\"";
        for (int f = 11; f < 22; ++f)
            text += ",\"\"";
        text += "\r\n";
    }
    return text;
}

struct Bench {
    TestPlatform tp;
    Bench() {
        setPlatform(&tp);
        initStore(DefaultStoreSize);
        installTimerHandler();
        tp.files.makeDirectory("C:\\DATA");
        tp.writeHostFile("C:\\DATA\\FULL.VOK", cardFileText(FullStoreCards, "NAME"));
        tp.writeHostFile("C:\\DATA\\BOOK.001", csvText(CsvLines));
        reset();
    }
    void reset() {
        ProcessState& ps = process();
        ps.browseDrive = ps.currentFileDrive = "C:";
        ps.browseDir = ps.currentFileDir = "\\DATA\\";
        fileState() = FileState{};
    }
    int open(const std::string& name, bool merge = false, FileKind kind = KindCardFile) {
        reset();
        fileState().fileKind = kind;
        setOptionValue(Option::File, name);
        recordStore().changeCount = 0;
        recordStore().flaggedCount = 0;
        return loadCardFile(SourceStart, merge);
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

void OpenCardFileText(benchmark::State& state) {
    Bench& b = bench();
    b.tp.files.remove("C:\\DATA\\FULL.BIN");
    for (auto _ : state) {
        if (b.open("FULL.VOK") != LoadDone || recordStore().count != FullStoreCards)
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * b.tp.files.length("C:\\DATA\\FULL.VOK"));
}
BENCHMARK(OpenCardFileText)->Unit(benchmark::kMillisecond);

void OpenFromSnapshot(benchmark::State& state) {
    Bench& b = bench();
    b.open("FULL.VOK");
    writeSnapshot("C:\\DATA\\FULL.BIN");
    for (auto _ : state) {
        if (b.open("FULL.VOK") != LoadDone || recordStore().count != FullStoreCards)
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * b.tp.files.length("C:\\DATA\\FULL.BIN"));
    b.tp.files.remove("C:\\DATA\\FULL.BIN");
}
BENCHMARK(OpenFromSnapshot)->Unit(benchmark::kMillisecond);

// One read of the snapshot file into memory: what the snapshot open is
// measured against.
void RawReadOfSnapshotFile(benchmark::State& state) {
    Bench& b = bench();
    b.open("FULL.VOK");
    writeSnapshot("C:\\DATA\\FULL.BIN");
    long length = b.tp.files.length("C:\\DATA\\FULL.BIN");
    std::string buffer(static_cast<std::size_t>(length), '\0');
    for (auto _ : state) {
        auto file = b.tp.openFile("C:\\DATA\\FULL.BIN", OpenMode::Read);
        benchmark::DoNotOptimize(file->read(buffer.data(), buffer.size()));
    }
    state.SetBytesProcessed(state.iterations() * length);
    b.tp.files.remove("C:\\DATA\\FULL.BIN");
}
BENCHMARK(RawReadOfSnapshotFile)->Unit(benchmark::kMillisecond);

void SaveFullStore(benchmark::State& state) {
    Bench& b = bench();
    b.tp.files.remove("C:\\DATA\\FULL.BIN");
    b.open("FULL.VOK");
    process().currentFileName = "SAVED.VOK";
    for (auto _ : state)
        saveCardFile(true);
}
BENCHMARK(SaveFullStore)->Unit(benchmark::kMillisecond);

void MergeIntoFullStore(benchmark::State& state) {
    Bench& b = bench();
    b.tp.files.remove("C:\\DATA\\FULL.BIN");
    for (auto _ : state) {
        state.PauseTiming();
        b.open("FULL.VOK");
        b.tp.pushKey(0x3920);
        state.ResumeTiming();
        // Every card of the file is already in the store: each is checked
        // against the whole store and skipped.
        b.open("FULL.VOK", true);
    }
}
BENCHMARK(MergeIntoFullStore)->Unit(benchmark::kMillisecond);

void ImportOrganiserCsv(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        if (b.open("BOOK.001", false, KindAnyAsCsv) != LoadDone || recordStore().count != CsvLines)
            state.SkipWithError("import failed");
    }
}
BENCHMARK(ImportOrganiserCsv)->Unit(benchmark::kMillisecond);

// The converter as a separate program, started once per iteration.
void ConverterOnCsv(benchmark::State& state) {
    Bench& b = bench();
    char self[4096] = {};
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
    dir = dir.substr(0, dir.rfind('/'));
    std::string conv = dir + "/../vokconv";
    std::string command =
        "cd '" + b.tp.root() + "/DATA' && '" + conv + "' BOOK.001 CONV x y >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("vokconv failed");
    }
}
BENCHMARK(ConverterOnCsv)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vok
