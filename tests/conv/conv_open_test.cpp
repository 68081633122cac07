// What the converter writes opens in the main program: the cards in the
// CSV file's order, numbered from 1, the cursor at the highest number.
#include "../files/files_fixture.h"

#include <cstdlib>

namespace vok::test {
namespace {

class ConvOpenTest : public FilesTest {
  protected:
    int convert(const std::string& args) {
        const char* build = std::getenv("VOKPC_BUILD");
        if (build == nullptr)
            return -1;
        std::string command = "cd '" + tp.root() + "/DATA' && '" + build + "/vokconv' " + args +
                              " </dev/null >/dev/null";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string csvLine(const std::string& name, const std::string& number,
                               const std::string& label) {
        std::string line = "\"" + name + "\"";
        for (int i = 1; i < 22; ++i)
            line += i == 7 ? ",\"" + number + "\"" : i == 8 ? ",\"" + label + "\"" : ",\"\"";
        return line + "\r\n";
    }
};

TEST_F(ConvOpenTest, ConvertedFileOpensInFileOrder) {
    if (std::getenv("VOKPC_BUILD") == nullptr)
        GTEST_SKIP() << "VOKPC_BUILD names the build directory";
    writeData("EXPORT.001", csvLine("Zeta", "1", "Home") + csvLine("Alpha", "2", "Mobile & Car") +
                                csvLine("Mid", "", ""));
    // A snapshot left by a deleted file of the same name must not win.
    writeData("BOOK.BIN", "old snapshot");
    ASSERT_EQ(convert("EXPORT.001 BOOK.TXT"), 0);
    EXPECT_FALSE(dataExists("BOOK.BIN"));
    ASSERT_EQ(openNamed("BOOK.VOK"), LoadDone);
    std::vector<Card> expected = {{card({"ZETA", "", "", "", "", "1", "HOME"}), 1, 0},
                                  {card({"ALPHA", "", "", "", "", "2", "MOBILE * C"}), 2, 0},
                                  {card({"MID", "", "", "", "", "."}), 3, 0}};
    EXPECT_EQ(cards(), expected);
    EXPECT_EQ(recordStore().numberCursor, 3);
}

TEST_F(ConvOpenTest, Utf8ExportsFoldToTheCardsLetters) {
    if (std::getenv("VOKPC_BUILD") == nullptr)
        GTEST_SKIP() << "VOKPC_BUILD names the build directory";
    // A spreadsheet's UTF-8 (with its byte order mark), then a line in the
    // old code page, whose bytes stay as the card's normalisation takes them.
    writeData("EXPORT.001", "\xEF\xBB\xBF" +
                                csvLine("Lef\xC3\xA8vre \xE2\x80\x93 Stra\xC3\x9F"
                                        "e",
                                        "1", "Home") +
                                csvLine("Caf\x82", "2", "") + csvLine("\xE6\x97\xA5", "3", ""));
    ASSERT_EQ(convert("EXPORT.001 BOOK"), 0);
    ASSERT_EQ(openNamed("BOOK.VOK"), LoadDone);
    std::vector<Card> expected = {{card({"LEFEVRE , STRASSE", "", "", "", "", "1", "HOME"}), 1, 0},
                                  {card({"CAF#", "", "", "", "", "2"}), 2, 0},
                                  {card({"#", "", "", "", "", "3"}), 3, 0}};
    EXPECT_EQ(cards(), expected);
}

TEST_F(ConvOpenTest, LinesAcrossTheReadBlocksConvertAsAnyOther) {
    if (std::getenv("VOKPC_BUILD") == nullptr)
        GTEST_SKIP() << "VOKPC_BUILD names the build directory";
    // Lines of many lengths over several 64 KiB blocks; one CR LF is split
    // by the first block's end, one line holds a lone CR, and a NUL cuts
    // the last line's text so that it ends the conversion.
    constexpr std::size_t Block = 64 * 1024;
    auto row = [](const std::string& name, const std::string& street) {
        std::string line = "\"" + name + "\",\"\",\"" + street + "\"";
        for (int i = 3; i < 22; ++i)
            line += i == 7 ? ",\"1\"" : i == 8 ? ",\"Home\"" : ",\"\"";
        return line + "\r\n";
    };
    // Long enough lines that three blocks hold fewer cards than the loader takes.
    const std::string street(60, 'S');
    const std::size_t longest = row("N00000" + std::string(28, 'X'), street).size();
    std::string csv;
    bool straddled = false;
    int lines = 0;
    for (; csv.size() < 3 * Block; ++lines) {
        std::string name = "N" + std::to_string(lines);
        std::string line = row(name + std::string(static_cast<std::size_t>(lines % 29), 'X'),
                               lines == 100 ? "A\rB" : street);
        std::size_t room = Block - csv.size();
        if (!straddled && room < 2 * longest) {
            // Room is at least one longest line here: this line's CR becomes
            // the block's last byte.
            std::size_t base = row(name, street).size();
            line = row(name + std::string(room + 1 - base, 'Y'), street);
            straddled = true;
        }
        csv += line;
    }
    ASSERT_EQ(csv.substr(Block - 1, 2), "\r\n");
    csv += std::string("\"Cut\0\"", 6) + row("Tail", "").substr(6);
    writeData("BLOCKS.CSV", csv);
    ASSERT_EQ(convert("BLOCKS.CSV BLOCKS"), 0);
    ASSERT_EQ(openNamed("BLOCKS.VOK"), LoadDone);
    std::vector<Card> got = cards();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(lines));
    for (int i = 0; i < lines; ++i) {
        const Card& c = got[static_cast<std::size_t>(i)];
        std::string prefix = "N" + std::to_string(i);
        EXPECT_EQ(c.text.compare(0, prefix.size(), prefix), 0) << i << ": " << c.text;
        EXPECT_EQ(c.number, i + 1);
    }
    EXPECT_NE(got[100].text.find("\nA#B\n"), std::string::npos) << "the lone CR is a character";
}

} // namespace
} // namespace vok::test
