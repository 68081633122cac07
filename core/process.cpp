// Process-wide state and the small text helpers everyone shares.
#include "core/process.h"

#include "platform/platform.h"

#include <cctype>

namespace vok {

ProcessState& process() {
    static ProcessState instance;
    return instance;
}

std::string programFile(const std::string& name) {
    const ProcessState& ps = process();
    return ps.programDrive + ps.programDir + name;
}

std::uint8_t upcaseChar(std::uint8_t ch) {
    if (ch >= 0x80)
        return platform().upcaseHigh(ch);
    if (ch >= 'a' && ch <= 'z')
        return static_cast<std::uint8_t>(ch - 'a' + 'A');
    return ch;
}

std::string upcaseText(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(upcaseChar(static_cast<std::uint8_t>(c)));
    return out;
}

long decimalValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long value = 0;
    // Clamp instead of overflowing: "/buff:99999999999" must not wrap.
    constexpr long kLimit = 1L << 40;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        if (value < kLimit)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    return negative ? -value : value;
}

} // namespace vok
