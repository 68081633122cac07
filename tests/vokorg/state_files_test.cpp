// The organiser emulator's state files: escapes, card lists, settings,
// messages, and a whole directory saved and loaded again.
#include "tools/vokorg/state_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vok::org;

namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class StateDirectory : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vokorg-state-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

} // namespace

TEST(VokorgStateFiles, EscapeRoundTripsEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::string escaped = escapeText(all);
    EXPECT_EQ(escaped.find('\n'), std::string::npos);
    EXPECT_EQ(escaped.find('\t'), std::string::npos);
    std::string back;
    ASSERT_TRUE(unescapeText(escaped, back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(escapeText("M\xFCLLER\nBERLIN\\1"), "M\\xFCLLER\\nBERLIN\\\\1");
}

TEST(VokorgStateFiles, RejectsMalformedEscapes) {
    std::string out;
    for (const char* text : {"A\\", "\\q", "\\x4", "\\xG0"})
        EXPECT_FALSE(unescapeText(text, out)) << text;
}

TEST(VokorgStateFiles, CardListRoundTripAndErrors) {
    CardMap cards{{12, "SMITH\nJOHN\n\n\n\n0301 234\nHOME"},
                  {-3, "\x8E"
                       "DE"},
                  {9999, ""}};
    CardMap back;
    std::string error;
    ASSERT_TRUE(parseCards(formatCards(cards), back, error)) << error;
    EXPECT_EQ(back, cards);

    ASSERT_TRUE(parseCards("# comment\n\n00001\tA\r\n00002\tB\n", back, error)) << error;
    EXPECT_EQ(back, (CardMap{{1, "A"}, {2, "B"}}));

    EXPECT_FALSE(parseCards("00001\tA\nno tab here\n", back, error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_FALSE(parseCards("40000\tA\n", back, error));
    EXPECT_FALSE(parseCards("x1\tA\n", back, error));
}

TEST(VokorgStateFiles, Settings) {
    OrganiserState state;
    std::string error;
    ASSERT_TRUE(parseSettings("card_password=SECRET\nbackup_password=KNOT\nmemory=500\n"
                              "version=0000\n",
                              state, error))
        << error;
    EXPECT_EQ(state.cardPassword, "SECRET");
    EXPECT_EQ(state.memoryBytes, 500);
    EXPECT_EQ(state.version, "0000");

    OrganiserState reparsed;
    ASSERT_TRUE(parseSettings(formatSettings(state), reparsed, error)) << error;
    EXPECT_EQ(reparsed.cardPassword, "SECRET");
    EXPECT_EQ(reparsed.memoryBytes, 500);

    for (const char* bad : {"colour=red\n", "memory=1000000\n", "memory=-1\n",
                            "card_password=NINECHARS\n", "card_password=\n", "no equals\n"})
        EXPECT_FALSE(parseSettings(bad, state, error)) << bad;
}

TEST(VokorgStateFiles, FreeMemoryCountsIndexAndBackupArea) {
    OrganiserState state;
    state.memoryBytes = 100;
    state.cards[1] = "ABCD";        // 4 + 8
    state.backup[1] = "0123456789"; // 10 + 8
    EXPECT_EQ(freeMemoryBytes(state), 100 - 12 - 18);
    state.memoryBytes = 10;
    EXPECT_EQ(freeMemoryBytes(state), 0);
}

TEST_F(StateDirectory, MissingFilesGiveTheDefaults) {
    OrganiserState state;
    std::string error;
    ASSERT_TRUE(loadState(dir, state, error)) << error;
    EXPECT_EQ(state.cardPassword, PlaceholderPassword);
    EXPECT_EQ(state.backupPassword, FactoryBackupPassword);
    EXPECT_EQ(state.memoryBytes, DefaultMemoryBytes);
    EXPECT_TRUE(state.cards.empty());
    EXPECT_TRUE(state.messages.empty());
}

TEST_F(StateDirectory, SavesAndLoadsEverything) {
    OrganiserState state;
    std::string error;
    ASSERT_TRUE(loadState(dir, state, error)) << error;
    state.cardPassword = "ABC";
    state.cards[5] = "FIVE\nLINES";
    state.backup[1] = "STARTER";
    ASSERT_TRUE(saveState(dir, state, error)) << error;
    // No message, no messages file.
    EXPECT_FALSE(std::filesystem::exists(dir / "messages.txt"));
    state.messages.push_back("HELLO\\THERE");
    ASSERT_TRUE(saveState(dir, state, error)) << error;

    EXPECT_EQ(readAll(dir / "messages.txt"), "HELLO\\\\THERE\n");
    EXPECT_NE(readAll(dir / "cards.txt").find("00005\tFIVE\\nLINES\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "cards.txt.tmp"));
    // The free memory is written for readers and not read back.
    EXPECT_NE(readAll(dir / "organiser.txt")
                  .find("\nfree=" + std::to_string(freeMemoryBytes(state)) + "\n"),
              std::string::npos);

    OrganiserState loaded;
    ASSERT_TRUE(loadState(dir, loaded, error)) << error;
    EXPECT_EQ(loaded.cardPassword, "ABC");
    EXPECT_EQ(loaded.cards, state.cards);
    EXPECT_EQ(loaded.backup, state.backup);
    EXPECT_EQ(loaded.messages, state.messages);
}

TEST_F(StateDirectory, ReportsTheFileOfABadLine) {
    writeAll(dir / "backup.txt", "00001\tA\nbroken\n");
    OrganiserState state;
    std::string error;
    EXPECT_FALSE(loadState(dir, state, error));
    EXPECT_NE(error.find("backup.txt"), std::string::npos) << error;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

TEST_F(StateDirectory, LogIsAppended) {
    std::string error;
    ASSERT_TRUE(appendLog(dir, {"ONE", "TWO"}, error)) << error;
    ASSERT_TRUE(appendLog(dir, {"THREE"}, error)) << error;
    EXPECT_EQ(readAll(dir / "log.txt"), "ONE\nTWO\nTHREE\n");
}
