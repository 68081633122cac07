// The card-file grammar's header lines, the normalisation and the CSV
// rules, on plain texts.
#include "files/card_grammar.h"

#include <gtest/gtest.h>

namespace vok {
namespace {

// Exercises the card grammar's text functions on literal strings alone, with no store, platform or
// file behind them. Header and normalisation rules run from tables, one row per input, while the
// CSV tests fill a sparse column list and pass it through a small adapter to cardFromCsv. The
// closing tests go the other way, from bar-separated cards to written entries, CSV lines and text
// lists. The cases share no changing state, so their order does not matter.
struct HeaderCase {
    const char* line;
    // Independent of the two values below: "+0012\n" is refused as a header yet still gives mark 1
    // and number 12, so neither value proves that a line is a header.
    bool card;
    int mark;
    long number;
};

// clang-format off
const HeaderCase kHeaders[] = {
    {"00012\n",   true,  0,     12},
    {"+00012\n",  true,  1,     12},
    {"-00012\n",  true,  9,    -12},
    {"*00012\n",  true,  0x14,  12},
    {"09999\n",   true,  0,   9999},
    {"10000\n",   false, 0,  10000},  // unprefixed must begin with 0
    {"+0012\n",   false, 1,     12},  // prefixed with four digits
    {"0012\n",    false, 0,     12},
    {"000012\n",  false, 0,     12},
    {"00012",     false, 0,     12},  // no line end (the trailer)
    {"#00012\n",  false, 0,      0},
    {"\"A\",\"B\"\n", false, 0,  0},
    {"+ABCDE\n",  true,  1,      0},  // digits are not checked
};
// clang-format on

TEST(CardGrammar, HeaderLines) {
    for (const HeaderCase& c : kHeaders) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(isCardHeader(c.line), c.card);
        EXPECT_EQ(markForHeader(c.line), c.mark);
        EXPECT_EQ(headerNumber(c.line), c.number);
    }
}

TEST(CardGrammar, DirectivesAndTemplatesInEitherCase) {
    for (const char* line : {".t1\n", ".T1\n", ".t\n"})
        EXPECT_TRUE(isTemplateHeader(line)) << line;
    for (const char* line : {".p\n", ".P2\n", ".a\n", ".oa\n", ".OA x\n"})
        EXPECT_TRUE(isDirectiveLine(line)) << line;
    for (const char* line : {".o\n", "p\n", ".x\n", ""})
        EXPECT_FALSE(isDirectiveLine(line) || isTemplateHeader(line)) << line;
}

TEST(CardGrammar, HugeDigitRunsDoNotOverflow) {
    // The value is clamped, and the lower limit is -32767 rather than -32768, so either result can
    // change sign within 16 bits.
    EXPECT_EQ(headerNumber(std::string(400, '9')), 32767);
    EXPECT_EQ(headerNumber("-" + std::string(400, '9')), -32767);
}

struct NormaliseCase {
    const char* in;
    // Decides which characters survive: NormaliseLine turns each "&" into "*", NormaliseLabel
    // keeps the first one, and NormaliseNumber also replaces letters such as the "e" of "ext.7"
    // with "#".
    int mode;
    const char* out;
};

// clang-format off
const NormaliseCase kNormalise[] = {
    {"O'Neil-Smith & Co",  NormaliseLine,   "O.NEIL,SMITH * CO"},
    {"Mobile & Car & X",   NormaliseLabel,  "MOBILE & CAR * X"},
    {"Mobile & Car",       NormaliseLine,   "MOBILE * CAR"},
    {"  lead and trail  ", NormaliseLine,   "LEAD AND TRAIL"},
    {"0123-456 ext.7",     NormaliseNumber, "0123,456 #XT.7"},
    {"+44 (0)1",           NormaliseNumber, "#44 #0#1"},
    {"M\x81nchen",         NormaliseLine,   "M#NCHEN"},
    {"tab\there",          NormaliseLine,   "TAB#HERE"},
    {"",                   NormaliseLine,   ""},
    {"     ",              NormaliseLabel,  ""},
};
// clang-format on

TEST(CardGrammar, Normalisation) {
    for (const NormaliseCase& c : kNormalise)
        EXPECT_EQ(normaliseText(c.in, c.mode), c.out) << c.in;
}

TEST(CardGrammar, TelephoneTexts) {
    EXPECT_TRUE(isTelephoneText("0123 456"));
    EXPECT_TRUE(isTelephoneText("#MP*TX,. 9"));
    // A lone "." must pass, because cardFromCsv puts it in the first number when no pair is
    // filled.
    EXPECT_TRUE(isTelephoneText("."));
    EXPECT_FALSE(isTelephoneText(""));
    EXPECT_FALSE(isTelephoneText("0123 a"));
    EXPECT_FALSE(isTelephoneText("HOME"));
}

TEST(CardGrammar, QuotedFields) {
    // Only quotes delimit fields, so the junk between them is dropped, while an empty pair still
    // counts and keeps later columns in place.
    auto f = quotedFields("\"a\",\"\", junk \"c d\"\r\n");
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], "a");
    EXPECT_EQ(f[1], "");
    EXPECT_EQ(f[2], "c d");
    // A missing closing quote runs the field to the end of the line.
    f = quotedFields("\"a\",\"open to the end\n");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[1], "open to the end");
    EXPECT_TRUE(quotedFields("no quotes\n").empty());
}

std::vector<std::string> csvFields(std::initializer_list<std::pair<int, std::string>> set,
                                   int count = 22) {
    // Columns not named stay empty; each index must be below count, as nothing checks it.
    std::vector<std::string> fields(static_cast<std::size_t>(count));
    for (const auto& [i, text] : set)
        fields[static_cast<std::size_t>(i)] = text;
    return fields;
}

CardFields fromCsv(const std::vector<std::string>& texts, int labelMode = NormaliseLabel) {
    // The views point into texts, and callers pass temporaries but read the result later, so the
    // returned card must own its characters.
    std::vector<std::string_view> views(texts.begin(), texts.end());
    return cardFromCsv(views, labelMode);
}

TEST(CardGrammar, CsvCardFields) {
    auto f = fromCsv(csvFields({{0, "Smith"},
                                {1, "ignored"},
                                {2, "1 Main Rd"},
                                {5, "Town"},
                                {6, "AB1"},
                                {9, "0123"},
                                {10, "Home"},
                                {13, "999"},
                                {14, "Work"}}));
    EXPECT_EQ(f[Line1], "SMITH");
    EXPECT_EQ(f[Line2], "1 MAIN RD");
    // Columns 5 and 6 are joined by one space when the result is short enough.
    EXPECT_EQ(f[Line5], "TOWN AB1");
    // Empty pairs are skipped: fields 9/10 give the first number.
    EXPECT_EQ(f[Number1], "0123");
    EXPECT_EQ(f[Label1], "HOME");
    // Pairs start at column 7; with 7/8 and 11/12 empty, 13/14 moves up to become the second
    // number.
    EXPECT_EQ(f[Number2], "999");
    EXPECT_EQ(f[Label2], "WORK");
    EXPECT_EQ(f[Number3], "");
}

TEST(CardGrammar, CsvCardLimits) {
    auto f = fromCsv(csvFields({{0, "X"},
                                {5, std::string(20, 'L')},
                                {6, "TOOLONG"},
                                {7, std::string(40, '1')},
                                {8, "ABCDEFGHIJKL"}}));
    // The second part is left out whole, not cut to fit.
    EXPECT_EQ(f[Line5], std::string(20, 'L')); // 20 + 1 + 7 is not below 24
    EXPECT_EQ(f[Number1], std::string(32, '1'));
    EXPECT_EQ(f[Label1], "ABCDEFGHIJ");
    EXPECT_EQ(fromCsv(csvFields({{0, "X"}}))[Number1], ".");
    EXPECT_EQ(fromCsv(csvFields({{0, std::string(30, 'N')}}))[Line1], std::string(24, 'N'));
}

TEST(CardGrammar, LabelModeDecidesTheAmpersand) {
    auto texts = csvFields({{0, "X"}, {7, "1"}, {8, "MOBILE & CAR"}});
    // Twelve characters are cut to ten after "CAR" loses its last two; the mode changes only the
    // ampersand.
    EXPECT_EQ(fromCsv(texts, NormaliseLabel)[Label1], "MOBILE & C");
    EXPECT_EQ(fromCsv(texts, NormaliseLine)[Label1], "MOBILE * C");
}

TEST(CardGrammar, WrittenForms) {
    EXPECT_EQ(cardFileEntry("+", 12, "A|B"), "+00012\nA|B\n");
    // No line end follows the digits, which is what keeps the trailer from passing as a card
    // header.
    EXPECT_EQ(cardFileTrailer(57), std::string("00057\x1A"));
    EXPECT_EQ(
        csvLine("L1|L2|L3|L4|L5|N1|B1|N2|B2|N3|B3"),
        "\"L1\",\"\",\"L2\",\"L3\",\"L4\",\"L5\",\"\",\"N1\",\"B1\",\"N2\",\"B2\",\"N3\",\"B3\","
        "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n");
    EXPECT_EQ(quotedFields(csvLine("a||||||||||")).size(), 22u);
    // Runs of empty fields become one empty line.
    EXPECT_EQ(textListEntry("SMITH|1 HIGH ST|||||0123|HOME|||"),
              "SMITH\n1 HIGH ST\n\n0123\nHOME\n\n");
    EXPECT_EQ(textListEntry("A|B||C||||||"), "A\nB\n\nC\n\n");
}

TEST(CardGrammar, SplitAndJoin) {
    CardFields f = splitCardFields("a|b|c", '|');
    EXPECT_EQ(f[0], "a");
    EXPECT_EQ(f[2], "c");
    EXPECT_EQ(f[3], "");
    // Eleven fields need ten bars: two from the input and eight for the missing fields.
    EXPECT_EQ(joinCardFields(f, '|'), "a|b|c||||||||");
    // Separators past the eleventh field stay in the last one.
    EXPECT_EQ(splitCardFields("0|1|2|3|4|5|6|7|8|9|10|11", '|')[10], "10|11");
}

} // namespace
} // namespace vok
