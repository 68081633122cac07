// Loading the message catalog and looking texts up.
#include "core/message_catalog.h"
#include "core/message_scramble.h"
#include "platform/test_platform.h"

#include <benchmark/benchmark.h>

namespace {

// Puts a "; group" line before every block of 20 messages (n = 0, 20, ... 380), so 388 messages
// come with 20 group lines. With scrambled set, only the text between the quotes is scrambled;
// quotes, group lines and line ends stay plain.
std::string sampleFile(bool scrambled) {
    std::string file;
    for (int n = 0; n < 388; ++n) {
        if (n % 20 == 0)
            file += "; group\r\n";
        std::string text = "Message number " + std::to_string(n) + " with [F1] and ^Ctext\\0376.";
        if (scrambled)
            vok::scrambleText(text);
        file += "\"" + text + "\"\r\n";
    }
    return file;
}

void loadCatalog(benchmark::State& state) {
    bool scrambled = state.range(0) != 0;
    vok::TestPlatform tp;
    vok::setPlatform(&tp);
    tp.writeHostFile("C:\\PROG\\MSGS.UK", sampleFile(scrambled));
    vok::MessageCatalog catalog;
    for (auto _ : state) {
        catalog.load("C:\\PROG\\MSGS.UK", scrambled);
        // 387 is the last number sampleFile writes, so the lookup needs the whole file loaded.
        benchmark::DoNotOptimize(catalog.text(387));
    }
    // tp is local to this function, so the global pointer must be cleared before it goes.
    vok::setPlatform(nullptr);
}
BENCHMARK(loadCatalog)->Arg(0)->Arg(1);

void messageLookup(benchmark::State& state) {
    vok::MessageCatalog catalog;
    std::vector<std::string> texts(388, "text");
    catalog.loadLines(texts);
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(catalog.text(n));
        n = (n + 1) % 388;
    }
}
BENCHMARK(messageLookup);

} // namespace
