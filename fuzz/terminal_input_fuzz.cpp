// Terminal input: any byte stream, fed in pieces, never sticks.
#include "platform/linux_keys.h"

#include <cstdint>
#include <string_view>

// Decodes the whole input directly, then feeds the same bytes to a keyboard buffer in timed
// pieces, where the run only has to finish.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    vok::TerminalEvent event;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        std::size_t consumed = 0;
        auto result = vok::decodeTerminalInput(bytes.substr(offset), true, event, consumed);
        // Zero consumed would repeat this offset forever; a count past the end would end the loop
        // unnoticed.
        if (consumed == 0 || offset + consumed > bytes.size())
            __builtin_trap(); // a settled decoder must always make progress
        (void)result;
        offset += consumed;
    }
    vok::KeyboardBuffer buffer;
    std::int64_t now = 0;
    // 20 bytes go in as 7, 7 and 6 at times 0, 30 and 60; settle then gets 1090.
    for (std::size_t i = 0; i < bytes.size(); i += 7) {
        buffer.feed(bytes.substr(i, 7), now);
        now += 30;
        while (buffer.keyWaiting())
            buffer.takeKey();
    }
    buffer.settle(now + 1000);
    while (buffer.keyWaiting())
        buffer.takeKey();
    return 0;
}
