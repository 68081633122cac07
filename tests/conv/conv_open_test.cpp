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

} // namespace
} // namespace vok::test
