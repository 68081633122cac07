// The message file format: numbering, escapes, scrambled files, limits.
#include "core/message_catalog.h"
#include "core/message_scramble.h"
#include "core/options.h"
#include "core/process.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>

namespace vok {
namespace {

struct EscapeCase {
    const char* line; // after the opening quote
    std::string text;
};

class DecodeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(DecodeTest, TextOfLine) {
    EXPECT_EQ(decodeMessageText(GetParam().line, false), GetParam().text);
}

// The last quote on the line closes the text, so the inner quotes around hi stay and the comment
// is dropped. \0 takes octal digits: \0101 is 65, "A", and \0376 is the byte 0xFE. With no digits
// after it, \0 is a NUL and ends the text, which gives "cut". An escape letter counts in lower
// case, so \R is a carriage return and the unknown \Q gives q. In the last case the quote still
// closes the text and the lone backslash vanishes. The expected \xFE is split from "choice"
// because c is a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Escapes, DecodeTest,
    ::testing::Values(EscapeCase{"plain\"", "plain"},
                      EscapeCase{"say \"hi\" now\"  ; comment", "say \"hi\" now"},
                      EscapeCase{"\\0101\"", "A"},
                      EscapeCase{"\\0376choice\\0376\"", "\xFE"
                                                         "choice\xFE"},
                      EscapeCase{"a\\nb\\Rc\"", "a\nb\rc"},
                      EscapeCase{"\\\\ and \\\" and \\Q\"", "\\ and \" and q"},
                      EscapeCase{"cut\\0here\"", "cut"},
                      EscapeCase{"no closing quote\n", "no closing quote\n"},
                      EscapeCase{"\\0101\\0102\"", "AB"}, EscapeCase{"trailing\\\"", "trailing"}));

TEST(ScrambleTest, RoundTripThroughTheReader) {
    // Scrambling is applied while the escapes are still written out, so the reader has to
    // unscramble first and decode afterwards; \0376 then becomes the single byte 0xFE.
    std::string clear = "Hello \\0376World\\n [F1]";
    std::string scrambled = clear;
    scrambleText(scrambled);
    EXPECT_NE(scrambled, clear);
    // A quote among the scrambled characters could be taken for the one that ends the text.
    EXPECT_EQ(scrambled.find('"'), std::string::npos);
    EXPECT_EQ(decodeMessageText(scrambled + "\"", true), "Hello \xFEWorld\n [F1]");
}

class CatalogFileTest : public test::ProgramTest {
  protected:
    // Parsing comes first, because the load goes by the options and the program directory it sets.
    // The country code is copied from the test platform here, so a test has to set
    // countryCodeValue before calling this.
    void loadWith(const std::vector<std::string>& args) {
        std::vector<std::string> words{tp.programPath()};
        words.insert(words.end(), args.begin(), args.end());
        parseCommandLine(words);
        process().countryCode = tp.countryCode();
        loadCatalog();
    }
};

TEST_F(CatalogFileTest, NumbersOnlyMessageLines) {
    // A line gets a number when its very first character is a quote. The heading, the blank line
    // and the indented text are passed over, which leaves 0, 1 and 2.
    tp.writeHostFile(
        "C:\\PROG\\MSGS.UK",
        "; heading\r\n\"zero\"\r\n\r\n  \"not a message\"\r\n\"one\"  trailing\r\n\"two\"");
    loadWith({});
    EXPECT_EQ(catalog().highestNumber(), 2);
    EXPECT_STREQ(message(0), "zero");
    EXPECT_STREQ(message(1), "one");
    EXPECT_STREQ(message(2), "two"); // last line without a line end
    EXPECT_STREQ(message(3), "");    // missing numbers read empty
    EXPECT_STREQ(message(-1), "");
}

TEST_F(CatalogFileTest, LongLineIsCutAndItsRestSkipped) {
    std::string longText(200, 'x');
    tp.writeHostFile("C:\\PROG\\MSGS.UK", "\"" + longText + "\"\r\n\"next\"\r\n");
    loadWith({});
    // 126 characters read: the quote and 125 x, no closing quote, so the
    // text runs to the end of what was read.
    EXPECT_EQ(std::string(message(0)), std::string(125, 'x'));
    // The 75 x and the quote left over begin with x, so they take no number and this line becomes
    // message 1.
    EXPECT_STREQ(message(1), "next");
    EXPECT_EQ(catalog().highestNumber(), 1);
}

TEST_F(CatalogFileTest, RestOfLongLineBeginningWithQuoteCounts) {
    // The quote and 125 a fill the 126 characters exactly, so the next piece starts at a quote and
    // is numbered like a line of its own.
    std::string first = "\"" + std::string(125, 'a');
    tp.writeHostFile("C:\\PROG\\MSGS.UK", first + "\"second\"\r\n");
    loadWith({});
    EXPECT_EQ(catalog().highestNumber(), 1);
    EXPECT_STREQ(message(1), "second");
}

// A CR LF pair reads as one LF wherever the 126-character piece ends; a
// CR without its LF is a character of the piece.
TEST_F(CatalogFileTest, LineEndAtThePieceLimit) {
    struct Case {
        std::string file;
        std::string first; // message 0; message 1 is always "b"
    };
    const std::string x124(124, 'x'), x125(125, 'x');
    const Case cases[] = {
        {"\"" + x124 + "\r\n\"b\"\r\n", x124 + "\n"},   // the LF is the 126th character
        {"\"" + x125 + "\r\n\"b\"\r\n", x125},          // the pair alone is a piece
        {"\"" + x124 + "\r\"b\"\r\n", x124 + "\r"},     // a lone CR ends the piece
        {"\"" + x124 + "\r\r\n\"b\"\r\n", x124 + "\r"}, // only the CR before the LF goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.size());
        // The cases load one after another in the same test, so a load has to replace the messages
        // of the one before.
        tp.writeHostFile("C:\\PROG\\MSGS.UK", c.file);
        loadWith({});
        EXPECT_EQ(catalog().highestNumber(), 1);
        // The first piece holds no closing quote, so a line end that still fits into it stays part
        // of the text.
        EXPECT_EQ(std::string(message(0)), c.first);
        EXPECT_STREQ(message(1), "b");
    }
}

TEST_F(CatalogFileTest, ExtraLinesBeyondTheTableAreIgnored) {
    tp.writeHostFile("C:\\PROG\\MSGS.UK", test::messageFile(test::messageTexts(500)));
    loadWith({});
    EXPECT_EQ(catalog().highestNumber(), MessageTableSize - 1);
    EXPECT_STREQ(message(389), "M389");
}

TEST_F(CatalogFileTest, BinaryBytesAndControlZ) {
    // The length is given because the literal holds a NUL: built from the pointer alone, the
    // string would stop after the first two characters. In the reader the same NUL ends message 0
    // at "a", but the line still counts and the next one is message 1.
    tp.writeHostFile("C:\\PROG\\MSGS.UK",
                     std::string("\"a\0b\"\r\n\"\xff\x01\"\r\n\x1a\"after eof\"\r\n", 24));
    loadWith({});
    EXPECT_EQ(catalog().highestNumber(), 1);
    EXPECT_STREQ(message(0), "a");
    EXPECT_STREQ(message(1), "\xff\x01");
}

TEST_F(CatalogFileTest, EmptyFileHasNoMessages) {
    tp.writeHostFile("C:\\PROG\\MSGS.UK", "");
    loadWith({});
    // 0 is a valid message number, so an empty catalogue answers -1.
    EXPECT_EQ(catalog().highestNumber(), -1);
    EXPECT_STREQ(message(0), "");
}

TEST_F(CatalogFileTest, CountryChoosesTheDefaultLanguage) {
    tp.countryCodeValue = 49;
    tp.writeHostFile("C:\\PROG\\MSGS.GR", "\"deutsch\"\r\n");
    loadWith({});
    EXPECT_EQ(catalog().languageIndex, LangGR);
    EXPECT_EQ(catalog().path, "C:\\PROG\\MSGS.GR");
    EXPECT_TRUE(catalog().languageText.empty()); // help stays HELP-UK
}

TEST_F(CatalogFileTest, ScrambledFileByOption) {
    // The text alone is scrambled; the quotes around it stay readable, since the reader finds
    // message lines by them.
    std::string text = "Bonjour \\0376";
    scrambleText(text);
    tp.writeHostFile("C:\\PROG\\MSGS.FRS", "; scrambled\r\n\"" + text + "\"\r\n");
    loadWith({"/l:frs"});
    EXPECT_EQ(catalog().path, "C:\\PROG\\MSGS.FRS");
    EXPECT_EQ(catalog().languageIndex, LangFR);
    EXPECT_EQ(catalog().languageText, "FR");
    EXPECT_STREQ(message(0), "Bonjour \xFE");
}

TEST_F(CatalogFileTest, UnknownLanguageKeepsCountryDefault) {
    tp.countryCodeValue = 33;
    tp.writeHostFile("C:\\PROG\\MSGS.XX", "\"x\"\r\n");
    // The option decides the file and the language text even when the language is unknown; the
    // index alone falls back to the country, here 33 for French.
    loadWith({"/l:xx"});
    EXPECT_EQ(catalog().path, "C:\\PROG\\MSGS.XX");
    EXPECT_EQ(catalog().languageIndex, LangFR);
    EXPECT_EQ(catalog().languageText, "XX");
}

TEST_F(CatalogFileTest, MessageFileInCurrentDirectoryNamesTheLanguage) {
    // This copy serves by its name: its extension selects the language. The two files differ in
    // text so that message 0 shows which one was read.
    tp.writeHostFile("C:\\WORK\\MSGS.NL", "\"ignored copy\"\r\n");
    tp.writeHostFile("C:\\PROG\\MSGS.NL", "\"nederlands\"\r\n");
    tp.files.setCurrentDirectory("C:\\WORK");
    loadWith({});
    EXPECT_EQ(catalog().languageIndex, LangNL);
    EXPECT_STREQ(message(0), "nederlands"); // read from the program directory
}

} // namespace
} // namespace vok
