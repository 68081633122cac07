// Keyboard modes, the window size request and the start-up questions.
#include "platform/linux_terminal_modes.h"

#include <iterator>

namespace vok {

namespace {

// Builds the escape sequences for the start-up questions, the window size and the keyboard modes,
// and sorts the terminal's answers out of the typed bytes. Nothing is read or written here: the
// caller sends the returned text and passes received bytes back, keeping the buffer and the
// ProbeAnswer between calls.
constexpr char KittyQuery[] = "\x1b[?u";
constexpr char DeviceAttributesQuery[] = "\x1b[c";
constexpr char AnswerStart[] = "\x1b[?";
// The terminating zero is not counted, so the length is 3.
constexpr std::size_t AnswerStartLength = sizeof AnswerStart - 1;
constexpr char KittyAnswerFinal = 'u';
constexpr char DeviceAttributesFinal = 'c';

// clang-format off
// mode                          on                off
struct KeyboardModeRow { KeyboardMode mode; const char* on; const char* off; };
// Indexed by the mode's numeric value, so the rows must stand in the enum's order; the assertion
// below checks just their number.
constexpr KeyboardModeRow kKeyboardModes[] = {
    {KeyboardMode::Legacy,          "",               ""},
    // Level 2 reports every modified key; the bare form resets it.
    {KeyboardMode::ModifyOtherKeys, "\x1b[>4;2m",     "\x1b[>4m"},
    // Push "disambiguate" onto the terminal's stack; pop restores the
    // shell's own setting.
    {KeyboardMode::Kitty,           "\x1b[>1u",       "\x1b[<u"},
};
// clang-format on
static_assert(std::size(kKeyboardModes) == static_cast<std::size_t>(KeyboardMode::Kitty) + 1);

bool answerByte(char c) {
    return (c >= '0' && c <= '9') || c == ';' || c == ':';
}

} // namespace

// A growRows of zero or less leaves the size request out.
std::string probeQueries(int growRows, int growColumns) {
    std::string out = KittyQuery;
    if (growRows > 0)
        out += windowSizeRequest(growRows, growColumns);
    out += DeviceAttributesQuery;
    return out;
}

// Call again with the same buffer as more bytes arrive; flags already set in answer stay set.
void takeProbeAnswers(std::string& bytes, ProbeAnswer& answer) {
    std::size_t at = 0;
    while ((at = bytes.find('\x1b', at)) != std::string::npos) {
        std::size_t i = at + 1;
        for (std::size_t k = 1; k < AnswerStartLength && i < bytes.size(); ++k, ++i) {
            if (bytes[i] != AnswerStart[k])
                break;
        }
        if (i - at < AnswerStartLength) {
            // Cut at the end: it may still become an answer.
            if (i == bytes.size())
                return;
            // Resumes at the byte that did not match, not after it, since that byte may itself be
            // the escape that starts an answer.
            at = i;
            continue;
        }
        while (i < bytes.size() && answerByte(bytes[i]))
            ++i;
        if (i == bytes.size())
            return;
        char final = bytes[i];
        if (final == KittyAnswerFinal)
            answer.kitty = true;
        else if (final == DeviceAttributesFinal)
            answer.complete = true;
        else {
            // Another final byte means some other report, which stays in the buffer.
            at = i;
            continue;
        }
        // For x ESC [?1u y, at is 1 and i is 5, so five bytes go and xy remains; at then points to
        // y.
        bytes.erase(at, i + 1 - at);
    }
}

// The else keeps a byte from being swapped twice when both flags are set.
void undoInputTranslation(std::string& bytes, bool crToNewline, bool newlineToCr) {
    for (char& c : bytes) {
        if (c == '\n' && crToNewline)
            c = '\r';
        else if (c == '\r' && newlineToCr)
            c = '\n';
    }
}

const char* keyboardModeOn(KeyboardMode mode) {
    return kKeyboardModes[static_cast<std::size_t>(mode)].on;
}

const char* keyboardModeOff(KeyboardMode mode) {
    return kKeyboardModes[static_cast<std::size_t>(mode)].off;
}

// Rows come first: 25 and 80 give ESC [8;25;80t.
std::string windowSizeRequest(int rows, int columns) {
    return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

} // namespace vok
