// A failure of every kind (I/O error, disk full, access refused) or a kill
// at every file call of a save, a merge, a snapshot and the parked cards: the card file is always
// the old or the new one whole, the backup the older backup or the old file whole, and after a
// reported failure everything is as it was.
#include "files_fixture.h"

#include "core/critical_error.h"
#include "core/last_file.h"
#include "core/recovery.h"

#include <algorithm>
#include <cerrno>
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
                                               {96, "%d cards written to %s"},
                                               {20, "WRITE FAULT"},
                                               {21, "READ FAULT"},
                                               {30, "ON C"},
                                               {328, "DOS ERROR %s %s"},
                                               {329, "RETRY?"}}));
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

// The host errors a disk gives; the first two reach the critical-error
// prompt, a refused access is an ordinary failure.
struct FaultKind {
    const char* name;
    int error;
    bool critical;
};
constexpr FaultKind FaultKinds[] = {
    {"I/O error", EIO, true},
    {"disk full", ENOSPC, true},
    {"access refused", EACCES, false},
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
        for (const FaultKind* kind : {&FaultKinds[0], &FaultKinds[1], &FaultKinds[2],
                                      static_cast<const FaultKind*>(nullptr)}) {
            SCOPED_TRACE((kind ? kind->name : "killed") + std::string(" at call ") +
                         std::to_string(n));
            prepareChangedStore();
            if (kind == nullptr) {
                runKilledAt(n, merge);
            } else {
                tp.failAt(n, kind->error);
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

// Every kind of disk failure at every call of a save, with the user
// answering the critical-error prompt "no" and "yes": the files are old or
// new whole, nothing is left behind, the prompt names the failure's kind,
// and success is shown only when the new file is in place. Retrying a
// failure that has passed ends as a clean save.
TEST_F(CrashSafetyTest, SaveFailingWithEachKindTellsTheTruth) {
    prepareChangedStore();
    const long calls = countCalls([] { saveCardFile(true); });
    const std::string newFile = readData("CARDS.VOK");
    installCriticalErrorHandler();
    std::string seen, answer;
    int waits = 0;
    tp.onKeysExhausted = [&](TestPlatform& p) {
        std::string screen = p.screenText();
        if (seen.size() < screen.size() ||
            seen.compare(seen.size() - screen.size(), screen.size(), screen) != 0)
            seen += screen;
        p.pushText(++waits > 20 ? "\x1B" : answer);
    };
    for (const FaultKind& kind : FaultKinds) {
        for (const char* reply : {"N", "Y"}) {
            if (!kind.critical && reply[0] == 'Y')
                continue;
            std::set<std::string> outcomes;
            for (long n = 1; n <= calls; ++n) {
                SCOPED_TRACE(std::string(kind.name) + ", answer " + reply + ", call " +
                             std::to_string(n));
                prepareChangedStore();
                criticalErrorCount() = 0;
                seen.clear();
                answer = reply;
                waits = 0;
                tp.failAt(n, kind.error);
                bool unwound = false;
                try {
                    saveCardFile(true);
                } catch (const RecoveryPoint&) {
                    unwound = true;
                }
                const bool deleteFailed = tp.failedOn(FileCall::Delete);
                tp.resetFaults();
                const int changes = recordStore().changeCount;
                const std::string file = readData("CARDS.VOK"), backup = readData("CARDS.BAK");
                const bool prompted = seen.find("DOS ERROR") != std::string::npos;
                const bool success = seen.find("cards written") != std::string::npos;
                EXPECT_TRUE(file == oldFile || file == newFile);
                EXPECT_TRUE(backup == OlderBackup || backup == oldFile);
                if (file == newFile) {
                    EXPECT_EQ(backup, oldFile);
                }
                EXPECT_EQ(cardsOnDisk(), file == newFile ? NewCards : OldCards);
                // Only a deletion the user gave up after the new file was in
                // place leaves what it was deleting (the next save clears it).
                for (const char* left : {"VK$SAVE.TMP", "VK$BAK.TMP", "VK$OBAK.TMP", "VK$BIN.TMP"})
                    EXPECT_TRUE(!dataExists(left) || (file == newFile && unwound && deleteFailed))
                        << left;
                // A failure is never shown as a save.
                if (success) {
                    EXPECT_EQ(file, newFile);
                    EXPECT_FALSE(unwound);
                } else {
                    EXPECT_TRUE(unwound || seen.find("KEPT") != std::string::npos ||
                                seen.find("CHANGED") != std::string::npos)
                        << seen;
                }
                if (!kind.critical) {
                    EXPECT_FALSE(prompted);
                } else if (prompted) {
                    const bool readFault = seen.find("READ FAULT ON C") != std::string::npos;
                    const bool writeFault = seen.find("WRITE FAULT ON C") != std::string::npos;
                    EXPECT_TRUE(kind.error == EIO ? readFault || writeFault : writeFault) << seen;
                }
                if (reply[0] == 'Y' && prompted) {
                    EXPECT_TRUE(success) << seen;
                }
                outcomes.insert(success ? "saved" : unwound ? "unwound" : "kept");
                // Changes are forgotten only once they are on the disk.
                if (success) {
                    EXPECT_EQ(changes, 0);
                } else if (file == oldFile) {
                    EXPECT_EQ(changes, 1);
                }
            }
            EXPECT_TRUE(outcomes.count("saved"));
            EXPECT_TRUE(outcomes.size() > 1 || reply[0] == 'Y') << kind.name;
        }
    }
    tp.setCriticalErrorHook(nullptr);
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
// and a failure of any kind leaves the old one.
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

            for (const FaultKind& kind : FaultKinds) {
                SCOPED_TRACE(kind.name);
                tp.writeHostFile(t.path, "OLD");
                tp.failAt(n, kind.error);
                bool ok = t.write();
                tp.resetFaults();
                EXPECT_EQ(tp.readHostFile(t.path), ok ? written : "OLD");
            }
        }
    }
}

// The last-file note names the old card file or the new one, never a
// part of a path: a note cut short would send the next start to another
// file.
TEST_F(CrashSafetyTest, LastFileNoteFailingOrKilledAtEveryCall) {
    const std::string note = "C:\\PROG\\VK$FILE0.TXT";
    const std::string oldNote = "C:\\DATA\\OLD.VOK\r\n1\r\n";
    ProcessState& ps = process();
    auto remember = [&] {
        ps.currentFileName = "CARDS.VOK";
        ps.deviceTag = "4321";
        lastFileNote(NoteRememberCurrent);
    };
    tp.writeHostFile(note, oldNote);
    const long calls = countCalls(remember);
    const std::string newNote = tp.readHostFile(note);
    ASSERT_EQ(newNote, "C:\\DATA\\CARDS.VOK\r\n4321\r\n");
    for (long n = 1; n <= calls; ++n) {
        SCOPED_TRACE("call " + std::to_string(n));
        tp.writeHostFile(note, oldNote);
        ASSERT_TRUE(runKilledAt(n, remember));
        std::string after = tp.readHostFile(note);
        EXPECT_TRUE(after == oldNote || after == newNote) << after;
        for (const FaultKind& kind : FaultKinds) {
            SCOPED_TRACE(kind.name);
            tp.writeHostFile(note, oldNote);
            tp.failAt(n, kind.error);
            remember();
            tp.resetFaults();
            after = tp.readHostFile(note);
            EXPECT_TRUE(after == oldNote || after == newNote) << after;
            EXPECT_FALSE(tp.files.exists("C:\\PROG\\VK$SAVE.TMP"));
        }
    }
}

} // namespace
} // namespace vok::test
