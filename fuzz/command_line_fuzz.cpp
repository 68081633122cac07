// The command line on any words (the input split at NUL bytes, the first
// word the program's path): parsing it, printing every value back as its
// own option word and parsing that gives the same values; and the "/k:"
// start-up keys it names come out of the key reader one by one, upper
// case, a '^' and a character as its control key, before any key typed.
#include "fuzz_support.h"

#include <vector>

namespace {

using namespace vok;
using vok::fuzz::check;

constexpr KeyCode TypedKey = 0x3C00; // F2: no global action

std::vector<std::string> splitWords(const std::string& input) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = input.find('\0', start);
        words.push_back(input.substr(start, end - start));
        if (end == std::string::npos)
            return words;
        start = end + 1;
    }
}

std::vector<std::string> printed(const std::string& self) {
    std::vector<std::string> words{self};
    for (int i = 0; i < OptionCount; ++i) {
        const auto option = static_cast<Option>(i);
        if (option != Option::Message && optionGiven(option))
            words.push_back(optionText(option) + *optionValue(option));
    }
    // Last, as one word: what follows a message is its text.
    if (optionGiven(Option::Message))
        words.push_back(optionText(Option::Message) + *optionValue(Option::Message));
    return words;
}

// The start-up keys a text stands for: each character upper-cased, '^'
// and the next one as its control key, a trailing '^' none; keys of value
// 0 are none either.
std::vector<KeyCode> expectedKeys(const std::string& text) {
    std::vector<KeyCode> keys;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<std::uint8_t>(text[i]);
        KeyCode key = upcaseChar(b);
        if (b == '^') {
            if (++i == text.size())
                break;
            key = upcaseChar(static_cast<std::uint8_t>(text[i])) & 0x1F;
        }
        if (key != 0)
            keys.push_back(key);
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TestPlatform& tp = fuzz::platformWithKeys();
    fuzz::startOnce([] { fuzz::loadMessages(); });
    tp.onKeysExhausted = [](TestPlatform& p) { p.pushKey(TypedKey); };
    fuzz::resetProgramState();
    const std::vector<std::string> words =
        splitWords(std::string(reinterpret_cast<const char*>(data), size));
    parseCommandLine(words);
    const Options first = options();
    const std::vector<std::string> again = printed(words[0]);
    parseCommandLine(again);
    const Options& second = options();
    for (int i = 0; i < OptionCount; ++i)
        check(first.values[i] == second.values[i]);
    check(first.sendDelayTicks == second.sendDelayTicks);

    if (!optionGiven(Option::Keys))
        return 0;
    const std::vector<KeyCode> expected = expectedKeys(*optionValue(Option::Keys));
    std::vector<KeyCode> read;
    for (;;) {
        const KeyCode key = readKey();
        if (key == TypedKey)
            break;
        check(key > 0 && key <= 0xFF && !(key >= 'a' && key <= 'z'));
        read.push_back(key);
    }
    // Typed keys may come between start-up keys only where one was none.
    KeyboardState& k = keyboard();
    while (k.startKeyIndex < k.startKeys.size()) {
        const KeyCode key = readKey();
        if (key != TypedKey)
            read.push_back(key);
    }
    check(read == expected);
    return 0;
}
