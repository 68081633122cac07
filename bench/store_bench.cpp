// Costs of the record store's hot paths: sorted insertion into a file-sized
// list, lookups by position with and without the index, and number
// allocation when nearly every number is taken.
#include "store/record_access.h"
#include "store/record_store.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

using namespace vok;

std::string cardText(int i) {
    // Names spread over the alphabet, with the address and telephone fields
    // of a typical card.
    std::string name;
    for (int k = i * 7919 % 9973, n = 0; n < 6; ++n, k /= 3)
        name += static_cast<char>('A' + k % 26);
    return name + " " + std::to_string(i) +
           "\n12 HIGH STREET\nANYTOWN\n\n\n01 23 45 67\nHOME\n\n\n\n";
}

void fillStore(int cards) {
    initStore(DefaultStoreSize);
    for (int i = 0; i < cards; ++i)
        insertSorted(cardText(i).c_str(), static_cast<std::int16_t>(i + 1), 0, 0);
}

void BM_InsertSortedInto2000Cards(benchmark::State& state) {
    fillStore(2000);
    int i = 0;
    for (auto _ : state) {
        std::string text = cardText(5000 + i++ % 1000);
        int position = insertSorted(text.c_str(), 1, 0, 0);
        benchmark::DoNotOptimize(position);
        state.PauseTiming();
        deleteAt(position);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertSortedInto2000Cards);

void BM_RecordAtIndexed(benchmark::State& state) {
    fillStore(2000);
    rebuildIndex();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, 1999);
    for (auto _ : state)
        benchmark::DoNotOptimize(recordAt(pick(rng)));
}
BENCHMARK(BM_RecordAtIndexed);

void BM_RecordAtWalking(benchmark::State& state) {
    fillStore(2000);
    setWalkingMode();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, 1999);
    for (auto _ : state)
        benchmark::DoNotOptimize(recordAt(pick(rng)));
}
BENCHMARK(BM_RecordAtWalking);

// Every number taken but one; the cursor decides whether the first sweep
// finds it or the search wraps.
void BM_AllocateNumberNearlyFull(benchmark::State& state) {
    initStore(DefaultStoreSize);
    const int freeNumber = static_cast<int>(state.range(0));
    const auto cursor = static_cast<std::int16_t>(state.range(1));
    RecordStore& s = recordStore();
    s.numberBitmap.fill(0xFF);
    auto release = [&] {
        s.numberBitmap[freeNumber / 8] &= static_cast<std::uint8_t>(~(0x80 >> (freeNumber % 8)));
        s.numberCursor = cursor;
    };
    release();
    for (auto _ : state) {
        benchmark::DoNotOptimize(allocateNumber());
        release();
    }
}
BENCHMARK(BM_AllocateNumberNearlyFull)
    ->Args({8000, 10}) // found by the first sweep near the end
    ->Args({5, 8100})  // found only after wrapping
    ->Args({0, 10});   // nothing free: both sweeps fail

} // namespace
