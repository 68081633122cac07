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

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vok::fuzz {

// Between two inputs: every piece of state afresh except what the harness
// set up once, the message texts, the record store's memory and the tick.
inline void resetProgramState() {
    const bool tickInstalled = timer().installed;
    MessageCatalog messages = catalog();
    RecordStore store = recordStore();
    test::resetProcessState();
    catalog() = std::move(messages);
    recordStore() = std::move(store);
    if (tickInstalled)
        installTimerHandler();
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

// A platform whose key script never runs dry: every wait gets a Space.
inline TestPlatform& platformWithKeys() {
    static TestPlatform tp;
    tp.onKeysExhausted = [](TestPlatform& p) { p.pushKey(KeySpace); };
    setPlatform(&tp);
    return tp;
}

// The zero rule of the store: behind the end marker of the list every byte
// is zero while the deleted-card stack is empty.
inline bool zeroBehindEndMarker() {
    if (recordStore().stackTop != PlaceNone)
        return true;
    const std::uint8_t* bytes = area();
    for (std::uint32_t p = bytesInUse(); p < areaSize(); ++p)
        if (bytes[p] != 0)
            return false;
    return true;
}

inline void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace vok::fuzz
