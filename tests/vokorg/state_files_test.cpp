// The organiser emulator's state files: escapes, card lists, settings,
// remotes, and a whole directory saved and loaded again.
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

TEST(VokorgStateFiles, Remotes) {
    std::vector<Remote> remotes;
    std::string error;
    ASSERT_TRUE(parseRemotes("# remotes\n"
                             "name=BERLIN dial=030\\x201234 answer=ack answer_ms=300 "
                             "verdict=nak verdict_ms=50 password=PW\n"
                             "name=PARIS dial=0033\n",
                             remotes, error))
        << error;
    ASSERT_EQ(remotes.size(), 2u);
    EXPECT_EQ(remotes[0].dial, "030 1234");
    EXPECT_EQ(remotes[0].answerMs, 300);
    EXPECT_EQ(remotes[0].verdict, Verdict::Nak);
    EXPECT_EQ(remotes[0].verdictMs, 50);
    EXPECT_EQ(remotes[0].password, "PW");
    EXPECT_EQ(remotes[1].answer, DialAnswer::Answer);
    EXPECT_EQ(remotes[1].verdict, Verdict::Ack);
    EXPECT_EQ(remotes[1].password, PlaceholderPassword);

    // A name becomes part of a file name, so path characters are refused.
    for (const char* bad :
         {"name=../x dial=1\n", "name=A\n", "dial=1\n", "name=A dial=1 answer=maybe\n",
          "name=A dial=1\nname=A dial=2\n", "name=A dial=1 colour=red\n"})
        EXPECT_FALSE(parseRemotes(bad, remotes, error)) << bad;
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
    EXPECT_TRUE(state.remotes.empty());
}

TEST_F(StateDirectory, SavesAndLoadsEverything) {
    writeAll(dir / "remotes.txt", "name=BERLIN dial=0301234\n");
    OrganiserState state;
    std::string error;
    ASSERT_TRUE(loadState(dir, state, error)) << error;
    state.cardPassword = "ABC";
    state.cards[5] = "FIVE\nLINES";
    state.backup[1] = "STARTER";
    state.remotes[0].cards[7] = "SEVEN";
    state.remotes[0].messages.push_back("HELLO\\THERE");
    ASSERT_TRUE(saveState(dir, state, error)) << error;

    EXPECT_EQ(readAll(dir / "remote-BERLIN.messages.txt"), "HELLO\\\\THERE\n");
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
    ASSERT_EQ(loaded.remotes.size(), 1u);
    EXPECT_EQ(loaded.remotes[0].cards, state.remotes[0].cards);
    EXPECT_EQ(loaded.remotes[0].messages, state.remotes[0].messages);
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
