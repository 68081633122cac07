// The organiser emulator's protocol engine, driven byte by byte as the PC
// drives it: probes, openings, transfers, backup, restore, erase and the
// fault switches (the modem: modem_test.cpp).
#include "tests/vokorg/engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

using namespace vok::org;
using namespace vok::org::test;

// Shows that the bit rate is judged before the bytes are looked at: what comes at a foreign rate
// never reaches the line buffer, and it takes a half-received line with it. Rate 0 skips the
// comparison.
TEST_F(VokorgOrganiser, ProbeIsAnsweredOnlyAtItsOwnBitRate) {
    org.switches.ownBitRate = 19200;
    EXPECT_EQ(send(Enq, 115200), "");
    EXPECT_EQ(lastLog(), "DROP rate=115200 own=19200 \"\\x05\"");
    EXPECT_EQ(send(Enq, 19200), Ack);
    EXPECT_EQ(send(Enq, 0), Ack); // a device: the UART has judged the rate already
    // A command arriving at a foreign rate is lost as a whole, partial line included.
    EXPECT_EQ(send("RU", 19200), "");
    // Had this "D" been joined to the "RU" before it, the line would read "RUD" and the phase
    // would be AwaitVersion, not Idle.
    EXPECT_EQ(send("D\r", 9600), "");
    EXPECT_EQ(org.phase, Phase::Idle);
    EXPECT_EQ(cmd("RUD").size(), 0u); // the cmd helper sends at 115200
    // Also proves that "RU" is gone: if it were still buffered, the engine would see "RURUD" and
    // refuse it.
    EXPECT_EQ(send("RUD\r", 19200), Ack);
}

TEST_F(VokorgOrganiser, FullTransferReplacesTheCardIndex) {
    org.state.cards = {{1, "OLD"}, {2, "OLDER"}};
    open("RUD");
    // The old index is emptied when the log-in succeeds, before the first frame. A PC that stops
    // right after the opening therefore leaves no cards behind.
    EXPECT_TRUE(org.state.cards.empty());
    // The numbers arrive in descending order, and the index is compared by number, so the order of
    // arrival does not matter.
    EXPECT_EQ(frame(30, "SMITH\nJOHN"), Ack);
    EXPECT_EQ(frame(20, "JONES"), Ack);
    EXPECT_EQ(frame(10, "ADAMS", StatusLast), Ack);
    EXPECT_EQ(org.phase, Phase::Idle);
    EXPECT_EQ(org.state.cards,
              (CardMap{{10, card("ADAMS")}, {20, card("JONES")}, {30, card("SMITH\nJOHN")}}));
    EXPECT_TRUE(org.dirty);
    // After the batch a frame has nowhere to go.
    EXPECT_EQ(frame(40, "LATE"), Nak);
    // The length is that of the card text alone: "LATE" has 4 characters, and the 10 newlines that
    // fill a card up to 11 lines make 14. The number, checksum and status byte are not counted.
    EXPECT_EQ(lastLog(), "RX FRAME 40 status=00 len=14 -> NAK (no card batch open)");
}

// The card log-in is a "P" followed by the password padded with blanks to 8 characters, 9 bytes in
// all. The padding is checked before the password, and upper and lower case are different.
TEST_F(VokorgOrganiser, CardLoginRules) {
    org.state.cardPassword = "ABCDE";
    ASSERT_EQ(cmd("RIR"), Ack);
    EXPECT_EQ(cmd("PMOSSTREE"), Nak); // the version text comes first: not a version, so a command
    ASSERT_EQ(cmd("RIR"), Ack);
    EXPECT_EQ(cmd("V000"), Nak);
    // The refused "V000" did not end the handshake: the right version text is taken with no new
    // "RIR" in between.
    EXPECT_EQ(cmd("V0000"), Ack);
    EXPECT_EQ(cmd("PABCDE"), Nak); // not padded to 9
    EXPECT_EQ(lastLog(), "RX LOGIN card len=6 -> NAK (not padded to 9)");
    EXPECT_EQ(cmd(cardLogin("MOSSTREE")), Nak);
    EXPECT_EQ(cmd(cardLogin("abcde")), Nak);
    // A refused password may be offered again, as the PC's retries do.
    EXPECT_EQ(cmd("PABCDE   "), Ack);
    // "PABCDE   " is "P", 5 letters and 3 blanks, so 9 bytes. The stored password has no blanks,
    // so the padding plays no part in the comparison.
    EXPECT_TRUE(org.cardLoggedIn);
    EXPECT_EQ(org.phase, Phase::ReceiveCards);
}

TEST_F(VokorgOrganiser, IncrementalTransferKeepsOtherCards) {
    org.state.cards = {{1, "ONE"}, {2, "TWO"}};
    open("RIR");
    EXPECT_EQ(frame(2, "TWO NEW", StatusLast), Ack);
    // Card 1 keeps the bare text put into the state by hand. Only cards that came as frames carry
    // the filling newlines, which is why card 2 is compared through card().
    EXPECT_EQ(org.state.cards, (CardMap{{1, "ONE"}, {2, card("TWO NEW")}}));
}

// Runs the same refusals through the three openings that receive frames. "RUD" and "RIR" fill the
// card index and "RED" fills the backup area, so the two final checks together show that a batch
// writes to its own store and that refused lines change neither.
TEST_F(VokorgOrganiser, CardBatchTakesOnlyFramesAndTheFreeMemoryQuery) {
    for (const char* opening : {"RUD", "RIR", "RED"}) {
        SCOPED_TRACE(opening);
        // The restore has a shorter opening than the card transfers: no version text, and a
        // password sent without padding.
        if (std::string(opening) == "RED") {
            ASSERT_EQ(cmd("RED"), Ack);
            ASSERT_EQ(cmd("PKNOT"), Ack);
        } else {
            open(opening);
        }
        EXPECT_EQ(frame(1, "A"), Ack); // the PC stopped here without a last frame
        // These lines are valid somewhere else in the protocol, apart from "XYZ". The batch has to
        // be checked before the command is looked up, otherwise "RUD" would start a new transfer
        // and empty the index halfway through one.
        const std::string refused[] = {"RUD",
                                       "RIR",
                                       "DIR",
                                       "RED",
                                       "SED",
                                       "CAC",
                                       "SVN",
                                       "0000",
                                       "V0000",
                                       cardLogin("MOSSTREE"),
                                       "PKNOT",
                                       "XYZ",
                                       buildCheckCommand('D', 1),
                                       "DRI"};
        for (const std::string& line : refused) {
            EXPECT_EQ(cmd(line), Nak) << quoted(line);
            // The NAK alone would prove little, as several of these lines are refused outside a
            // batch too. The reason in the log ties the refusal to the open batch.
            EXPECT_NE(lastLog().find("-> NAK (card batch open)"), std::string::npos) << lastLog();
        }
        EXPECT_EQ(send(Etb), Nak); // the ETB byte ends deletions, not a card batch
        EXPECT_EQ(send(Enq), Ack); // probes do not touch it
        EXPECT_EQ(cmd("DFV").substr(0, 5), Ack + "FREE");
        EXPECT_NE(org.phase, Phase::Idle);
        // The last frame must close the batch here, or the next round's opening would be refused.
        EXPECT_EQ(frame(2, "B", StatusLast), Ack);
        EXPECT_EQ(org.phase, Phase::Idle);
    }
    EXPECT_EQ(org.state.cards, (CardMap{{1, card("A")}, {2, card("B")}}));
    EXPECT_EQ(org.state.backup, (CardMap{{1, card("A")}, {2, card("B")}}));
}

// Three ways out of a batch that never got its last frame: EOT is acknowledged, ESC is not
// answered, and the recovery frame is acknowledged. Cards received before the end stay stored in
// all three cases.
TEST_F(VokorgOrganiser, EotOrEscEndsACardBatchAndTheRecoveryFrameDoesToo) {
    open("RUD");
    EXPECT_EQ(frame(1, "A"), Ack);
    EXPECT_EQ(send(Eot), Ack);
    // This leaves an opening half done. The open() that follows starts over with its own command,
    // which is accepted while a version text is awaited.
    EXPECT_EQ(cmd("RIR"), Ack);

    open("RIR");
    EXPECT_EQ(frame(2, "B"), Ack);
    EXPECT_EQ(send(Esc), "");
    EXPECT_EQ(cmd("RIR"), Ack);

    open("RIR");
    EXPECT_EQ(frame(3, "C"), Ack);
    // Refused because the batch is still open. The same command is accepted a few lines on, so it
    // is the recovery frame that made the difference.
    EXPECT_EQ(cmd("RUD"), Nak);
    EXPECT_EQ(rawFrame(0, RecoveryData, StatusLast), Ack);
    EXPECT_EQ(lastLog(), "RX FRAME 0 status=17 len=17 -> ACK (recovery frame, batch closed)");
    EXPECT_EQ(cmd("RUD"), Ack);
    // The "RUD" just accepted has not emptied the index. That waits for the log-in, so an opening
    // broken off early costs no cards.
    EXPECT_EQ(org.state.cards, (CardMap{{1, card("A")}, {2, card("B")}, {3, card("C")}}));
}

// The recovery data is "99999" and 12 newlines, 17 bytes and 13 lines. An ordinary card has 11
// lines, so the engine must recognise this frame before it checks a card's shape. The record
// number does not matter: 0 and 1 are both taken.
TEST_F(VokorgOrganiser, RecoveryFrameIsExactlyNinesAndTwelveNewlines) {
    // The restore and the remote operations send it as record 1.
    EXPECT_EQ(rawFrame(1, RecoveryData, StatusLast), Ack);
    EXPECT_EQ(lastLog(), "RX FRAME 1 status=17 len=17 -> ACK (recovery frame)");
    open("RUD");
    EXPECT_EQ(frame(1, "A"), Ack);
    struct Case {
        std::string data;
        std::uint8_t status;
        const char* reason;
    };
    // Near misses, each off in one respect: a newline too few or too many, none at all, a nine too
    // few, or the wrong status. Lines are newlines plus one, so 11 newlines are reported as 12
    // lines. All but the last case fall through to the card check and get its reason.
    const Case cases[] = {
        {"99999" + std::string(11, '\n'), StatusLast, "12 lines, a card has 11"},
        {"99999" + std::string(13, '\n'), StatusLast, "14 lines, a card has 11"},
        {"99999", StatusLast, "1 lines, a card has 11"},
        {"9999" + std::string(12, '\n'), StatusLast, "13 lines, a card has 11"},
        {RecoveryData, StatusMore, "recovery frame without status 17h"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rawFrame(0, c.data, c.status), Nak) << quoted(c.data);
        EXPECT_NE(lastLog().find(std::string("NAK (") + c.reason + ")"), std::string::npos)
            << lastLog();
        // A refused frame must not end the batch, even when it carries the last-frame status,
        // since the PC will send again.
        EXPECT_EQ(org.phase, Phase::ReceiveCards);
    }
    EXPECT_EQ(rawFrame(0, RecoveryData, StatusLast), Ack);
    EXPECT_EQ(org.phase, Phase::Idle);
    EXPECT_EQ(org.state.cards, (CardMap{{1, card("A")}}));
}

// Each frame breaks one rule, and the reason in the log shows which check refused it. On the wire
// a frame is five digits, a newline, the card text, a newline, four checksum digits, the status
// byte and CR.
TEST_F(VokorgOrganiser, RefusesFramesThatAreNoCards) {
    open("RIR");
    struct Case {
        std::string wire;
        const char* reason;
    };
    std::string good = buildFrame(12, card("A"), StatusMore);
    std::string lowerHex = good;
    // Counted from the end, CR is the last byte and the status byte the one before it, so the four
    // bytes from size - 6 up to size - 2 are the checksum digits.
    for (std::size_t i = good.size() - 6; i < good.size() - 2; ++i)
        lowerHex[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerHex[i])));
    // Built by hand with ten newlines for the 11 lines and one more to set off the checksum. The
    // checksum is computed over this very text, so the '&' is the only thing wrong with it.
    std::string amp = "00012\nA&B" + std::string(10, '\n') + "\n";
    char check[8];
    std::snprintf(check, sizeof check, "%04X", frameChecksum(amp, StatusMore));
    // The 248-character case is one byte over the limit: 248 + 10 newlines + 13 bytes of framing
    // is 271 with the CR, so 270 without it, against 269 allowed. The text with a NUL needs its
    // length given, or the string would end after the "A".
    const Case cases[] = {
        {buildFrame(-12, card("A"), StatusMore), "record number not five digits"},
        {buildFrame(12, card("A"), 'A'), "status byte 41h, not 0 or 17h"},
        {buildFrame(12, card("A\nB\nC\nD\nE\nF\nG\nH\nI\nJ\nK\nL"), StatusMore),
         "12 lines, a card has 11"},
        {buildFrame(12, "A", StatusMore), "1 lines, a card has 11"},
        {buildFrame(12, card(std::string(248, 'X')), StatusMore), "longer than 269 bytes"},
        {buildFrame(12, card(std::string("A\0B", 3)), StatusMore), "NUL in the card text"},
        {amp + check + std::string(1, '\0') + "\r", "'&' in the card text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(send(c.wire), Nak) << quoted(c.wire);
        // The closing parenthesis is left out of the search, so the log may add detail after the
        // reason.
        EXPECT_NE(lastLog().find(std::string("NAK (") + c.reason), std::string::npos) << lastLog();
    }
    // If the checksum had digits only, lower-casing would change nothing and the next check would
    // send a perfectly good frame.
    ASSERT_NE(lowerHex, good); // its checksum 01B9 has a letter
    EXPECT_EQ(send(lowerHex), Nak);
    EXPECT_NE(lastLog().find("NAK (checksum not four upper-case hex digits)"), std::string::npos)
        << lastLog();
    EXPECT_TRUE(org.state.cards.empty());
    // The same frame with upper-case digits is taken, which shows that the batch survived all the
    // refusals above.
    EXPECT_EQ(send(good), Ack);
}

TEST_F(VokorgOrganiser, FreeMemoryQueryAnswersInAnyPhase) {
    org.state.memoryBytes = 1234;
    EXPECT_EQ(cmd("DFV"), Ack + "FREE001234\r");
    open("RIR");
    EXPECT_EQ(frame(5, "ABCD"), Ack);
    // "ABCD" is stored as 14 bytes, its 4 letters and 10 newlines, and each card costs
    // CardOverheadBytes on top. The reply writes two zeros and the four digits of the rest, so the
    // count stays six digits wide.
    EXPECT_EQ(cmd("DFV"), Ack + "FREE00" + std::to_string(1234 - 14 - CardOverheadBytes) + "\r");
    // The batch goes on after the query.
    EXPECT_EQ(org.phase, Phase::ReceiveCards);
    EXPECT_EQ(frame(6, "E", StatusLast), Ack);
    // "FREE", six digits and CR make 11 bytes.
    EXPECT_EQ(freeMemoryReply(org.state).size(), 11u);
}

TEST_F(VokorgOrganiser, DeletionsByNumber) {
    org.state.cards = {{7, "SEVEN"}, {12, "TWELVE"}};
    // The card exists, so the refusal comes from the missing log-in, which is checked before the
    // card is looked up.
    EXPECT_EQ(del(7), Nak); // not logged in
    EXPECT_EQ(lastLog(), "RX DEL 7 \"D00007\\n52\" -> NAK (not logged in)");
    open("DIR");
    EXPECT_EQ(org.phase, Phase::DeleteBatch);
    EXPECT_EQ(del(7), Ack);
    EXPECT_EQ(del(7), Nak); // gone now
    EXPECT_EQ(lastLog(), "RX DEL 7 \"D00007\\n52\" -> NAK (no such card)");
    // Card 12 does exist. A check that let the wrong digits through would delete it, and the count
    // below would show that.
    EXPECT_EQ(cmd("D00012\n4F"), Nak); // bad check digits
    // There is no card 1, yet the log blames the digits: their form is checked before the card is
    // looked up.
    EXPECT_EQ(cmd("D00001\n4c"), Nak); // lower-case check digits
    EXPECT_EQ(lastLog(),
              "RX DEL 1 \"D00001\\n4c\" -> NAK (check digits not two upper-case hex digits)");
    // Inside the batch only deletions and the free-memory query are taken.
    EXPECT_EQ(cmd("CAC"), Nak);
    EXPECT_EQ(lastLog(), "RX CMD \"CAC\" -> NAK (command batch open)");
    EXPECT_EQ(frame(12, "TWELVE"), Nak);
    EXPECT_EQ(cmd("DFV").substr(0, 1), Ack);
    EXPECT_EQ(org.state.cards.count(12), 1u);
    EXPECT_EQ(send(Etb), Ack);
    EXPECT_EQ(org.phase, Phase::Idle);
    EXPECT_EQ(org.state.cards, (CardMap{{12, "TWELVE"}}));
}

TEST_F(VokorgOrganiser, DeletionAfterACardBatchNeedsNoNewOpening) {
    org.state.cards = {{3, "DELETE ME"}};
    open("RIR");
    EXPECT_EQ(frame(4, "NEW", StatusLast), Ack);
    // The log-in outlives the card batch, so the first deletion opens a deletion batch by itself.
    // ETB is then needed to close it, just as after "DIR".
    EXPECT_EQ(del(3), Ack);
    EXPECT_EQ(org.phase, Phase::DeleteBatch);
    EXPECT_EQ(send(Etb), Ack);
    EXPECT_EQ(org.state.cards, (CardMap{{4, card("NEW")}}));
    // Not while the card batch is still open.
    open("RIR");
    EXPECT_EQ(frame(5, "FIVE"), Ack);
    // The log-in holds and card 4 exists, so only the open card batch can be the reason for this
    // refusal.
    EXPECT_EQ(del(4), Nak);
    EXPECT_EQ(org.state.cards.count(4), 1u);
}

TEST_F(VokorgOrganiser, NoIncrementalCardSendsTheIdentificationRecordAndDeletesIt) {
    org.state.cards = {{1, "KEEP"}};
    open("RIR");
    EXPECT_EQ(frame(IdentificationNumber, "ID", StatusLast), Ack);
    // Inside a batch the identification record is stored like an ordinary card, and it stays until
    // it is deleted by number.
    EXPECT_EQ(org.state.cards.count(IdentificationNumber), 1u);
    open("DIR");
    EXPECT_EQ(del(IdentificationNumber), Ack);
    EXPECT_EQ(send(Etb), Ack);
    EXPECT_EQ(org.state.cards, (CardMap{{1, "KEEP"}}));
    // The identification record must have a card's shape too.
    EXPECT_EQ(rawFrame(IdentificationNumber, "ID", StatusLast), Nak);
    // Outside a batch the identification record is acknowledged and not stored.
    EXPECT_EQ(frame(IdentificationNumber, "ID", StatusLast), Ack);
    EXPECT_EQ(org.state.cards.count(IdentificationNumber), 0u);
}

// A card costs its text plus 8 bytes. 190 characters and 10 newlines are 200, so the first card
// takes 208 of 300 bytes and leaves 92. The second would need another 208 and is refused without
// being stored.
TEST_F(VokorgOrganiser, SmallMemoryRefusesFramesAndShowsInTheFreeCount) {
    org.state.memoryBytes = 300;
    open("RUD");
    std::string text(190, 'X');
    EXPECT_EQ(frame(1, text), Ack);
    EXPECT_EQ(frame(2, text), Nak);
    EXPECT_EQ(lastLog(), "RX FRAME 2 status=00 len=200 -> NAK (memory full)");
    EXPECT_EQ(org.state.cards.count(2), 0u);
    long free = freeMemoryBytes(org.state);
    EXPECT_EQ(free, 300 - 208);
    EXPECT_LT(free, 308); // what the PC takes for "memory full"
    // Replacing a card costs only the difference.
    EXPECT_EQ(frame(1, std::string(240, 'Y'), StatusLast), Ack);
}

// Frames go out in ascending order of number, whatever order they were put in, with the text
// exactly as stored. Each ACK from the PC fetches the next frame, and the highest number carries
// the last-frame status.
TEST_F(VokorgOrganiser, BackupSendsTheBackupAreaAsFrames) {
    org.state.backup = {{5, "FIVE"}, {2, "TWO\nLINES"}, {9, "NINE"}};
    org.state.backupPassword = "GATE";
    EXPECT_EQ(cmd("SED"), Ack);
    EXPECT_EQ(cmd("PGATEX"), Nak);
    EXPECT_EQ(cmd("PGATE   "), Nak); // the backup password is not padded
    EXPECT_EQ(cmd("Pgate"), Nak);    // nor compared without case
    // Three refused passwords did not end the log-in, so this one is taken without a new "SED".
    // The ACK for it and the first frame come out together.
    std::string out = cmd("PGATE");
    ASSERT_EQ(out, Ack + buildFrame(2, "TWO\nLINES", StatusMore));
    EXPECT_EQ(send(Ack), buildFrame(5, "FIVE", StatusMore));
    EXPECT_EQ(send(Ack), buildFrame(9, "NINE", StatusLast));
    // Sending the last frame is not the end: the engine waits for its ACK, as that frame may have
    // to be sent again too.
    EXPECT_EQ(org.phase, Phase::SendBackup);
    EXPECT_EQ(send(Ack), "");
    EXPECT_EQ(org.phase, Phase::Idle);
    EXPECT_EQ(lastLog(), "INFO backup sent (3 frames)");
    // No timer may be left running, or the last frame would be sent again into an idle line.
    EXPECT_EQ(nextTimerMs(org), -1);
}

TEST_F(VokorgOrganiser, BackupFrameIsResentAfterNakOrSilence) {
    org.state.backup = {{1, "ONE"}, {2, "TWO"}};
    ASSERT_EQ(cmd("SED"), Ack);
    ASSERT_EQ(cmd("PKNOT"), Ack + buildFrame(1, "ONE", StatusMore));
    EXPECT_EQ(send(Nak), buildFrame(1, "ONE", StatusMore));
    EXPECT_EQ(after(BackupAnswerTimeoutMs - 1), "");
    EXPECT_EQ(after(1), buildFrame(1, "ONE", StatusMore)); // as if the ACK was lost
    // Attempts are counted per frame, whatever caused them: first sending 1, after the NAK 2,
    // after the silence 3.
    EXPECT_EQ(lastLog(), "TX FRAME 1 status=00 attempt=3");
    EXPECT_EQ(send(Ack), buildFrame(2, "TWO", StatusLast));
}

TEST_F(VokorgOrganiser, BackupStopsAfterEightAttemptsOrWhenThePcMovesOn) {
    org.state.backup = {{1, "ONE"}};
    ASSERT_EQ(cmd("SED"), Ack);
    ASSERT_NE(cmd("PKNOT"), Ack);
    // The log-in already brought out attempt 1, so the loop starts at 2. Seven NAKs fetch attempts
    // 2 to 8, and the eighth NAK finds none left and abandons the backup.
    for (int attempt = 2; attempt <= BackupFrameAttempts; ++attempt)
        EXPECT_EQ(send(Nak), buildFrame(1, "ONE", StatusLast));
    EXPECT_EQ(send(Nak), "");
    EXPECT_EQ(org.phase, Phase::Idle);
    EXPECT_EQ(lastLog(), "INFO backup abandoned (NAK after 8 attempts)");

    ASSERT_EQ(cmd("SED"), Ack);
    ASSERT_NE(cmd("PKNOT"), Ack);
    EXPECT_EQ(send(Enq), Ack); // the PC left the reception and probes again
    EXPECT_EQ(org.phase, Phase::Idle);
    // Waits through two timeouts: a resend timer that survived the ENQ would show up here as a
    // frame.
    EXPECT_EQ(after(BackupAnswerTimeoutMs * 2), "");
}

// By default an empty area is reported with one frame, number 0, no text and the last-frame
// status, which the PC has to acknowledge. With the switch set only the log-in is answered, and
// the engine is idle at once because there is nothing to wait for.
TEST_F(VokorgOrganiser, EmptyBackupAreaEndsWithAnEmptyFrameOrSendsNothing) {
    ASSERT_EQ(cmd("SED"), Ack);
    EXPECT_EQ(cmd("PKNOT"), Ack + buildFrame(0, "", StatusLast));
    EXPECT_EQ(send(Ack), "");
    EXPECT_EQ(org.phase, Phase::Idle);
    EXPECT_TRUE(org.state.backup.empty());

    org.switches.emptyBackupSilent = true;
    ASSERT_EQ(cmd("SED"), Ack);
    EXPECT_EQ(cmd("PKNOT"), Ack);
    EXPECT_EQ(org.phase, Phase::Idle);
    EXPECT_EQ(lastLog(), "INFO backup area empty, nothing sent");
}

TEST_F(VokorgOrganiser, CorruptSwitchSpoilsOneFrameOnly) {
    org.switches.corruptFrame = 2;
    org.state.backup = {{1, "ONE"}, {2, "TWO"}};
    ASSERT_EQ(cmd("SED"), Ack);
    ASSERT_EQ(cmd("PKNOT"), Ack + buildFrame(1, "ONE", StatusMore));
    std::string spoilt = send(Ack);
    // The byte is changed, not dropped, so the length stays right and it takes the checks on the
    // content to notice.
    ASSERT_EQ(spoilt.size(), buildFrame(2, "TWO", StatusLast).size());
    // The frame is handed to the parser without its CR, which ends the line and is not part of the
    // frame.
    EXPECT_FALSE(parseFrame(spoilt.substr(0, spoilt.size() - 1)).ok);
    EXPECT_EQ(lastLog(), "TX FRAME 2 status=17 attempt=1 corrupted at 0");
    // The resend is already the third transmission, and the switch names only the second, so it
    // arrives whole.
    EXPECT_EQ(send(Nak), buildFrame(2, "TWO", StatusLast));
}

TEST_F(VokorgOrganiser, RestoreReplacesTheBackupArea) {
    org.state.backup = {{1, "OLD"}};
    EXPECT_EQ(cmd("RED"), Ack);
    EXPECT_EQ(cmd("PSECRET"), Nak);
    EXPECT_EQ(org.state.backup.size(), 1u); // nothing changes before the log-in
    EXPECT_EQ(cmd("RED"), Ack);
    EXPECT_EQ(cmd("PKNOT"), Ack);
    // As with the card index, the old backup is emptied by the log-in and not by the first frame.
    EXPECT_TRUE(org.state.backup.empty());
    EXPECT_EQ(frame(3, "THREE"), Ack);
    EXPECT_EQ(frame(4, "FOUR", StatusLast), Ack);
    EXPECT_EQ(org.state.backup, (CardMap{{3, card("THREE")}, {4, card("FOUR")}}));
    EXPECT_TRUE(org.state.cards.empty());
}

TEST_F(VokorgOrganiser, PasswordChange) {
    EXPECT_EQ(cmd("CAC"), Nak); // only after a card log-in
    EXPECT_EQ(lastLog(), "RX CMD \"CAC\" -> NAK (not logged in)");
    EXPECT_EQ(cmd("NEWPASS "), Nak); // then the password is just an unknown command
    open("RIR");
    // The card batch has to be closed first, because "CAC" is refused inside one. The log-in stays
    // valid after it.
    EXPECT_EQ(frame(1, "A", StatusLast), Ack);
    EXPECT_EQ(cmd("CAC"), Ack);
    EXPECT_EQ(cmd("NEW"), Nak); // not padded to 8
    EXPECT_EQ(org.state.cardPassword, PlaceholderPassword);
    // A new password of the wrong length ends the change, so the command is sent again before the
    // next try.
    EXPECT_EQ(cmd("CAC"), Ack);
    EXPECT_EQ(cmd("NEW     "), Ack);
    // The padding is taken off before the password is stored: "NEW     " becomes "NEW".
    EXPECT_EQ(org.state.cardPassword, "NEW");
    EXPECT_EQ(send(Eot), Ack);
    EXPECT_EQ(cmd("CAC"), Nak); // the log-in ended with the operation
    // Logging in with the new password shows that the change is what the next log-in is checked
    // against.
    open("RIR", "NEW");
}

TEST_F(VokorgOrganiser, VersionAndEndOfOperation) {
    open("RIR");
    EXPECT_EQ(cmd("SVN"), Nak); // not inside the card batch
    EXPECT_EQ(frame(1, "A", StatusLast), Ack);
    EXPECT_EQ(cmd("SVN"), Ack);
    EXPECT_EQ(cmd("0001"), Nak);
    EXPECT_EQ(lastLog(), "RX VERSION \"0001\" -> NAK (not 0000)");
    EXPECT_EQ(cmd("SVN"), Ack);
    EXPECT_EQ(cmd("0000"), Ack);
    EXPECT_EQ(org.state.version, "0000");
    // The end of the operation is marked by EOT, not by the version exchange, although the PC
    // sends that just before it.
    EXPECT_FALSE(org.endOfTransmission);
    EXPECT_EQ(send(Eot), Ack);
    EXPECT_TRUE(org.endOfTransmission);
    EXPECT_FALSE(org.cardLoggedIn);
    EXPECT_EQ(cmd("0000"), Nak); // no "SVN" before it
}

// Plays the whole erase as one run: a full transfer replaces the cards by the identification
// record, a deletion removes that, the password is changed, and a restore leaves one starter card
// in the backup area. The order matters: the old password must serve for both card log-ins before
// it is changed.
TEST_F(VokorgOrganiser, EraseSequence) {
    org.state.cards = {{1, "A"}, {2, "B"}};
    org.state.cardPassword = "OLD";
    org.state.backup = {{8, "BACKED UP"}};
    open("RUD", "OLD");
    EXPECT_EQ(frame(IdentificationNumber, "IDENTIFICATION", StatusLast), Ack);
    EXPECT_EQ(org.state.cards, (CardMap{{IdentificationNumber, card("IDENTIFICATION")}}));
    open("DIR", "OLD");
    EXPECT_EQ(del(IdentificationNumber), Ack);
    EXPECT_EQ(send(Etb), Ack);
    // The log-in made for the deletion is still valid after ETB, which is what allows the password
    // change here.
    EXPECT_EQ(cmd("CAC"), Ack);
    EXPECT_EQ(cmd("MOSSTREE"), Ack);
    EXPECT_EQ(send(Enq), Ack);
    EXPECT_EQ(cmd("RED"), Ack);
    EXPECT_EQ(cmd("PKNOT"), Ack);
    EXPECT_EQ(frame(1, "STARTER", StatusLast), Ack);
    EXPECT_EQ(cmd("DFV"), Ack + freeMemoryReply(org.state));
    EXPECT_TRUE(org.state.cards.empty());
    EXPECT_EQ(org.state.backup, (CardMap{{1, card("STARTER")}}));
    EXPECT_EQ(org.state.cardPassword, PlaceholderPassword);
}

// All three passwords begin with "SECRET", so a single search at the end covers the card log-in,
// the password change and the backup log-in. The log gives lengths instead: "P" and 8 padded
// characters are 9, "PSECRET2" is 8, and "SECRET3 " is 8.
TEST_F(VokorgOrganiser, LogNeverHoldsPasswords) {
    org.state.cardPassword = "SECRET1";
    org.state.backupPassword = "SECRET2";
    open("RIR", "SECRET1");
    EXPECT_EQ(frame(1, "A", StatusLast), Ack);
    EXPECT_EQ(cmd("CAC"), Ack);
    EXPECT_EQ(cmd("SECRET3 "), Ack);
    EXPECT_EQ(cmd("SED"), Ack);
    EXPECT_EQ(cmd("PSECRET2").substr(0, 1), Ack);
    EXPECT_TRUE(logHas("RX LOGIN card len=9 -> ACK"));
    EXPECT_TRUE(logHas("RX NEWPASSWORD len=8 -> ACK"));
    EXPECT_TRUE(logHas("RX LOGIN backup len=8 -> ACK"));
    EXPECT_FALSE(logHas("SECRET"));
}

TEST_F(VokorgOrganiser, NakSwitchRefusesLinesWithoutEffect) {
    org.switches.nakCount = 2;
    EXPECT_EQ(send(Enq), Ack); // probes are not counted
    EXPECT_EQ(cmd("RUD"), Nak);
    EXPECT_EQ(lastLog(), "RX CMD \"RUD\" -> NAK (injected)");
    EXPECT_EQ(org.phase, Phase::Idle);
    // Outside a batch this frame is normally acknowledged. Here it uses up the second injected
    // NAK, so frames and commands share one count.
    EXPECT_EQ(rawFrame(0, RecoveryData, StatusLast), Nak);
    EXPECT_EQ(cmd("RUD"), Ack);
}

TEST_F(VokorgOrganiser, SilentSwitchAnswersNothingAndDoesNothing) {
    org.switches.silent = true;
    org.state.cards = {{1, "KEEP"}};
    EXPECT_EQ(send(Enq), "");
    EXPECT_EQ(lastLog(), "RX ENQ -> none (silent)");
    EXPECT_EQ(cmd("RUD"), "");
    EXPECT_EQ(cmd("V0000"), "");
    EXPECT_EQ(org.phase, Phase::Idle);
    EXPECT_EQ(org.state.cards.size(), 1u);
    EXPECT_EQ(send(Eot), "");
    // Silence covers the answers and the changes to the cards, but the end of transmission is
    // still noted.
    EXPECT_TRUE(org.endOfTransmission);
}

TEST_F(VokorgOrganiser, RemarkSwitchAcceptsWithARemark) {
    org.switches.remarkCount = 1;
    // A refusal does not use up the remark: the count is still 1 when "RUD" is accepted next.
    EXPECT_EQ(cmd("XYZ"), Nak); // refusals stay refusals
    EXPECT_EQ(cmd("RUD"), Remark);
    EXPECT_EQ(org.phase, Phase::AwaitVersion);
    EXPECT_EQ(cmd("V0000"), Ack);
}

TEST_F(VokorgOrganiser, ControlBytesAndBrokenLines) {
    // ENQ inside a line: the partial line is thrown away.
    EXPECT_EQ(send("RU" + Enq), Ack);
    // The discarded text is logged first, ahead of the ENQ that caused it.
    EXPECT_EQ(org.log[0], "RX PARTIAL \"RU\" discarded");
    EXPECT_EQ(cmd("D"), Nak);
    // An over-long line is refused at its CR.
    EXPECT_EQ(cmd(std::string(MaxLineBytes + 10, 'A')), Nak);
    EXPECT_EQ(lastLog(), "RX LINE too long -> NAK (longer than 269 bytes)");
    // The longest frame is 270 bytes with its CR, and is taken.
    std::string longest = buildFrame(1, card(std::string(247, 'L')), StatusMore);
    // 247 characters and 10 newlines are 257, and the number, two newlines, checksum, status byte
    // and CR add 13.
    EXPECT_EQ(longest.size(), 270u);
    EXPECT_EQ(send(longest), Nak);
    // The reason is the missing batch and not the length, so a frame of this size got past the
    // length check.
    EXPECT_EQ(lastLog(), "RX FRAME 1 status=00 len=257 -> NAK (no card batch open)");
    EXPECT_EQ(cmd("RUD"), Ack);
    // A lone ACK the organiser did not ask for is logged and ignored.
    EXPECT_EQ(send(Ack), "");
    EXPECT_EQ(lastLog(), "RX ACK (not awaited)");
    EXPECT_EQ(org.phase, Phase::AwaitVersion);
    // ESC abandons the handshake.
    EXPECT_EQ(send(Esc), "");
    EXPECT_EQ(cmd("V0000"), Nak);
}

// The last-frame status is 17h, the same value as the ETB byte. Inside a line it must be kept as
// data, or this frame would be broken up just before its CR.
TEST_F(VokorgOrganiser, FramesArriveInPiecesAndStatusByteIsNotAControlByte) {
    open("RUD");
    std::string wire = buildFrame(12, card("A"), StatusLast);
    for (char c : wire.substr(0, wire.size() - 1)) {
        EXPECT_EQ(send(std::string(1, c)), "");
        // The limit runs from the latest byte, not from the start of the line. This frame has 23
        // bytes before its CR, so at 1999 ms each the line stays open for about 46 seconds.
        after(PartialLineTimeoutMs - 1); // gaps below the limit keep the line
    }
    EXPECT_EQ(send("\r"), Ack);
    EXPECT_EQ(org.state.cards, (CardMap{{12, card("A")}}));
    EXPECT_EQ(org.phase, Phase::Idle);
}

TEST_F(VokorgOrganiser, PartialLineThatStopsIsDropped) {
    EXPECT_EQ(send("RU"), "");
    EXPECT_EQ(nextTimerMs(org), PartialLineTimeoutMs);
    EXPECT_EQ(after(PartialLineTimeoutMs - 1), "");
    EXPECT_EQ(after(1), "");
    EXPECT_EQ(lastLog(), "RX PARTIAL \"RU\" dropped (no byte for 2000 ms)");
    EXPECT_EQ(nextTimerMs(org), -1);
    EXPECT_EQ(cmd("D"), Nak); // "D" alone, not "RUD"
    EXPECT_EQ(lastLog(), "RX CMD \"D\" -> NAK (unknown command)");
    // A frame cut short by a stalled PC does not reach the card index.
    open("RUD");
    std::string wire = buildFrame(5, card("HALF"), StatusLast);
    // Ten bytes reach exactly to the end of "HALF". The rest, sent after the timeout, starts with
    // a newline and is refused as a line of its own.
    EXPECT_EQ(send(wire.substr(0, 10)), "");
    EXPECT_EQ(after(PartialLineTimeoutMs), "");
    EXPECT_EQ(send(wire.substr(10)), Nak);
    EXPECT_TRUE(org.state.cards.empty());
    // Neither the dropped line nor the refused rest closed the batch, so the whole frame can
    // simply be sent again.
    EXPECT_EQ(send(wire), Ack);
}

TEST_F(VokorgOrganiser, VersionTextIsExactlyV0000) {
    // One wrong digit, one character short, one too many, and a lower-case letter.
    for (const char* version : {"V0001", "V000", "V00000", "v0000"}) {
        ASSERT_EQ(cmd("RUD"), Ack);
        EXPECT_EQ(cmd(version), Nak) << version;
        EXPECT_NE(org.phase, Phase::AwaitCardLogin) << version;
    }
    // A refused version leaves the opening; the PC sends the command again.
    ASSERT_EQ(cmd("RUD"), Ack);
    EXPECT_EQ(cmd("V0000"), Ack);
    EXPECT_EQ(org.phase, Phase::AwaitCardLogin);
}

namespace {

// Turns a rule text into a rule. The text names an event, then optionally ":" and which one, "#"
// and the occurrence to start at, "*" and how many times, and after "=" the answer. "nak" and
// "none" keep the event from taking effect, "lost" lets it happen but swallows the answer, "close"
// ends the line, and two hex digits stand for a byte to send. A text that does not parse fails the
// test but still returns a default rule.
FaultRule rule(const std::string& text) {
    FaultRule parsed;
    std::string error;
    EXPECT_TRUE(parseFaultRule(text, parsed, error)) << text << ": " << error;
    return parsed;
}

} // namespace

TEST_F(VokorgOrganiser, AnswerRulesPickAFrameByOccurrenceOrNumber) {
    // "#2*3" covers the second, third and fourth frame received, counted over all numbers. The
    // rules for frames 7 and 8 have no "*" and apply once, so the same frame is taken the second
    // time.
    org.switches.rules = {rule("frame#2*3=nak"), rule("frame:7=none"), rule("frame:8=41")};
    open("RUD");
    EXPECT_EQ(frame(1, "ONE"), Ack);
    EXPECT_EQ(frame(2, "TWO"), Nak); // the 2nd frame and its two resends
    EXPECT_EQ(lastLog(), "RX FRAME 2 status=00 len=13 -> NAK (fault rule)");
    EXPECT_EQ(frame(2, "TWO"), Nak);
    EXPECT_EQ(frame(2, "TWO"), Nak);
    EXPECT_EQ(frame(2, "TWO"), Ack);
    EXPECT_EQ(frame(7, "SEVEN"), ""); // nothing, as if it never came
    EXPECT_EQ(org.state.cards.count(7), 0u);
    EXPECT_EQ(frame(7, "SEVEN"), Ack);
    // Answer 41 is the byte 41h, the letter "A". The PC gets something that is neither ACK nor
    // NAK, and the card is not stored.
    EXPECT_EQ(frame(8, "EIGHT"), "A"); // a foreign byte
    EXPECT_EQ(org.state.cards.count(8), 0u);
    EXPECT_EQ(frame(8, "EIGHT", StatusLast), Ack);
    EXPECT_EQ(org.state.cards.size(), 4u);
}

TEST_F(VokorgOrganiser, LostAnswerCarriesTheEventOut) {
    // Answer 15 is the NAK byte written in hex. It refuses the log-in without ending the
    // handshake, so the same password is taken next.
    org.switches.rules = {rule("frame:3=lost"), rule("cmd:DFV=lost"), rule("login:card=15")};
    ASSERT_EQ(cmd("RUD"), Ack);
    ASSERT_EQ(cmd("V0000"), Ack);
    EXPECT_EQ(cmd(cardLogin("MOSSTREE")), Nak); // refused by the rule, no log-in
    EXPECT_EQ(org.phase, Phase::AwaitCardLogin);
    EXPECT_EQ(cmd(cardLogin("MOSSTREE")), Ack);
    EXPECT_EQ(frame(3, "THREE"), "");
    EXPECT_EQ(lastLog(), "INFO answer lost (fault rule)");
    EXPECT_EQ(org.state.cards.count(3), 1u); // stored all the same
    EXPECT_EQ(cmd("DFV"), "");               // neither the ACK nor the reply
    EXPECT_EQ(cmd("DFV").substr(0, 5), Ack + "FREE");
    EXPECT_EQ(frame(3, "THREE", StatusLast), Ack); // the PC's resend replaces it
    // The card was stored the first time although the PC heard nothing. Its resend has the same
    // number and overwrites it, so there is one card and not two.
    EXPECT_EQ(org.state.cards.size(), 1u);
}

TEST_F(VokorgOrganiser, AnswerRulesForCommandsTextsAndControlBytes) {
    org.switches.rules = {rule("cmd:RUD=none"), rule("version#2=nak"), rule("enq#3=15"),
                          rule("del:7*=nak"), rule("etb=lost")};
    org.state.cards = {{7, "SEVEN"}, {8, "EIGHT"}};
    EXPECT_EQ(cmd("RUD"), "");
    EXPECT_EQ(org.phase, Phase::Idle);
    EXPECT_EQ(cmd("RUD"), Ack);
    EXPECT_EQ(cmd("V0000"), Ack);
    EXPECT_EQ(cmd("DIR"), Ack);
    // Version texts are counted across openings: the first belonged to "RUD", this one to "DIR".
    EXPECT_EQ(cmd("V0000"), Nak); // the second version text
    EXPECT_EQ(cmd("V0000"), Ack);
    EXPECT_EQ(cmd(cardLogin("MOSSTREE")), Ack);
    EXPECT_EQ(send(Enq), Ack);
    EXPECT_EQ(send(Enq), Ack);
    EXPECT_EQ(send(Enq), Nak);
    // A rule given as a hex byte is logged as that byte, even when it happens to be NAK.
    EXPECT_EQ(lastLog(), "RX ENQ -> 0x15 (fault rule)");
    EXPECT_EQ(del(7), Nak);
    // "*" without a number never runs out, so card 7 stays refused and is still there at the end.
    EXPECT_EQ(del(7), Nak);
    EXPECT_EQ(del(8), Ack);
    EXPECT_EQ(send(Etb), ""); // ends the batch, the ACK is lost
    EXPECT_EQ(org.phase, Phase::Idle);
    // Card 7 also survived the "RUD" at the start, because "DIR" took over before that opening
    // reached its log-in.
    EXPECT_EQ(org.state.cards, (CardMap{{7, "SEVEN"}}));
}

// corruptFrame counts transmissions, resends included. The first is frame 1, the second frame 2,
// and the third is frame 2 again after its lost ACK, so that resend is spoilt and frame 3 is not.
TEST_F(VokorgOrganiser, BackupAnswerRulesAndACorruptedByte) {
    org.state.backup = {{1, card("ONE")}, {2, card("TWO")}, {3, card("THREE")}};
    org.switches.rules = {rule("ack#2=none")};
    org.switches.corruptFrame = 3;
    org.switches.corruptByte = 8; // inside the card text
    ASSERT_EQ(cmd("SED"), Ack);
    ASSERT_EQ(cmd("PKNOT"), Ack + buildFrame(1, card("ONE"), StatusMore));
    EXPECT_EQ(send(Ack), buildFrame(2, card("TWO"), StatusMore));
    EXPECT_EQ(send(Ack), ""); // this ACK never arrives: the frame comes again
    std::string again = after(BackupAnswerTimeoutMs);
    std::string good = buildFrame(2, card("TWO"), StatusMore);
    ASSERT_EQ(again.size(), good.size());
    EXPECT_NE(again, good);
    // The lowest bit is flipped. Byte 8 follows the six bytes "00002\n" and the letters "TW", so
    // the "O" (4Fh) arrives as "N" (4Eh).
    EXPECT_EQ(again[8] ^ good[8], 1);
    EXPECT_EQ(lastLog(), "TX FRAME 2 status=00 attempt=2 corrupted at 8");
    EXPECT_EQ(send(Nak), good);
    EXPECT_EQ(send(Ack), buildFrame(3, card("THREE"), StatusLast));
}

TEST_F(VokorgOrganiser, CloseRuleAndCloseAfterEndTheLine) {
    org.switches.rules = {rule("frame#2=close")};
    open("RUD");
    EXPECT_EQ(frame(1, "ONE"), Ack);
    EXPECT_EQ(frame(2, "TWO"), "");
    EXPECT_TRUE(org.lineClosed);
    EXPECT_EQ(lastLog(), "INFO line closed (fault rule)");
    EXPECT_EQ(send(Enq), "");
    EXPECT_EQ(nextTimerMs(org), -1);
    // Frame 2 closed the line without being stored.
    EXPECT_EQ(org.state.cards, (CardMap{{1, card("ONE")}}));

    // Counting backup frames as lines: the third line is never sent.
    Organiser other;
    other.switches.closeAfter = 3;
    other.state.backup = {{1, card("ONE")}, {2, card("TWO")}, {3, card("THREE")}};
    // Both lines arrive in one call, so the output collects both answers and the first frame.
    receiveBytes(other, "SED\rPKNOT\r", 115200, 0);
    EXPECT_EQ(other.output, Ack + Ack + buildFrame(1, card("ONE"), StatusMore));
    // Cleared so that the next check sees only what the ACK brings out.
    other.output.clear();
    receiveBytes(other, Ack, 115200, 0);
    EXPECT_EQ(other.output, "");
    EXPECT_TRUE(other.lineClosed);
}

TEST_F(VokorgOrganiser, SilentAfterNLines) {
    org.switches.silentAfter = 3;
    EXPECT_EQ(send(Enq), Ack); // bytes are no lines
    EXPECT_EQ(cmd("RUD"), Ack);
    EXPECT_EQ(cmd("V0000"), Ack);
    EXPECT_EQ(cmd(cardLogin("MOSSTREE")), Ack);
    EXPECT_EQ(frame(1, "ONE"), "");
    // The fourth line is the first to go unheard, and it is not carried out either.
    EXPECT_EQ(org.state.cards.count(1), 0u);
    EXPECT_EQ(send(Enq), "");
    EXPECT_EQ(send(Eot), "");
    EXPECT_TRUE(logHas("INFO silent from now on (after 3 lines)"));
}

// The switch counts cards taken in since it was set, so "OLD", which was there before, does not
// count towards the two.
TEST_F(VokorgOrganiser, MemoryFullAfterNCards) {
    org.switches.memoryFullAfter = 2;
    org.state.cards = {{50, "OLD"}};
    open("RIR");
    EXPECT_EQ(frame(1, "ONE"), Ack);
    EXPECT_EQ(frame(2, "TWO"), Ack);
    EXPECT_EQ(frame(3, "THREE"), Nak);
    EXPECT_EQ(lastLog(), "RX FRAME 3 status=00 len=15 -> NAK (memory full)");
    EXPECT_EQ(cmd("DFV"), Ack + "FREE000000\r");
    // "ON" with its newlines is 12 bytes and replaces 13, so it fits although nothing is free.
    EXPECT_EQ(frame(1, "ON", StatusLast), Ack); // a smaller replacement still fits
    // A deletion does not make room while the switch holds.
    EXPECT_EQ(del(50), Ack);
    EXPECT_EQ(send(Etb), Ack);
    open("RIR");
    EXPECT_EQ(frame(3, "THREE", StatusLast), Nak);
    EXPECT_EQ(freeMemoryBytes(org.state), 0);
    // The memory size is held at exactly what is in use, even after a deletion has lowered that.
    // This is why the deleted card left no room.
    EXPECT_EQ(org.state.memoryBytes, usedMemoryBytes(org.state));
}

// The openings themselves are still accepted, and only the passwords are turned down, correct ones
// included. Each new opening is taken although the log-in before it was never completed.
TEST_F(VokorgOrganiser, EveryPasswordRefused) {
    org.switches.refusePasswords = true;
    ASSERT_EQ(cmd("RUD"), Ack);
    ASSERT_EQ(cmd("V0000"), Ack);
    EXPECT_EQ(cmd(cardLogin("MOSSTREE")), Nak);
    EXPECT_EQ(lastLog(), "RX LOGIN card len=9 -> NAK (every password refused)");
    EXPECT_EQ(cmd("SED"), Ack);
    EXPECT_EQ(cmd("PKNOT"), Nak);
    EXPECT_EQ(cmd("RED"), Ack);
    EXPECT_EQ(cmd("PKNOT"), Nak);
    // Even a log-in let through leaves the new password refused.
    org.switches.refusePasswords = false;
    // "CAC" needs a log-in, so the switch is off while one is made. ETB closes the deletion batch
    // and keeps the log-in.
    open("DIR");
    EXPECT_EQ(send(Etb), Ack);
    org.switches.refusePasswords = true;
    EXPECT_EQ(cmd("CAC"), Ack);
    EXPECT_EQ(cmd("NEW     "), Nak);
    EXPECT_EQ(org.state.cardPassword, PlaceholderPassword);
}

TEST_F(VokorgOrganiser, SpoiltFreeMemoryReplies) {
    org.state.memoryBytes = 1234;
    struct Case {
        ReplyFault fault;
        std::string reply;
    };
    const Case cases[] = {
        {ReplyFault::Letter, "FREEX01234\r"},
        {ReplyFault::Short, "FREE00123\r"},
        {ReplyFault::Long, "FREE0001234\r"},
        {ReplyFault::Cut, "FREE001234"},
    };
    int n = 0;
    for (const Case& c : cases) {
        org.switches.replyFault = c.fault;
        // Replies are counted from the start of the test, two per case, so the switch names the
        // 2nd, 4th, 6th and 8th in turn. In each case the first reply must be whole and the second
        // spoilt.
        org.switches.corruptReply = n + 2; // every other reply
        EXPECT_EQ(cmd("DFV"), Ack + "FREE001234\r");
        EXPECT_EQ(cmd("DFV"), Ack + c.reply);
        n += 2;
    }
    // The ninth reply is whole again although the switch is still set to 8: it spoils that one
    // reply and not those after it.
    EXPECT_EQ(cmd("DFV"), Ack + "FREE001234\r");
}
