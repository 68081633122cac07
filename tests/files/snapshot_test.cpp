// The snapshot's 516-byte header and record area, the parked cards, and
// the snapshots that must be refused.
#include "files_fixture.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace vok::test {
namespace {

// Runs the snapshot through write, change and reload: cards and process state go in, writeSnapshot
// puts them in a file, the tests inspect or damage its bytes, and readSnapshot or openNamed loads
// the result. Store and process state are shared by all these calls, so most reloads come after
// resetStore; otherwise a card left from before the write could pass for a loaded one. File
// offsets are literal numbers here, so a change of layout touches several tests at once.
class SnapshotTest : public FilesTest {
  protected:
    std::string snap() { return "C:\\DATA\\S.BIN"; }
    void add(const std::string& line1, std::int16_t number, std::uint8_t mark) {
        std::string text = card({line1});
        ASSERT_NE(appendRecord(text.c_str(), number, mark), PlaceNone);
        markNumber(number);
    }
    // Reads 16 bits, low byte first: the bytes 63 00 (hex) give 99. Both go through uint8_t
    // because plain char may be signed, and a low byte of 0xFF would then set all the upper bits.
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
    // The explicit length keeps the closing zero in the comparison; from the literal alone the
    // expected string would end before it.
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
    // A record is its text, a zero, a mark byte and a two-byte number, hence text plus 4; another
    // 20 bytes close the file. The template's size can stand for the card's because "T" and "A"
    // are equally long.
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
    // BETA carries -9, yet 9 is the number in use: the sign does not count. The cursor therefore
    // ends at 12, the largest of 3, 9 and 12.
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
        // Gives the store something to lose in every round. After the first refusal it is empty,
        // and a count of 0 would otherwise prove nothing.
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
    // The two files hold different cards, so the one loaded tells which file was read. The text is
    // written first because a snapshot older than its card file is passed over.
    writeData("C.VOK", "00001\r\nOTHER||||||||||\r\n00001\x1A");
    add("ALPHA", 1, 0);
    process().browseDir = "\\ELSEWHERE\\";
    ASSERT_TRUE(writeSnapshot("C:\\DATA\\C.BIN"));
    process().browseDir = "\\DATA\\";
    resetStore();
    ASSERT_EQ(openNamed("C.VOK"), LoadDone);
    EXPECT_EQ(std::string(textOf(0)), card({"ALPHA"}));
    EXPECT_EQ(process().browseDir, "\\DATA\\");
    EXPECT_EQ(process().currentFileDir, "\\DATA\\");
}

// A card file written after its snapshot was edited outside the program:
// its text is read, so the next save keeps the edit.
TEST_F(SnapshotTest, ASnapshotOlderThanItsCardFileIsPassedOver) {
    add("FROM SNAPSHOT", 1, 0);
    ASSERT_TRUE(writeSnapshot("C:\\DATA\\C.BIN"));
    writeData("C.VOK", "00001\r\nEDITED||||||||||\r\n00001\x1A");
    std::string bin = tp.hostPath("C:\\DATA\\C.BIN");
    // Puts both file times at 1000 seconds after the epoch, so the snapshot is clearly older
    // without waiting for the clock to move on.
    struct timespec times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, bin.c_str(), times, 0), 0);
    resetStore();
    ASSERT_EQ(openNamed("C.VOK"), LoadDone);
    EXPECT_EQ(std::string(textOf(0)), card({"EDITED"}));
}

// The right signature with garbage behind it, or an area whose cards the
// views could not take apart: the text is read.
TEST_F(SnapshotTest, AnAreaThatIsNotSoundIsRefused) {
    add("ALPHA", 1, 0);
    add("BETA", 2, 0);
    ASSERT_TRUE(writeSnapshot(snap()));
    const std::string good = readData("S.BIN");
    const std::size_t area = 516;
    // The 4 bytes after ALPHA's text are the zero, the mark and the number. Counting back from
    // BETA, beta - 3 is therefore ALPHA's mark and beta - 2 its number.
    const std::size_t beta = area + card({"ALPHA"}).size() + 4;
    // Overwrites bytes in a fresh copy of the good file without changing its length, so damage
    // from one case never reaches the next.
    auto with = [&](std::size_t at, const std::string& bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    std::string garbage = good.substr(0, area);
    // The values run from 1 to 251 and are never zero, so no text ends inside these 5000 bytes.
    // For i = 1 the value is 138 + 1 = 139.
    for (int i = 0; i < 5000; ++i)
        garbage += static_cast<char>((i * 7919) % 251 + 1);
    garbage += std::string(20, '\0');
    // clang-format off
    const std::pair<const char*, std::string> bad[] = {
        {"garbage area",         garbage},
        {"count disagrees",      with(222, std::string("\x05\x00", 2))},
        {"control byte in text", with(area + 2, "\x07")},
        {"field too wide",       with(area, std::string(30, 'W'))},
        {"twelve fields",        with(area, "A" + std::string(12, '\n') + "BC")},
        {"mark beyond six bits", with(beta - 3, "\xC0")},
        {"number used twice",    with(beta + card({"BETA"}).size() + 2, std::string("\x01\x00", 2))},
        {"number zero",          with(beta - 2, std::string("\x00\x00", 2))},
    };
    // clang-format on
    for (const auto& [what, bytes] : bad) {
        writeData("S.BIN", bytes);
        EXPECT_EQ(readSnapshot(snap()), 0) << what;
        EXPECT_EQ(recordStore().count, 0) << what;
    }
    // The undamaged file still loads, so the altered bytes caused the refusals, and a refusal does
    // not block a later read.
    writeData("S.BIN", good);
    EXPECT_EQ(readSnapshot(snap()), 1);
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
    // With its two backslashes this is 72 characters. The write fails as a whole; the path is not
    // cut to fit.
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
    // The cursor is stored low byte first, hence FF before 7F. BETA's -7 counts as 7, above
    // ALPHA's 3, so 7 must replace it.
    bytes[224] = '\xFF'; // cursor 0x7FFF
    bytes[225] = '\x7F';
    writeData("S.BIN", bytes);
    resetStore();
    ASSERT_EQ(readSnapshot(snap()), 1);
    EXPECT_EQ(recordStore().numberCursor, 7);
}

} // namespace
} // namespace vok::test
