// A failure or a kill at every file call of a save, a merge, a snapshot and
// the parked cards: the card file is always the old or the new one whole,
// the backup the older backup or the old file whole, and after a reported
// failure everything is as it was.
#include "files_fixture.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

namespace vok::test {
namespace {

constexpr const char* OlderBackup = "00001\r\nOLDEST||||||||||\r\n00001\x1A";

class CrashSafetyTest : public FilesTest {
  protected:
    void SetUp() override {
        FilesTest::SetUp();
        catalog().loadLines(messageTexts(400, {{86, "MA"},
                                               {388, "KEPT %s"},
                                               {389, "CHANGED %s"},
                                               {82, "%d cards read from %s"},
                                               {84, "%d cards added, %ld bytes"},
                                               {96, "%d cards written to %s"}}));
        tp.onKeysExhausted = [](TestPlatform& p) { p.pushKey(KeyEsc); };
        tp.files.makeDirectory("C:\\PROG");
    }

    // CARDS.VOK with two cards, its older backup and its snapshot; the store
    // holds the file with one card more.
    void prepareChangedStore() {
        for (const char* left : {"CARDS.VOK", "CARDS.BAK", "CARDS.BIN", "VK$SAVE.TMP", "VK$BAK.TMP",
                                 "VK$OBAK.TMP", "VK$BIN.TMP"})
            tp.files.remove(std::string("C:\\DATA\\") + left);
        writeData("CARDS.VOK", "00001\r\n" + bars({"ADAMS"}) + "\r\n00002\r\n" + bars({"BAKER"}) +
                                   "\r\n00002\x1A");
        writeData("CARDS.BAK", OlderBackup);
        ASSERT_EQ(openNamed("CARDS.VOK"), LoadDone);
        ASSERT_TRUE(writeSnapshot("C:\\DATA\\CARDS.BIN"));
        resetStore();
        ASSERT_EQ(openNamed("CARDS.VOK"), LoadDone);
        std::string text = card({"CLARK"});
        ASSERT_NE(appendRecord(text.c_str(), 3, 0), PlaceNone);
        markNumber(3);
        recordStore().changeCount = 1;
        oldFile = readData("CARDS.VOK");
        oldSnapshot = readData("CARDS.BIN");
    }

    // Runs an operation under no fault and counts its file calls.
    long countCalls(const std::function<void()>& op) {
        tp.resetFaults();
        op();
        return tp.fileCalls();
    }

    // Runs an operation with a kill at call n; true when it was reached.
    bool runKilledAt(long n, const std::function<void()>& op) {
        tp.killAt(n);
        bool killed = false;
        try {
            op();
        } catch (const FaultPlatform::Killed&) {
            killed = true;
        }
        tp.resetFaults();
        return killed;
    }

    // The cards a fresh start finds in CARDS.VOK (its snapshot preferred).
    std::vector<std::string> cardsOnDisk() {
        resetStore();
        std::vector<std::string> names;
        if (openNamed("CARDS.VOK") != LoadDone)
            return names;
        for (const Card& c : cards())
            names.push_back(c.text.substr(0, c.text.find('\n')));
        return names;
    }

    std::string oldFile, oldSnapshot;
};

const std::vector<std::string> OldCards = {"ADAMS", "BAKER"};
const std::vector<std::string> NewCards = {"ADAMS", "BAKER", "CLARK"};

TEST_F(CrashSafetyTest, SaveKilledAtEveryFileCall) {
    prepareChangedStore();
    const long calls = countCalls([] { saveCardFile(true); });
    const std::string newFile = readData("CARDS.VOK");
    ASSERT_NE(newFile, oldFile);
    ASSERT_EQ(readData("CARDS.BAK"), oldFile);
    ASSERT_GT(calls, 8);
    for (long n = 1; n <= calls; ++n) {
        SCOPED_TRACE("killed at file call " + std::to_string(n));
        prepareChangedStore();
        ASSERT_TRUE(runKilledAt(n, [] { saveCardFile(true); }));
        const std::string file = readData("CARDS.VOK"), backup = readData("CARDS.BAK");
        EXPECT_TRUE(file == oldFile || file == newFile);
        EXPECT_TRUE(backup == OlderBackup || backup == oldFile);
        // The old file never stands without the backup of what it replaced.
        if (file == newFile) {
            EXPECT_EQ(backup, oldFile);
        }
        std::vector<std::string> found = cardsOnDisk();
        EXPECT_EQ(found, file == newFile ? NewCards : OldCards);
    }
}

TEST_F(CrashSafetyTest, SaveFailingAtEveryFileCall) {
    prepareChangedStore();
    const long calls = countCalls([] { saveCardFile(true); });
    const std::string newFile = readData("CARDS.VOK");
    std::set<std::string> outcomes;
    for (long n = 1; n <= calls; ++n) {
        SCOPED_TRACE("failed at file call " + std::to_string(n));
        prepareChangedStore();
        tp.failAt(n);
        saveCardFile(true);
        tp.resetFaults();
        const std::string screen = tp.screenText();
        const std::string file = readData("CARDS.VOK"), backup = readData("CARDS.BAK");
        if (screen.find("KEPT") != std::string::npos) {
            outcomes.insert("kept");
            EXPECT_EQ(file, oldFile);
            EXPECT_EQ(backup, OlderBackup);
            EXPECT_EQ(readData("CARDS.BIN"), oldSnapshot);
            EXPECT_EQ(recordStore().changeCount, 1);
            EXPECT_EQ(cardsOnDisk(), OldCards);
        } else if (screen.find("CHANGED") != std::string::npos) {
            outcomes.insert("changed");
            EXPECT_EQ(file, oldFile);
            EXPECT_TRUE(backup == OlderBackup || backup == oldFile);
            EXPECT_EQ(cardsOnDisk(), OldCards);
        } else {
            // A failure the save could go round (a link refused: a copy) or
            // one after the new file was in place.
            outcomes.insert("saved");
            EXPECT_EQ(file, newFile);
            EXPECT_EQ(backup, oldFile);
            EXPECT_EQ(recordStore().changeCount, 0);
            EXPECT_EQ(cardsOnDisk(), NewCards);
        }
        for (const char* left : {"VK$SAVE.TMP", "VK$BAK.TMP", "VK$OBAK.TMP"})
            EXPECT_FALSE(dataExists(left)) << left;
    }
    EXPECT_TRUE(outcomes.count("kept"));
    EXPECT_TRUE(outcomes.count("saved"));
}

TEST_F(CrashSafetyTest, MergeFailingOrKilledLosesNoCard) {
    writeData("OTHER.VOK",
              "00001\r\n" + bars({"ZETA"}) + "\r\n00005\r\n" + bars({"YORK"}) + "\r\n00005\x1A");
    auto merge = [this] { openNamed("OTHER.VOK", true); };
    prepareChangedStore();
    const long calls = countCalls(merge);
    ASSERT_GT(calls, 0);
    for (long n = 1; n <= calls; ++n) {
        for (bool kill : {false, true}) {
            SCOPED_TRACE((kill ? "killed" : "failed") + std::string(" at call ") +
                         std::to_string(n));
            prepareChangedStore();
            if (kill) {
                runKilledAt(n, merge);
            } else {
                tp.failAt(n);
                merge();
                tp.resetFaults();
            }
            std::vector<std::string> names;
            for (const Card& c : cards())
                names.push_back(c.text.substr(0, c.text.find('\n')));
            for (const std::string& name : NewCards)
                EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
            EXPECT_EQ(readData("CARDS.VOK"), oldFile);
            EXPECT_EQ(readData("CARDS.BIN"), oldSnapshot);
        }
    }
}

// Opening another file with changes in the store: a save that fails, or
// Esc at the question, keeps the store; only "no" gives the changes up.
TEST_F(CrashSafetyTest, OpeningAnotherFileNeverDropsChangesUnasked) {
    writeData("OTHER.VOK", "00001\r\n" + bars({"ZETA"}) + "\r\n00001\x1A");
    auto names = [this] {
        std::vector<std::string> out;
        for (const Card& c : cards())
            out.push_back(c.text.substr(0, c.text.find('\n')));
        return out;
    };
    prepareChangedStore();
    tp.pushKey(KeyEsc);
    EXPECT_EQ(loadCardFile(SourceAsk, false), LoadCancelled);
    EXPECT_EQ(names(), NewCards);

    // "Yes", and the save fails: a directory has the temporary file's name.
    prepareChangedStore();
    ASSERT_TRUE(tp.files.makeDirectory("C:\\DATA\\VK$SAVE.TMP"));
    tp.pushText("Y");
    tp.pushKey(KeyEnter);
    tp.pushKey(KeyEnter); // the save dialogue's offered name
    EXPECT_EQ(loadCardFile(SourceAsk, false), LoadCancelled);
    EXPECT_NE(tp.screenText().find("KEPT"), std::string::npos);
    EXPECT_EQ(names(), NewCards);
    EXPECT_EQ(recordStore().changeCount, 1);
}

// The snapshot and the parked cards: the file is the old or the new one,
// and a failure leaves the old one.
TEST_F(CrashSafetyTest, SnapshotAndParkedCardsKilledOrFailingAtEveryCall) {
    struct Target {
        const char* what;
        std::string path;
        std::function<bool()> write;
    };
    const Target targets[] = {
        {"snapshot", "C:\\DATA\\CARDS.BIN", [] { return writeSnapshot("C:\\DATA\\CARDS.BIN"); }},
        {"parked cards", "C:\\PROG\\VOK_$BF.DAT", [] { return writeParkedCards(); }},
    };
    for (const Target& t : targets) {
        prepareChangedStore();
        tp.writeHostFile(t.path, "OLD");
        const long calls = countCalls([&] { ASSERT_TRUE(t.write()); });
        const std::string written = tp.readHostFile(t.path);
        for (long n = 1; n <= calls; ++n) {
            SCOPED_TRACE(std::string(t.what) + ", call " + std::to_string(n));
            tp.writeHostFile(t.path, "OLD");
            ASSERT_TRUE(runKilledAt(n, [&] { t.write(); }));
            std::string after = tp.readHostFile(t.path);
            EXPECT_TRUE(after == "OLD" || after == written);

            tp.writeHostFile(t.path, "OLD");
            tp.failAt(n);
            bool ok = t.write();
            tp.resetFaults();
            EXPECT_EQ(tp.readHostFile(t.path), ok ? written : "OLD");
        }
    }
}

} // namespace
} // namespace vok::test
