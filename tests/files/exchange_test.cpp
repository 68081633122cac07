// The organiser CSV and text-list readers and writers, and the DOS text
// reading under them.
#include "files/card_grammar.h"
#include "files/exchange.h"
#include "files_fixture.h"

namespace vok::test {
namespace {

// Builds one CSV line with every field quoted, only the first one filled. The loop starts at 1
// because the first field is already there, so csvWith(21) gives "SMITH" and twenty empty fields.
std::string csvWith(int fields, const std::string& first = "SMITH") {
    std::string line = "\"" + first + "\"";
    for (int i = 1; i < fields; ++i)
        line += ",\"\"";
    return line + "\r\n";
}

// The second argument picks the CSV layout, and a positive result is the field count of an
// accepted line. In layout 0, 21 fields are accepted and 20 come back as -20. The same unquoted
// line gives 0 in layouts 0 and 2 but -1 in 1 and 3.
TEST(CsvEntry, FieldCountsAndKinds) {
    std::string text;
    EXPECT_EQ(readCsvEntry(csvWith(21), 0, text), 21);
    // With no number in the line, the sixth field holds "." instead of staying empty.
    EXPECT_EQ(text, card({"SMITH", "", "", "", "", "."}));
    EXPECT_EQ(readCsvEntry(csvWith(20), 0, text), -20);
    EXPECT_EQ(readCsvEntry("SMITH,JONES\n", 0, text), 0);
    EXPECT_EQ(readCsvEntry("SMITH,JONES\n", 2, text), 0);
    EXPECT_EQ(readCsvEntry("SMITH,JONES\n", 1, text), -1);
    EXPECT_EQ(readCsvEntry("SMITH,JONES\n", 3, text), -1);
    EXPECT_EQ(readCsvEntry("", 0, text), 0);
}

class TextListTest : public FilesTest {
  protected:
    // Reads entries from a file whose lines follow the first one given.
    std::vector<std::pair<int, std::string>> readAll(const std::string& bytes) {
        writeData("LIST.TXT", bytes);
        auto file = tp.openFile("C:\\DATA\\LIST.TXT", OpenMode::Read);
        TextReader reader(*file);
        std::vector<std::pair<int, std::string>> out;
        std::string line, text;
        // The loop reads just the first line of an entry; readTextListEntry takes the rest from
        // the same reader, so each turn starts where the last entry stopped. Refused entries are
        // kept too, for the tests to see their codes.
        while (reader.readLine(line, HeaderLineChars)) {
            text.clear();
            int r = readTextListEntry(line, reader, text);
            out.emplace_back(r, text);
        }
        return out;
    }
};

TEST_F(TextListTest, NumberAndLabelOnOneLine) {
    // Two spaces part the number from its label, while the single space in "0123 456" stays inside
    // the number. The blank line ends the address early, and the unused address fields stay empty.
    auto entries = readAll("SMITH\r\n1 HIGH ST\r\n\r\n0123 456  HOME\r\n\r\n");
    ASSERT_GE(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, 1);
    EXPECT_EQ(entries[0].second,
              card({"SMITH", "1 HIGH ST", "", "", "", "0123 456", "HOME"}) + "\n");
}

TEST_F(TextListTest, SecondNumberDirectlyAfterTheFirst) {
    // The 40 digits are cut to 32. As a number follows 0111 directly, the first label stays empty
    // and WORK goes to the second number.
    std::string longNumber(40, '7');
    auto entries = readAll("JONES\n0111\n" + longNumber + "\nWORK\n\n");
    ASSERT_GE(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, 1);
    EXPECT_EQ(entries[0].second,
              card({"JONES", "", "", "", "", "0111", "", std::string(32, '7'), "WORK"}) + "\n");
}

TEST_F(TextListTest, AWordWhereTheNumberBelongsStartsTheNextEntry) {
    // A to E fill the name and four address fields, so the sixth line should be a number. The word
    // there must stay unread for the next entry, or its name would be lost.
    auto entries = readAll("A\nB\nC\nD\nE\nSIXTH LINE\n0123\n\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, -2); // no number: dropped by the loader
    EXPECT_EQ(entries[1].first, 1);
    EXPECT_EQ(entries[1].second, card({"SIXTH LINE", "", "", "", "", "0123"}) + "\n");
}

TEST_F(TextListTest, CardFileLinesAndMissingNames) {
    std::string text;
    writeData("X.TXT", "");
    auto file = tp.openFile("C:\\DATA\\X.TXT", OpenMode::Read);
    TextReader reader(*file);
    for (const char* line : {".t1\n", ".P\n", "00012\n", "+00012\n", "*00001\n"})
        EXPECT_EQ(readTextListEntry(line, reader, text), 0) << line;
    EXPECT_EQ(readTextListEntry("\n", reader, text), 0); // file ends on blank lines
    // A number where the name belongs is refused with -1, unlike the card-file lines above, which
    // give 0.
    EXPECT_EQ(readTextListEntry("0123 456\n", reader, text), -1);
}

TEST_F(TextListTest, LongLinesAreTakenInPieces) {
    auto entries = readAll(std::string(300, 'X') + "\n0123\n\n");
    ASSERT_FALSE(entries.empty());
    for (const auto& [result, text] : entries)
        EXPECT_LE(text.size(), CardTextChars + 1);
}

TEST_F(TextListTest, WrittenEntriesReadBack) {
    const std::vector<std::string> fields = {"SMITH A",  "1 MAIN ROAD", "ANYTOWN", "",    "",
                                             "01 23 45", "HOME",        "0999",    "WORK"};
    writeData("OUT.TXT", "");
    {
        auto out = tp.openFile("C:\\DATA\\OUT.TXT", OpenMode::Write);
        ASSERT_TRUE(textListWriteCard(bars(fields), *out));
        ASSERT_TRUE(textListWriteCard(bars({"JONES", "", "", "", "", "12"}), *out));
        out->close();
    }
    // Nine characters are the seven of the name and its CR LF.
    EXPECT_EQ(readData("OUT.TXT").substr(0, 9), "SMITH A\r\n");
    auto entries = readAll(readData("OUT.TXT"));
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0], std::make_pair(1, card(fields) + "\n"));
    EXPECT_EQ(entries[1], std::make_pair(1, card({"JONES", "", "", "", "", "12"}) + "\n"));
}

TEST_F(TextListTest, ReaderHandlesControlBytes) {
    // The length is given because the text holds a NUL, and the literal is split so that the "a"
    // of "after" is not read as another hex digit of \x1A.
    writeData("CTL.TXT", std::string("ab\0cd\r\nline2\r\rx\n\x1A"
                                     "after",
                                     22));
    auto file = tp.openFile("C:\\DATA\\CTL.TXT", OpenMode::Read);
    TextReader reader(*file);
    std::string line;
    ASSERT_TRUE(reader.readLine(line, 100));
    EXPECT_EQ(line, "ab"); // the NUL ends the text, the line is passed over whole
    ASSERT_TRUE(reader.readLine(line, 100));
    EXPECT_EQ(line, "line2\r\rx\n");
    EXPECT_FALSE(reader.readLine(line, 100)); // 1Ah ends the file
    EXPECT_TRUE(reader.atEnd());
    // Seeking back must also undo the end reached at 1Ah, or the next read would fail.
    reader.seek(0);
    ASSERT_TRUE(reader.readLine(line, 1));
    EXPECT_EQ(line, "a");
}

TEST_F(TextListTest, CsvWriterLine) {
    writeData("OUT.CSV", "");
    auto out = tp.openFile("C:\\DATA\\OUT.CSV", OpenMode::Write);
    ASSERT_TRUE(csvWriteCard(bars({"SMITH", "ROAD", "", "", "", "0123", "HOME"}), *out));
    out->close();
    std::string written = readData("OUT.CSV");
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
    std::string text;
    // The writer's line is read as layout 1, which has 22 fields where layout 0 has 21.
    EXPECT_EQ(readCsvEntry(written, 1, text), 22);
    EXPECT_EQ(text, card({"SMITH", "ROAD", "", "", "", "0123", "HOME"}));
}

} // namespace
} // namespace vok::test
