// The snapshot's 516-byte header and record area, the parked cards, and
// the snapshots that must be refused.
#include "files_fixture.h"

#include <cstring>

namespace vok::test {
namespace {

class SnapshotTest : public FilesTest {
  protected:
    std::string snap() { return "C:\\DATA\\S.BIN"; }
    void add(const std::string& line1, std::int16_t number, std::uint8_t mark) {
        std::string text = card({line1});
        ASSERT_NE(appendRecord(text.c_str(), number, mark), PlaceNone);
        markNumber(number);
    }
    static std::uint16_t word(const std::string& bytes, std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                          (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
    }
};

TEST_F(SnapshotTest, EmptyStoreGives536Bytes) {
    ASSERT_TRUE(writeSnapshot(snap()));
    std::string bytes = readData("S.BIN");
    ASSERT_EQ(bytes.size(), 536u);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 0xE1);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[1]), 0xF5);
    EXPECT_EQ(readSnapshot(snap()), 1);
    EXPECT_EQ(recordStore().count, 0);
}

TEST_F(SnapshotTest, HeaderLayout) {
    ProcessState& ps = process();
    ps.currentFileName = "PHONES.VOK";
    ps.savedStateFlags = 1;
    fileState().cardLogPath = "C:\\DATA\\PHONES.LOG";
    add("A", 7, 0);
    recordStore().numberCursor = 99;
    recordStore().changeCount = 3;
    std::string tmpl = card({"T"});
    std::memcpy(recordStore().cardTemplate.data(), tmpl.c_str(), tmpl.size() + 1);
    recordStore().hasTemplate = true;
    ASSERT_TRUE(writeSnapshot(snap()));
    std::string b = readData("S.BIN");
    EXPECT_EQ(b.substr(2, 3), std::string("C:\0", 3));
    EXPECT_EQ(b.substr(6, 7), std::string("\\DATA\\\0", 7));
    EXPECT_EQ(b.substr(142, 11), std::string("PHONES.VOK\0", 11));
    EXPECT_EQ(b.substr(158, 18), "C:\\DATA\\PHONES.LOG");
    EXPECT_EQ(word(b, 222), 1);
    EXPECT_EQ(word(b, 224), 99);
    EXPECT_EQ(word(b, 226), 3);
    EXPECT_EQ(word(b, 230), 1);
    EXPECT_EQ(b.substr(232, tmpl.size()), tmpl);
    EXPECT_EQ(b[516], 'A');
    EXPECT_EQ(b.size(), 516 + tmpl.size() + 1 + 3 + 20);
}

TEST_F(SnapshotTest, CardsNumbersAndMarksSurvive) {
    add("ALPHA", 3, MarkEdited | MarkFileSelected);
    add("BETA", -9, MarkFileDeletion);
    add("GAMMA", 12, MarkFileP);
    std::string deleted = card({"DELETED"});
    appendRecord(deleted.c_str(), 13, 0);
    deleteAt(3);
    ASSERT_TRUE(writeSnapshot(snap()));
    std::string bytes = readData("S.BIN");
    EXPECT_EQ(bytes.find("DELETED"), std::string::npos);
    resetStore();
    ASSERT_EQ(readSnapshot(snap()), 1);
    std::vector<Card> expected = {{card({"ALPHA"}), 3, MarkEdited | MarkFileSelected},
                                  {card({"BETA"}), -9, MarkFileDeletion},
                                  {card({"GAMMA"}), 12, MarkFileP}};
    EXPECT_EQ(cards(), expected);
    EXPECT_TRUE(numberInUse(9));
    EXPECT_EQ(recordStore().numberCursor, 12);
}

TEST_F(SnapshotTest, RefusedSnapshotsLeaveTheStoreEmpty) {
    add("ALPHA", 1, 0);
    ASSERT_TRUE(writeSnapshot(snap()));
    const std::string good = readData("S.BIN");
    std::string wrongSignature = good;
    wrongSignature[0] = 'X';
    std::string tooLarge = good.substr(0, 516) + std::string(DefaultStoreSize + 100, 'Z');
    // clang-format off
    const std::string bad[] = {
        "",                          // empty
        good.substr(0, 300),         // header cut short
        good.substr(0, 518),         // area cut inside the card
        good.substr(0, 516 + 4),     // no end marker
        wrongSignature,
        tooLarge,                    // more than the store holds
    };
    // clang-format on
    for (const std::string& b : bad) {
        writeData("S.BIN", b);
        add("STALE", 2, 0);
        EXPECT_EQ(readSnapshot(snap()), 0) << b.size();
        EXPECT_EQ(recordStore().count, 0);
        EXPECT_EQ(bytesInUse(), 0u);
        EXPECT_EQ(readData("S.BIN"), b);
    }
    EXPECT_EQ(readSnapshot("C:\\DATA\\NONE.BIN"), 0);
}

TEST_F(SnapshotTest, ACorruptSnapshotFallsBackToTheText) {
    writeData("C.VOK", "00001\r\nALPHA||||||||||\r\n00001\x1A");
    writeData("C.BIN", "garbage");
    ASSERT_EQ(openNamed("C.VOK"), LoadDone);
    ASSERT_EQ(recordStore().count, 1);
    EXPECT_EQ(std::string(textOf(0)), card({"ALPHA"}));
}

TEST_F(SnapshotTest, OpeningFromASnapshotKeepsTheChosenDirectory) {
    add("ALPHA", 1, 0);
    process().browseDir = "\\ELSEWHERE\\";
    ASSERT_TRUE(writeSnapshot("C:\\DATA\\C.BIN"));
    process().browseDir = "\\DATA\\";
    writeData("C.VOK", "00001\r\nOTHER||||||||||\r\n00001\x1A");
    resetStore();
    ASSERT_EQ(openNamed("C.VOK"), LoadDone);
    EXPECT_EQ(std::string(textOf(0)), card({"ALPHA"}));
    EXPECT_EQ(process().browseDir, "\\DATA\\");
    EXPECT_EQ(process().currentFileDir, "\\DATA\\");
}

TEST_F(SnapshotTest, ParkedCards) {
    tp.files.makeDirectory("C:\\PROG");
    add("PARKED", 5, MarkEdited);
    process().savedStateFlags = 1;
    process().browseDir = "\\PARK\\";
    ASSERT_TRUE(writeParkedCards());
    EXPECT_TRUE(tp.files.exists("C:\\PROG\\VOK_$BF.DAT"));
    resetStore();
    process().savedStateFlags = 0;
    process().browseDir = "\\DATA\\";
    ASSERT_TRUE(readParkedCards());
    EXPECT_EQ(cards(), (std::vector<Card>{{card({"PARKED"}), 5, MarkEdited}}));
    EXPECT_EQ(process().savedStateFlags, 1);
    EXPECT_EQ(process().browseDir, "\\PARK\\");
}

TEST_F(SnapshotTest, APathTooLongForTheHeaderIsNotWritten) {
    process().browseDir = "\\" + std::string(70, 'D') + "\\";
    writeData("S.BIN", "old");
    EXPECT_FALSE(writeSnapshot(snap()));
    EXPECT_FALSE(dataExists("S.BIN")); // an old snapshot would no longer match
}

} // namespace
} // namespace vok::test

namespace vok::test {
namespace {

// A header cursor outside the numbers, or a deletion-marked card with the
// highest number, still leaves the cursor at the highest number loaded.
TEST_F(SnapshotTest, CursorEndsAtTheHighestNumberLoaded) {
    add("ALPHA", 3, 0);
    add("BETA", -7, MarkFileDeletion);
    recordStore().numberCursor = 7;
    ASSERT_TRUE(writeSnapshot(snap()));
    std::string bytes = readData("S.BIN");
    ASSERT_GT(bytes.size(), 226u);
    bytes[224] = '\xFF'; // cursor 0x7FFF
    bytes[225] = '\x7F';
    writeData("S.BIN", bytes);
    resetStore();
    ASSERT_EQ(readSnapshot(snap()), 1);
    EXPECT_EQ(recordStore().numberCursor, 7);
}

} // namespace
} // namespace vok::test
