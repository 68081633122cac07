// A scrambled file must read back to exactly the texts of its plain file,
// including the bytes whose scrambled value would split or end a line.
#include "core/message_scramble.h"
#include "tools/vokmsg/message_reader.h"
#include "tools/vokmsg/scrambler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vok::msgtool {
namespace {

// Clear bytes that scramble to a quote, CR, LF or 0x1A.
const std::string kRisky = "\x87\xA8\xAF\xBF";

std::vector<std::string> texts(const MessageFile& f) {
    std::vector<std::string> out;
    for (const Message& m : f.messages)
        out.push_back(m.text);
    return out;
}

std::string plainLine(const std::string& textPart) {
    return "\"" + textPart + "\"\r\n";
}

TEST(Scrambler, RoundTripKeepsEveryText) {
    // clang-format off
    const std::vector<std::string> parts = {
        "Plain text with \"quotes\" inside",
        kRisky,                                  // each risky byte alone
        std::string("\x87") + "0123",            // risky byte, then octal digits
        std::string("\\\x87") + "7",             // risky byte behind a backslash
        "\xA5\xA5 mask bytes stay",              // the mask is not XOR-ed
        "\\0376\\57600\\0376 \\0315",            // escapes of the file itself
        "line\\r\\nend",
        std::string("\xBF"),                     // risky byte at the end
        "",
    };
    // clang-format on
    std::string plain = "; remark line \x87 kept as it is\r\n";
    for (const std::string& p : parts)
        plain += plainLine(p) + "\r\n";

    std::string scrambled;
    std::vector<std::string> errors;
    ASSERT_TRUE(scrambleMessageBytes(plain, scrambled, errors));
    EXPECT_TRUE(errors.empty());

    MessageFile clear = readMessageBytes(plain, false);
    MessageFile back = readMessageBytes(scrambled, true);
    EXPECT_TRUE(clear.issues.empty());
    EXPECT_TRUE(back.issues.empty());
    EXPECT_EQ(texts(back), texts(clear));
    ASSERT_EQ(clear.messages.size(), parts.size());
    EXPECT_EQ(clear.messages[1].text, kRisky);
    EXPECT_EQ(clear.messages[2].text, "\x87"
                                      "0123");

    // Remarks are copied byte for byte, and no message line of the scrambled
    // file carries anything the line reader would split on.
    EXPECT_EQ(scrambled.substr(0, scrambled.find('\n') + 1), plain.substr(0, plain.find('\n') + 1));
    std::size_t pos = 0;
    while (pos < scrambled.size()) {
        std::size_t nl = scrambled.find('\n', pos);
        if (nl == std::string::npos)
            break;
        std::string line = scrambled.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.empty() || line[0] != '"')
            continue;
        line.pop_back(); // CR of the line end
        EXPECT_EQ(line.find('"', 1), line.size() - 1) << "extra quote in a scrambled line";
        EXPECT_EQ(line.find_first_of(std::string("\r\x1A\0", 3)), std::string::npos);
    }
}

struct EscapeCase {
    std::string clear;
    std::string escaped;
};

TEST(Scrambler, EscapesOnlyWhatNeedsIt) {
    // clang-format off
    const EscapeCase cases[] = {
        {"abc",                       "abc"},
        {"\x87",                      "\\0207"},
        {"\x87" "5x",                 "\\0207\\5x"},      // digit kept out of the escape
        {"\x87" "89",                 "\\020789"},        // 8 and 9 are no octal digits
        {"\x87" "01",                 "\\0207\\0060\\1"},  // a 0 cannot take a lone backslash
        {"\\\x87",                    "\\0207"},          // backslash pair replaced whole
        {"\\0101\x87",                "\\0101\\0207"},
        {"\xA8\xAF\xBF",              "\\0250\\0257\\0277"},
        {"\xA5",                      "\xA5"},
    };
    // clang-format on
    for (const EscapeCase& c : cases)
        EXPECT_EQ(escapeForScramble(c.clear), c.escaped) << c.clear;
}

TEST(Scrambler, ScrambledTextIsReversedAndMasked) {
    std::string out;
    std::vector<std::string> errors;
    ASSERT_TRUE(scrambleMessageBytes("\"AB\"  remark\n", out, errors));
    std::string expected = "\"";
    expected += static_cast<char>('B' ^ MessageScrambleMask);
    expected += static_cast<char>('A' ^ MessageScrambleMask);
    expected += "\"  remark\n";
    EXPECT_EQ(out, expected);
}

TEST(Scrambler, RefusesLinesItCannotKeep) {
    std::string out = "untouched";
    std::vector<std::string> errors;
    std::string plain = "\"fine\"\r\n\"no closing quote\r\n\"" + std::string(130, 'x') + "\"\r\n";
    EXPECT_FALSE(scrambleMessageBytes(plain, out, errors));
    EXPECT_EQ(out, "untouched");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("line 2"), std::string::npos);
    EXPECT_NE(errors[1].find("line 3"), std::string::npos);
}

} // namespace
} // namespace vok::msgtool
