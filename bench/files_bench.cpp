// Card files at full size: opening a 2047-card text file and its snapshot,
// saving, merging a file into the full store that holds it already, importing an organiser CSV of
// 2000 lines, and the converter on that CSV. A raw read of the snapshot file is the yardstick for
// the snapshot open. The Host cases do the open, the snapshot open and the save (backup, sync) on
// the Linux platform against a real directory, beside a plain read of the same file.
#include "core/options.h"
#include "core/process.h"
#include "core/timer.h"
#include "files/card_files.h"
#include "files/file_state.h"
#include "platform/linux_platform.h"
#include "platform/test_platform.h"
#include "store/record_access.h"
#include "store/record_store.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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
    setPlatform(&b.tp);
    return b;
}

// The same files in a real directory, mapped as drive D: of the Linux
// platform.
struct HostBench {
    std::string dir;
    std::unique_ptr<LinuxPlatform> host;
    HostBench() {
        bench();
        char pattern[] = "/tmp/vokpc-files-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        std::filesystem::create_directory(dir + "/DATA");
        std::ofstream(dir + "/DATA/FULL.VOK", std::ios::binary)
            << cardFileText(FullStoreCards, "NAME");
        ::setenv("VOKPC_DRIVES", ("D=" + dir).c_str(), 1);
        host = std::make_unique<LinuxPlatform>();
    }
    ~HostBench() { std::filesystem::remove_all(dir); }
    std::string hostFile(const std::string& name) const { return dir + "/DATA/" + name; }
    int open(const std::string& name) {
        Bench& b = bench();
        setPlatform(host.get());
        b.reset();
        ProcessState& ps = process();
        ps.browseDrive = ps.currentFileDrive = "D:";
        setOptionValue(Option::File, name);
        recordStore().changeCount = 0;
        recordStore().flaggedCount = 0;
        return loadCardFile(SourceStart, false);
    }
};

HostBench& hostBench() {
    static HostBench b;
    setPlatform(b.host.get());
    return b;
}

void HostOpenCardFileText(benchmark::State& state) {
    HostBench& b = hostBench();
    std::filesystem::remove(b.hostFile("FULL.BIN"));
    for (auto _ : state) {
        if (b.open("FULL.VOK") != LoadDone || recordStore().count != FullStoreCards)
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(
        state.iterations() *
        static_cast<std::int64_t>(std::filesystem::file_size(b.hostFile("FULL.VOK"))));
}
BENCHMARK(HostOpenCardFileText)->Unit(benchmark::kMillisecond);

void HostOpenFromSnapshot(benchmark::State& state) {
    HostBench& b = hostBench();
    b.open("FULL.VOK");
    if (!writeSnapshot("D:\\DATA\\FULL.BIN"))
        state.SkipWithError("no snapshot");
    for (auto _ : state) {
        if (b.open("FULL.VOK") != LoadDone || recordStore().count != FullStoreCards)
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(
        state.iterations() *
        static_cast<std::int64_t>(std::filesystem::file_size(b.hostFile("FULL.BIN"))));
    std::filesystem::remove(b.hostFile("FULL.BIN"));
}
BENCHMARK(HostOpenFromSnapshot)->Unit(benchmark::kMillisecond);

// The yardstick of both opens: the text file read whole by the C library.
void HostPlainReadOfCardFile(benchmark::State& state) {
    HostBench& b = hostBench();
    std::string path = b.hostFile("FULL.VOK");
    std::string buffer(std::filesystem::file_size(path), '\0');
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
}
BENCHMARK(HostPlainReadOfCardFile)->Unit(benchmark::kMillisecond);

// A save as the user makes it: the old file kept as the backup, the new
// text and its snapshot written and synced to the disk.
void HostSaveWithBackupAndSync(benchmark::State& state) {
    HostBench& b = hostBench();
    b.open("FULL.VOK");
    process().currentFileName = "SAVED.VOK";
    // Nobody reads the result here: the pause for it would be timed too.
    process().unattended = true;
    for (auto _ : state)
        saveCardFile(true);
    process().unattended = false;
    if (!std::filesystem::exists(b.hostFile("SAVED.VOK")))
        state.SkipWithError("nothing saved");
}
BENCHMARK(HostSaveWithBackupAndSync)->Unit(benchmark::kMillisecond);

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
