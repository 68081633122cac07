// The tool must read a message file exactly as the catalog does, or its
// checks would pass files that the program reads differently.
#include "tools/vokmsg/message_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vok::msgtool {
namespace {

std::vector<std::string> texts(const std::string& bytes, bool scrambled = false) {
    std::vector<std::string> out;
    for (const Message& m : readMessageBytes(bytes, scrambled).messages)
        out.push_back(m.text);
    return out;
}

struct EscapeCase {
    const char* raw;
    std::string text;
    bool issue;
};

// clang-format off
const EscapeCase kEscapeCases[] = {
    {"\\0101",            "A",                  false},
    {"a\\Nb\\rc",         "a\nb\rc",            false},
    {"\\\\",              "\\",                 false},
    {"say \\\"hi\\\"",    "say \"hi\"",         false},
    {"\\Q",               "q",                  false},
    {"\\0376\\19200",     "\xFE" "19200",       false},   // a digit after an escape
    {"\\0315 x",          "\xCD x",             false},
    {"ab\\0cd",           "ab",                 true },   // byte 0 ends the text
    {"\\0400",            "",                   true },   // 256 wraps to 0 and cuts
    {"\\0501",            "A",                  true },   // 321: digits ran on
    {"end\\",             "end",                true },
};
// clang-format on

TEST(MessageReader, EscapesAreReplacedAsTheCatalogDoes) {
    for (const EscapeCase& c : kEscapeCases) {
        std::vector<ReadIssue> issues;
        std::string text = decodeEscapes(c.raw, 1, 0, issues);
        EXPECT_EQ(text, c.text) << c.raw;
        EXPECT_EQ(!issues.empty(), c.issue) << c.raw;
    }
}

TEST(MessageReader, OnlyQuotedLinesCountAndTheLastQuoteEndsTheText) {
    std::string file = "; a remark\r\n"
                       "\r\n"
                       "\"first\"   trailing words\r\n"
                       "not a message \"either\"\r\n"
                       "\"say \"hi\" now\"\r\n"
                       "\"last without line end\"";
    std::vector<std::string> got = texts(file);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "first");
    EXPECT_EQ(got[1], "say \"hi\" now");
    EXPECT_EQ(got[2], "last without line end");
}

TEST(MessageReader, LineEndsAndEndOfFileByte) {
    EXPECT_EQ(texts("\"a\"\n\"b\"\n"), texts("\"a\"\r\n\"b\"\r\n"));
    // DOS text mode stops at 0x1A; nothing behind it is read.
    std::vector<std::string> got = texts("\"a\"\r\n\x1A\"b\"\r\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "a");
}

TEST(MessageReader, OpeningQuoteAloneKeepsTheLineEnd) {
    MessageFile f = readMessageBytes("\"open\r\n\"next\"\r\n", false);
    ASSERT_EQ(f.messages.size(), 2u);
    EXPECT_EQ(f.messages[0].text, "open\n");
    EXPECT_FALSE(f.messages[0].closed);
    EXPECT_EQ(f.issues.size(), 1u);
}

TEST(MessageReader, LongLineIsCutAndItsRestCanBecomeAMessage) {
    // 126 characters are read; the rest of the line starts with a quote and
    // so takes a message number of its own.
    std::string line = "\"" + std::string(124, 'x') + "\"" + "\"tail\"";
    MessageFile f = readMessageBytes(line + "\r\n\"after\"\r\n", false);
    ASSERT_EQ(f.messages.size(), 3u);
    EXPECT_EQ(f.messages[0].text, std::string(124, 'x'));
    EXPECT_EQ(f.messages[1].text, "tail");
    EXPECT_EQ(f.messages[2].number, 2);
    EXPECT_EQ(f.messages[2].lineNo, 2);
    ASSERT_FALSE(f.issues.empty());
    EXPECT_EQ(f.issues[0].lineNo, 1);
}

TEST(MessageReader, ScrambledFilesAreKnownByTheThirdLetterOfTheExtension) {
    EXPECT_TRUE(isScrambledName("share/MSGS.UKS"));
    EXPECT_TRUE(isScrambledName("msgs.frs"));
    EXPECT_FALSE(isScrambledName("share/MSGS.UK"));
    EXPECT_FALSE(isScrambledName("dir.xxs/MSGS.GR"));
    EXPECT_FALSE(isScrambledName("MSGS"));
}

} // namespace
} // namespace vok::msgtool
