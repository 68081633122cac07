// What the harnesses share: process-wide state back to its start on the
// test platform, message texts the loader and the link can format, and the
// store's zero rule.
#pragma once

#include "core/exit.h"
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/timer.h"
#include "files/file_state.h"
#include "link/serial_port.h"
#include "platform/test_platform.h"
#include "store/record_store.h"
#include "tests/support/state_reset.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/screen.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vok::fuzz {

// Between two inputs: every piece of state afresh except what the harness
// set up once, the message texts, the record store's memory and the tick.
inline void resetProgramState() {
    const bool tickInstalled = timer().installed;
    // Moved, not copied: a copy of a large store costs a run more than the
    // reader it feeds.
    MessageCatalog messages = std::move(catalog());
    RecordStore store = std::move(recordStore());
    test::resetProcessState();
    catalog() = std::move(messages);
    recordStore() = std::move(store);
    if (tickInstalled)
        installTimerHandler();
}

// The harness's own set-up, once in the process, on the program's state
// afresh.
template <class SetUp> void startOnce(SetUp setUp) {
    static bool started = false;
    if (!started) {
        resetProgramState();
        setUp();
        started = true;
    }
}

// Every message "M<n>", the letter lists the toolkit reads, and formats
// with the placeholders the readers fill in.
inline void loadMessages(const std::map<int, std::string>& overrides = {}) {
    std::vector<std::string> texts;
    for (int n = 0; n < MessageTableSize; ++n)
        texts.push_back("M" + std::to_string(n));
    texts[0] = "OBDLFTSRAUPWEXYCINZVQK";
    texts[3] = "YN";
    texts[51] = "Not enough memory for %s";
    texts[337] = "NVDTF";
    texts[354] = "RBPLFSHQ";
    for (const auto& [n, t] : overrides)
        texts[static_cast<std::size_t>(n)] = t;
    catalog().loadLines(texts);
}

// Drive C: in memory where the host has a memory file system: a disk's
// file system writes a truncated file back at its close, which would
// take most of a run.
inline void mapDriveInMemory(TestPlatform& tp) {
    static std::string root;
    char pattern[] = "/dev/shm/vokpc-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return;
    root = pattern;
    std::filesystem::create_directories(root + "/PROG");
    tp.files.mapDrive('C', root);
    tp.files.setCurrentDirectory("C:\\");
    std::atexit([] { std::filesystem::remove_all(root); });
}

// A platform whose key script never runs dry: every wait gets a Space.
inline TestPlatform& platformWithKeys() {
    static TestPlatform tp;
    static bool mapped = false;
    if (!mapped) {
        mapDriveInMemory(tp);
        mapped = true;
    }
    tp.onKeysExhausted = [](TestPlatform& p) { p.pushKey(KeySpace); };
    setPlatform(&tp);
    return tp;
}

// Compared in blocks: a byte-by-byte loop would cost a run one coverage
// hook a byte of the store.
inline bool allZero(const std::uint8_t* bytes, std::size_t length) {
    static const std::uint8_t zeros[4096] = {};
    while (length > 0) {
        const std::size_t n = std::min(length, sizeof zeros);
        if (std::memcmp(bytes, zeros, n) != 0)
            return false;
        bytes += n;
        length -= n;
    }
    return true;
}

// The zero rule of the store: behind the end marker of the list every byte
// is zero while the deleted-card stack is empty.
inline bool zeroBehindEndMarker() {
    if (recordStore().stackTop != PlaceNone)
        return true;
    const std::uint32_t end = bytesInUse();
    return end >= areaSize() || allZero(area() + end, areaSize() - end);
}

inline void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace vok::fuzz
