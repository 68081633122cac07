// The transfer operations against the test organiser on the virtual clock:
// the opening handshake and its fall-backs, the password file, full and
// incremental sends with their retries and resumes, memory full, the
// password hand-over, the backup, the restore and the erase.
#include "core/last_file.h"
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/recovery.h"
#include "link/backup.h"
#include "link/connection.h"
#include "link/erase.h"
#include "link/exchange.h"
#include "link/link_log.h"
#include "link/passwords.h"
#include "link/restore.h"
#include "link/send_cards.h"
#include "link_fixture.h"
#include "organiser_model.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace vok {
namespace {

using test::LinkTest;
using test::OrganiserModel;

// Runs whole transfers between the link code and an OrganiserModel on COM1, then compares the
// store, the model, the log and the password file. SetUp starts the transfers with a small message
// catalogue and puts a fresh model on the line; the tests then switch its faults on. Cards pass
// from the store through frames into the model's maps, and its list of received entries shows the
// order and number of commands. The store, passwords, options and process state are global, so a
// test sets what it depends on before it calls a transfer.
class TransferTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        std::map<int, std::string> texts = {
            {MsgNoAnswer, "No answer (%s)"},
            {MsgTransferStopped, "Stopped at card %d"},
            {MsgOrganiserFull, "Organiser full"},
            {MsgCardsSent, "%d cards sent"},
            {MsgChangedCardSent, "%d changed card sent"},
            {MsgBackupCardsAdded, "%d added, %d rejected"},
            {MsgPlaceholderRefused, "Placeholder refused"},
        };
        // The starter card's lines get numbered texts, so the erase test can recognise the first
        // one as LINE1.
        for (int n = MsgStarterCardFirst; n <= MsgStarterCardLast; ++n)
            texts[n] = "LINE" + std::to_string(n - MsgStarterCardFirst + 1);
        startTransfers(texts);
        org = std::make_unique<OrganiserModel>(com1);
    }

    void TearDown() override {
        process().unattended = false;
        LinkTest::TearDown();
    }

    // Cards "CARD 01" ... in list order, numbered 1...
    void addCards(int n) {
        // Card number i lands at list position i - 1. Many expectations below rest on this, for
        // example that a downward walk over three cards starts with frame 3.
        for (int i = 1; i <= n; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "CARD %02d\nSTREET %d", i, i);
            appendRecord(text, static_cast<std::int16_t>(i), 0);
            markNumber(i);
        }
        markIndexStale();
    }

    // The organiser's card index equals the store's cards that qualify.
    void expectOrganiserHolds(const std::vector<int>& positions) {
        // The whole map is compared, so a card that should have been removed fails the test just
        // as a missing one does.
        std::map<int, std::string> expected;
        for (int p : positions)
            expected[numberAt(p)] = textOf(recordAt(p));
        EXPECT_EQ(org->cards, expected);
    }

    std::vector<int> allPositions() {
        std::vector<int> v;
        for (int p = 0; p < recordStore().count; ++p)
            v.push_back(p);
        return v;
    }

    int editedCount() {
        int n = 0;
        for (int p = 0; p < recordStore().count; ++p)
            n += (markOf(recordAt(p)) & MarkEdited) ? 1 : 0;
        return n;
    }

    std::unique_ptr<OrganiserModel> org;
};

// --- Opening handshake --------------------------------------------------

TEST_F(TransferTest, NoPasswordLogsInWithThePlaceholderPaddedToNine) {
    ASSERT_EQ(openExchange(LinkCommand::FullTransfer, "X"), 0);
    EXPECT_EQ(org->count("PMOSSTREE"), 1);
    EXPECT_EQ(org->count("V0000"), 1);
    // A log-in with the placeholder is remembered like any other: it becomes the accepted
    // password.
    EXPECT_EQ(passwords().acceptedPassword, "MOSSTREE");

    // A five-letter password: 'P', the password and three spaces.
    org->cardPassword = "ABCDE";
    passwords() = PasswordState{"ABCDE", "", ""};
    ASSERT_TRUE(savePasswords());
    ASSERT_EQ(openExchange(LinkCommand::FullTransfer, "X"), 0);
    EXPECT_EQ(org->count("PABCDE   "), 1);
}

TEST_F(TransferTest, RecoveryFrameIsSentOnceBeforeTheOpeningIsGivenUp) {
    // A command is sent three times while it is NAKed; only then does the
    // recovery frame go.
    org->nakOpenings = 3;
    ASSERT_EQ(openExchange(LinkCommand::FullTransfer, "X"), 0);
    EXPECT_EQ(org->count("recovery"), 1);

    // Six NAKs use up the three tries before the recovery frame and the three after it, so the
    // opening fails. The count of 2 below includes the recovery frame of the first opening.
    org->nakOpenings = 6;
    EXPECT_EQ(openExchange(LinkCommand::FullTransfer, "RUD"), -1);
    EXPECT_EQ(org->count("recovery"), 2) << "one more, not two";
    EXPECT_EQ(process().errorText, "No answer (RUD)");
}

TEST_F(TransferTest, VersionTextIsRetriedTwiceThenTheOpeningFails) {
    // Each refusal is one version command NAKed three times.
    org->nakVersions = 6;
    EXPECT_EQ(openExchange(LinkCommand::FullTransfer, "X"), 0);
    // Six NAKs refuse two version commands, three each, and the third is taken. The opening
    // command is sent again for each attempt, which gives three RUD entries.
    EXPECT_EQ(org->count("RUD"), 3);
    // Nine NAKs use up the third attempt as well, and the opening fails.
    org->nakVersions = 9;
    EXPECT_EQ(openExchange(LinkCommand::FullTransfer, "X"), -1);
    EXPECT_EQ(process().errorText.substr(0, 1), "U");
    EXPECT_TRUE(exchangeState().versionFailed);
}

TEST_F(TransferTest, RefusedPasswordsFallBackToCardPasswordThenPlaceholder) {
    // Accepted A refused, card password B taken: B becomes the accepted one.
    org->cardPassword = "B";
    passwords() = PasswordState{"B", "A", ""};
    ASSERT_TRUE(savePasswords());
    ASSERT_EQ(openExchange(LinkCommand::FullTransfer, "X"), 0);
    EXPECT_EQ(passwords().acceptedPassword, "B");
    EXPECT_EQ(org->count("PA       "), 3) << "a NAKed command goes three times";
    EXPECT_EQ(org->count("PB       "), 1);

    // Nothing known fits: three offers, the placeholder last, message 179.
    org->cardPassword = "Z";
    org->received.clear();
    passwords() = PasswordState{"B", "A", ""};
    ASSERT_TRUE(savePasswords());
    EXPECT_EQ(openExchange(LinkCommand::FullTransfer, "X"), -1);
    EXPECT_EQ(process().errorText, "Placeholder refused");
    std::vector<std::string> logins;
    for (const auto& r : org->received)
        if (r.size() == 9 && r[0] == 'P')
            logins.push_back(r);
    // A refused log-in arrives three times in a row. Merging neighbours keeps the order of the
    // offers while dropping the repeats.
    logins.erase(std::unique(logins.begin(), logins.end()), logins.end());
    EXPECT_EQ(logins, (std::vector<std::string>{"PA       ", "PB       ", "PMOSSTREE"}));
}

TEST_F(TransferTest, FreeMemoryReplyMustHaveItsExactShape) {
    org->memory = 1234;
    EXPECT_EQ(queryFreeMemory(0), 1234);
    EXPECT_EQ(process().deviceTag, "1234");
    // A ten-character reply (the CR one place early) gives no value.
    com1->onLine = [&](const std::string&) { com1->queue(6), com1->queueText("FREE12345\r"); };
    EXPECT_EQ(queryFreeMemory(0), -1);
}

// --- Password file ------------------------------------------------------

TEST_F(TransferTest, PasswordFileRoundTripsAndStaysPrivate) {
    passwords() = PasswordState{"CARD1", "OLD1", "BACK"};
    // The seeds include both ends of the 16-bit range; the seed is not handed to
    // unscramblePasswords(), so it has to be recoverable from the bytes.
    for (std::uint16_t seed : {0, 1, 0x1234, 0xFFFF}) {
        auto bytes = scramblePasswords(passwords(), seed);
        PasswordState back;
        ASSERT_TRUE(unscramblePasswords(bytes.data(), bytes.size(), back)) << seed;
        EXPECT_EQ(back.cardPassword, "CARD1");
        EXPECT_EQ(back.acceptedPassword, "OLD1");
        EXPECT_EQ(back.backupPassword, "BACK");
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("CARD1"), std::string::npos)
            << "scrambled";
    }
    ASSERT_TRUE(savePasswords());
    std::string host = tp.hostPath("C:\\PROG\\VOK_$AP.DAT");
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, PasswordFileBytes);
    passwords() = PasswordState{};
    loadPasswords();
    EXPECT_EQ(passwords().cardPassword, "CARD1");
    EXPECT_EQ(passwords().backupPassword, "BACK");
}

TEST_F(TransferTest, ShortLongOrGarbledPasswordFileReadsAsEmpty) {
    passwords() = PasswordState{"CARD1", "", "BACK"};
    auto good = scramblePasswords(passwords(), 77);
    std::string valid(good.begin(), good.end());
    std::string garbled = valid;
    // Two bytes are altered and the length stays as it was, so this case has to be refused by its
    // contents and not by its size.
    garbled[3] = static_cast<char>(garbled[3] ^ 0x40);
    garbled[5] = static_cast<char>(garbled[5] ^ 0x11);
    for (const std::string& contents :
         {valid.substr(0, 79), valid + "X", std::string(80, '\xFF'), garbled}) {
        tp.writeHostFile("C:\\PROG\\VOK_$AP.DAT", contents);
        // Non-empty passwords are put in memory first, so a load that returned early without
        // clearing them would be noticed.
        passwords() = PasswordState{"STALE", "", "STALE"};
        loadPasswords();
        EXPECT_EQ(passwords().cardPassword, "");
        EXPECT_EQ(passwords().backupPassword, "");
    }
}

TEST_F(TransferTest, PasswordsNeverReachTheLogOrTheTrace) {
    org->cardPassword = "SECRET";
    passwords() = PasswordState{"SECRET", "WRONG", ""};
    ASSERT_TRUE(savePasswords());
    // The first offer is refused: its line goes to the log as an error.
    com1->lineScript.clear();
    ASSERT_EQ(openExchange(LinkCommand::FullTransfer, "X"), 0);
    addCards(2);
    transferCards(0);
    EXPECT_EQ(logText().find("SECRET"), std::string::npos);
    EXPECT_EQ(logText().find("WRONG"), std::string::npos);
    EXPECT_EQ(tp.screenText().find("SECRET"), std::string::npos);
}

// --- Sending ------------------------------------------------------------

TEST_F(TransferTest, FullSendPutsEveryEligibleCardOnTheOrganiser) {
    addCards(8);
    toggleSelect(1, false);       // selected
    toggleSelect(2, true);        // marked for deletion
    setMarkBits(recordAt(3), 20); // from a backup (P)
    for (int p = 0; p < 8; ++p)
        setMarkBits(recordAt(p), MarkEdited);
    // A card the store does not know: the full transfer has to remove it, since the comparison
    // below has no number 99.
    org->cards[99] = "OLD CARD";
    EXPECT_EQ(sendCards(SendMode::Interactive, true), 0);
    // Plain and selected cards go; the deletion-marked and the P card do not.
    expectOrganiserHolds({0, 1, 4, 5, 6, 7});
    EXPECT_EQ(org->count("RUD"), 1);
    // MarkEdited is cleared exactly on the acknowledged cards.
    EXPECT_TRUE(markOf(recordAt(2)) & MarkEdited);
    EXPECT_TRUE(markOf(recordAt(3)) & MarkEdited);
    // The two left are the cards that were not sent, at positions 2 and 3. Clearing the mark on
    // them would lose the record that they changed.
    EXPECT_EQ(editedCount(), 2);
    // The last frame (list position 0, sent last) closes the batch.
    EXPECT_EQ(org->count("recovery"), 0);
}

TEST_F(TransferTest, WalkOrderAndTheGrowingPauseFollowUp) {
    addCards(400);
    setOptionValue(Option::WalkUp, "");
    ASSERT_EQ(transferCards(0), TransferDone);
    expectOrganiserHolds(allPositions());
    std::vector<int> order;
    for (const auto& r : org->received)
        if (r.rfind("frame ", 0) == 0)
            order.push_back(std::stoi(r.substr(6)));
    ASSERT_EQ(order.size(), 400u);
    EXPECT_EQ(order.front(), 1);
    EXPECT_EQ(order.back(), 400);
    // The pause follows the list position in whole steps of 175: 400 / 175 is 2, plus 1 gives 3
    // ticks. The downward walk below ends at the start of the list and so at 1 tick.
    EXPECT_EQ(serialPort().sendDelayTicks, 400 / 175 + 1);

    // Removing the option restores the default direction, from the end of the list to its start.
    setOptionValue(Option::WalkUp, std::nullopt);
    org->received.clear();
    ASSERT_EQ(transferCards(0), TransferDone);
    std::vector<int> down;
    for (const auto& r : org->received)
        if (r.rfind("frame ", 0) == 0)
            down.push_back(std::stoi(r.substr(6)));
    EXPECT_EQ(down.front(), 400);
    EXPECT_EQ(down.back(), 1);
    EXPECT_EQ(serialPort().sendDelayTicks, 1);
}

TEST_F(TransferTest, ChangedCardsGoIncrementallyWhenTheOrganiserIsUnchanged) {
    addCards(6);
    // With nothing sent before, even a send that does not ask for a full transfer opens with RUD.
    // It also sets the state the next send is compared with.
    ASSERT_EQ(sendCards(SendMode::Interactive, false), 0);
    EXPECT_EQ(org->count("RUD"), 1);
    // One changed card and one marked for deletion.
    toggleSelect(2, false);
    setMarkBits(recordAt(2), MarkEdited);
    toggleSelect(4, true);
    org->received.clear();
    ASSERT_EQ(sendCards(SendMode::Interactive, false), 0);
    EXPECT_EQ(org->count("RUD"), 0);
    EXPECT_EQ(org->count("RIR"), 1);
    // The old copy of the changed card, then the deletion-marked card.
    EXPECT_EQ(org->deleted, (std::vector<int>{numberAt(2), numberAt(4)}));
    // The changed card is replaced by deleting its number and sending it again, hence one deletion
    // and one frame for the same number.
    EXPECT_EQ(org->count("frame " + std::to_string(numberAt(2))), 1);
    // Position 4 is missing on the organiser but still counted here: the deletion-marked card
    // keeps its place in the store, so position 5 is still the sixth card.
    expectOrganiserHolds({0, 1, 2, 3, 5});
    EXPECT_EQ(editedCount(), 0);
    EXPECT_NE(logText().find("1 changed card sent"), std::string::npos);
}

TEST_F(TransferTest, ChangedOrganiserGetsAFullTransfer) {
    addCards(4);
    ASSERT_EQ(sendCards(SendMode::Interactive, false), 0);
    // This card did not come from the PC, so the organiser no longer matches what the last send
    // left and an incremental send would build on a wrong state.
    org->cards[77] = "TYPED ON THE ORGANISER";
    toggleSelect(1, false);
    org->received.clear();
    ASSERT_EQ(sendCards(SendMode::Interactive, false), 0);
    EXPECT_EQ(org->count("RUD"), 1);
    EXPECT_EQ(org->count("RIR"), 0);
    // The organiser ends up with the store's cards alone; the card typed on it is overwritten by
    // the full transfer.
    expectOrganiserHolds(allPositions());
    // The full transfer was for that send only: the next change goes alone.
    toggleSelect(2, false);
    org->received.clear();
    ASSERT_EQ(sendCards(SendMode::Interactive, false), 0);
    EXPECT_EQ(org->count("RIR"), 1);
    EXPECT_EQ(org->count("RUD"), 0);
}

TEST_F(TransferTest, FailureAfterNineCardsResumesAtTheFailedCard) {
    for (bool up : {false, true}) {
        SCOPED_TRACE(up ? "/up" : "downwards");
        // Both directions need an empty store and a new model, otherwise cards and counters of the
        // first pass would change where the second one fails.
        resetStore();
        addCards(12);
        org = std::make_unique<OrganiserModel>(com1);
        org->nakFramesAfter = 9;
        org->nakBurst = 3; // the tenth card's three attempts
        setOptionValue(Option::WalkUp, up ? std::optional<std::string>("") : std::nullopt);
        ASSERT_EQ(sendCards(SendMode::Interactive, false), 0);
        EXPECT_EQ(org->count("RUD"), 1);
        EXPECT_EQ(org->count("RIR"), 1) << "the resumed attempt keeps what arrived";
        // The card deleted before resuming is the tenth of the walk: the one
        // that failed, not the card at list position 9.
        const int failedPosition = up ? 9 : 12 - 10;
        // Downwards the walk starts at position 11, so its tenth card is at 11 - 9 = 2 and has
        // number 3; upwards it is at position 9 and has number 10. An empty list would let the
        // loop below pass unchecked.
        ASSERT_FALSE(org->deleteRequests.empty());
        for (int n : org->deleteRequests)
            EXPECT_EQ(n, numberAt(failedPosition));
        expectOrganiserHolds(allPositions());
        EXPECT_EQ(editedCount(), 0);
    }
}

TEST_F(TransferTest, FailureAfterFiveMarkedCardsStartsAgain) {
    addCards(10);
    ASSERT_EQ(sendCards(SendMode::Interactive, false), 0);
    for (int p = 0; p < 8; ++p)
        toggleSelect(p, false);
    org->received.clear();
    org->deleteRequests.clear();
    // The first send already stored ten frames. Without this reset the fault, set for five stored
    // frames, would strike at the first frame of the second send.
    org->framesStored = 0;
    org->nakFramesAfter = 5;
    org->nakBurst = 3;
    ASSERT_EQ(sendCards(SendMode::Interactive, false), 0);
    // Both attempts are incremental from the first card: the old copies are
    // deleted twice and no resume deletion comes between.
    EXPECT_EQ(org->count("RIR"), 2);
    std::set<int> deletedOnce(org->deleteRequests.begin(), org->deleteRequests.end());
    EXPECT_EQ(deletedOnce.size(), 8u);
    // Eight old copies are deleted in each of the two attempts, which makes at least 16 requests,
    // while the set above holds just the eight different numbers.
    EXPECT_GE(org->deleteRequests.size(), 16u);
    expectOrganiserHolds(allPositions());
}

TEST_F(TransferTest, RetriesStopAfterTheLimitAndTheUserDecides) {
    addCards(3);
    org->nakFramesAfter = 0; // every frame refused
    EXPECT_EQ(sendCards(SendMode::Interactive, false), 0);
    // Four attempts (the limit of three retries), each frame three times.
    EXPECT_EQ(org->count("frame 3"), 12);
    EXPECT_EQ(editedCount(), 0);
    // After giving up, the choice between full and incremental is back on automatic for the next
    // send.
    EXPECT_EQ(process().fullMode, FullAuto);
}

TEST_F(TransferTest, OrganiserMemoryFullStopsForGood) {
    addCards(5);
    for (int p = 0; p < 5; ++p)
        setMarkBits(recordAt(p), MarkEdited);
    org->memoryFull = true;
    EXPECT_EQ(sendCards(SendMode::Interactive, false), 0);
    EXPECT_EQ(org->count("RUD"), 1) << "no retry";
    // No card was acknowledged, so the five keep their edited mark and stay due for a later send.
    EXPECT_EQ(editedCount(), 5);
    EXPECT_NE(logText().find("ERROR: Organiser full"), std::string::npos);
    EXPECT_EQ(org->received.back(), "EOT");
}

TEST_F(TransferTest, ChangedCardPasswordIsHandedOverOrGivenUp) {
    addCards(2);
    org->cardPassword = "A";
    passwords() = PasswordState{"B", "A", ""};
    ASSERT_TRUE(savePasswords());
    ASSERT_EQ(transferCards(0), TransferDone);
    // The organiser still has the old password, so the log-in uses the accepted one, A. The new
    // password B goes over afterwards, within the same transfer.
    EXPECT_EQ(org->count("PA       "), 1);
    EXPECT_EQ(org->count("B       "), 1) << "CAC and B padded to 8";
    EXPECT_EQ(org->cardPassword, "B");
    // Reading the file again shows that the hand-over was saved and not just changed in memory.
    // The accepted password is empty there because both sides now agree on B.
    loadPasswords();
    EXPECT_EQ(passwords().cardPassword, "B");
    EXPECT_EQ(passwords().acceptedPassword, "");

    // Refused: the old password stays on both sides.
    passwords() = PasswordState{"C", "B", ""};
    ASSERT_TRUE(savePasswords());
    org->refuseNewPassword = true;
    ASSERT_EQ(transferCards(0), TransferDone);
    EXPECT_EQ(org->cardPassword, "B");
    loadPasswords();
    // The refused password C is dropped from the file in favour of B, the one the organiser still
    // accepts.
    EXPECT_EQ(passwords().cardPassword, "B");
}

TEST_F(TransferTest, NothingToSendStillClosesTheBatch) {
    addCards(3);
    ASSERT_EQ(sendCards(SendMode::Interactive, false), 0);
    org->received.clear();
    // Incremental with no qualifying card: the identification record, then
    // it is deleted again.
    toggleSelect(0, true);
    // The card is taken off the organiser by hand, so the one marked for deletion is already gone
    // and no card is left to send.
    org->cards.erase(numberAt(0));
    resetTransferProgress();
    ASSERT_EQ(transferCards(VariantIncremental), TransferDone);
    // A batch is closed by its last frame, so with no card to send the record 9999 takes that part
    // and is removed afterwards.
    EXPECT_EQ(org->count("frame 9999"), 1);
    EXPECT_EQ(org->deleteRequests.back(), 9999);
    EXPECT_EQ(org->cards.count(9999), 0u);
}

// --- Backup and restore -------------------------------------------------

TEST_F(TransferTest, BackupAddsEveryCardOnceAndNaksACorruptedFrame) {
    for (int i = 1; i <= 100; ++i)
        org->backup[i] = "BACKUP " + std::to_string(1000 + i) + "\nTOWN";
    org->corruptSendings = {10};
    ASSERT_EQ(receiveBackup(0), 0);
    const RecordStore& rs = recordStore();
    EXPECT_EQ(rs.count, 100);
    // The 100 cards need 101 sendings because one was NAKed and repeated. The rejected count in
    // the log means refused frames, not lost cards: it is 1 although the 100 cards arrived.
    EXPECT_EQ(org->backupSent.size(), 101u) << "the corrupted frame came again";
    EXPECT_NE(logText().find("100 added, 1 rejected"), std::string::npos);
    // A backup into an empty store leaves plain cards.
    countMarks();
    EXPECT_EQ(rs.markedCount, 0);

    // Received again (a lost ACK, or a second backup): nothing is added.
    ASSERT_EQ(receiveBackup(0), 0);
    EXPECT_EQ(rs.count, 100);
}

TEST_F(TransferTest, BackupOfAnEmptyAreaEndsAtTheBudget) {
    addCards(2);
    unsigned start = tp.virtualTicks;
    ASSERT_EQ(receiveBackup(0), 0);
    // An empty backup area sends nothing that would mark an end, so the receive waits out its
    // budget and then returns success. The 40 ticks are the margin this check allows.
    EXPECT_GE(tp.virtualTicks - start, static_cast<unsigned>(BackupBudgetTicks) - 40);
    EXPECT_EQ(recordStore().count, 2);
    EXPECT_NE(logText().find("0 added, 0 rejected"), std::string::npos);
}

TEST_F(TransferTest, BackupFrameWithEmptyTextIsAcknowledgedNotAdded) {
    org->backup[1] = "";
    ASSERT_EQ(receiveBackup(0), 0);
    EXPECT_EQ(recordStore().count, 0);
    // The list still begins with its end marker, so no empty record was left behind.
    EXPECT_EQ(isEndMarker(recordAt(0)), true);
}

TEST_F(TransferTest, RestoreSendsThePCardsIntoTheBackupArea) {
    addCards(6);
    for (int p : {1, 3, 4})
        setMarkBits(recordAt(p), 20);
    // Older backup contents are replaced and not added to: number 50 is absent from the expected
    // map.
    org->backup[50] = "OLD BACKUP";
    ASSERT_EQ(restoreCards(0), 0);
    std::map<int, std::string> expected;
    for (int p : {1, 3, 4})
        expected[numberAt(p)] = textOf(recordAt(p));
    EXPECT_EQ(org->backup, expected);
    // Unlike the card password, the backup password is sent without padding. None was set here, so
    // the default KNOT is used.
    EXPECT_EQ(org->count("PKNOT"), 1);
    EXPECT_EQ(org->count("recovery"), 0) << "the third card closed the batch";
}

TEST_F(TransferTest, RestoreLogsInUpperCasedAndFallsBackToTheDefault) {
    addCards(1);
    org->backupPassword = "SESAM";
    passwords() = PasswordState{"", "", "sesam"};
    ASSERT_TRUE(savePasswords());
    ASSERT_EQ(restoreCards(0), 0);
    // The password is stored in small letters and converted for the log-in. Sent as stored, it
    // would not match the organiser's SESAM.
    EXPECT_EQ(org->count("PSESAM"), 1);

    org->backupPassword = "KNOT";
    org->received.clear();
    ASSERT_EQ(restoreCards(0), 0);
    // The stored password is tried three times before the default gets its turn, once.
    EXPECT_EQ(org->count("PSESAM"), 3);
    EXPECT_EQ(org->count("PKNOT"), 1);
}

// --- Erase --------------------------------------------------------------

TEST_F(TransferTest, UnattendedEraseLeavesTheStarterCardAndForgetsPasswords) {
    setOptionValue(Option::Erase, "");
    addCards(3);
    ASSERT_EQ(sendCards(SendMode::Interactive, false), 0);
    org->cardPassword = "A";
    passwords() = PasswordState{"A", "", "BK"};
    org->backupPassword = "BK";
    ASSERT_TRUE(savePasswords());
    // This value remains if eraseOrganiser() returns normally, so the check for 0 also shows that
    // the run ended through ProgramExit.
    int code = -1;
    try {
        eraseOrganiser();
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(org->cards.empty());
    EXPECT_EQ(org->cardPassword, "MOSSTREE");
    // The starter card goes to the backup area while the card index stays empty.
    ASSERT_EQ(org->backup.size(), 1u);
    const std::string& starter = org->backup.begin()->second;
    // Line breaks stand between the lines and not after the last one, so ten of them make eleven
    // lines.
    EXPECT_EQ(std::count(starter.begin(), starter.end(), '\n'), 10) << "eleven lines";
    EXPECT_EQ(starter.substr(0, 6), "LINE1\n");
    // The passwords are read from the file again, which shows that the erase emptied the saved set
    // too.
    loadPasswords();
    EXPECT_TRUE(passwordsEmpty());
}

TEST_F(TransferTest, UnattendedEraseExitsWithTheErrorCount) {
    setOptionValue(Option::Erase, "");
    com1->answerRate = 0; // nobody there
    // With both handlers removed and silence as the default answer, neither commands nor control
    // bytes get a reply.
    com1->onLine = nullptr;
    com1->onControl = nullptr;
    com1->lineDefault = {test::Silent};
    int code = -1;
    try {
        eraseOrganiser();
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    // The exit code is the number of errors, here the one failed attempt, where the successful
    // erase above ends with 0.
    EXPECT_EQ(code, 1);
    EXPECT_NE(logText().find("ERROR: "), std::string::npos);
}

} // namespace
} // namespace vok
