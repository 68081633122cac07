// The scrambled form of message files: the text part of each message line is
// reversed and every byte not equal to the mask is XOR-ed with it. The reader
// (the catalog) and the writer (vokmsg) share this one definition.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace vok {

// Every printable ASCII byte XOR this mask lands at 80h or above, so a
// scrambled English text never produces a quote or a line end by accident.
constexpr std::uint8_t MessageScrambleMask = 0xA5;

// Turns a clear text part into its scrambled form.
inline void scrambleText(std::string& text) {
    std::reverse(text.begin(), text.end());
    for (char& c : text) {
        auto b = static_cast<std::uint8_t>(c);
        if (b != MessageScrambleMask)
            c = static_cast<char>(b ^ MessageScrambleMask);
    }
}

// Undoes scrambleText on the bytes [begin, end).
inline void descrambleText(char* begin, char* end) {
    for (char* p = begin; p != end; ++p) {
        auto b = static_cast<std::uint8_t>(*p);
        if (b != MessageScrambleMask)
            *p = static_cast<char>(b ^ MessageScrambleMask);
    }
    std::reverse(begin, end);
}

} // namespace vok
