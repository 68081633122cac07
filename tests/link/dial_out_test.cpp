// Dial-out on the virtual clock against a small organiser with a modem: the
// dial-string rule, the choice of a card's number, the dial and its limit,
// the re-dial after an early NAK, the text message, the remote update, the
// verdict wait and its limits, the remote log-in and the unattended run.
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/recovery.h"
#include "core/timer.h"
#include "link/commands.h"
#include "link/connection.h"
#include "link/dial_out.h"
#include "link/frames.h"
#include "link/link_log.h"
#include "link/passwords.h"
#include "link/send_cards.h"
#include "link/serial_port.h"
#include "link_fixture.h"
#include "store/record_access.h"
#include "store/record_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <set>

namespace vok {
namespace {

using test::Answer;
using test::LinkTest;
using test::PeerLine;
using test::Silent;

// The organiser with its modem and the remote organiser behind it, as far
// as the dial-out needs them.
struct Modem {
    // The callbacks set here capture this, so a Modem has to stay at one address and outlive the
    // traffic on its line. The fixture builds it on the heap and does not move it.
    explicit Modem(std::shared_ptr<PeerLine> l) : line(std::move(l)) {
        // With -1 a probe is answered at whatever bit rate the PC has set, so a test needs no
        // matching rate.
        line->answerRate = -1;
        line->onLine = [this](const std::string& text) { take(text); };
        line->onControl = [this](std::uint8_t b) {
            if (b == ByteEndOfBatch || b == ByteEot)
                line->queue(ByteAck);
        };
        line->onEscape = [this] {
            ++escapes;
            line->toPc.clear(); // a pending call or verdict is cancelled
        };
    }

    std::shared_ptr<PeerLine> line;
    std::deque<Answer> calls;        // the outcome of each dial, in turn
    Answer callDefault{ByteAck, 10}; // later calls
    Answer verdict{ByteAck, 100};    // after "SUD"
    std::set<int> remote;            // record numbers the remote holds
    std::string remotePassword = "MOSSTREE";
    std::set<std::string> refused;     // texts always answered NAK
    std::vector<std::string> got;      // every line received
    std::vector<std::string> messages; // texts after "SRM"
    int escapes = 0;

    // Compares whole lines: a message text that merely contains "DRI" does not count as a dial
    // command.
    int count(const std::string& text) const {
        return static_cast<int>(std::count(got.begin(), got.end(), text));
    }

  private:
    // What the coming line is taken for. DRI, SRM and CAR each announce a second line; without
    // this state the number after DRI would be read as a command and get a plain ACK at once.
    enum class Next { Command, DialString, Message, Password };
    Next next_ = Next::Command;

    void answer(bool ok) { line->queue(ok ? ByteAck : ByteNak); }

    void take(const std::string& text) {
        got.push_back(text);
        // One line uses up the expectation, whatever it holds, so the line after it is read as a
        // command again.
        Next next = std::exchange(next_, Next::Command);
        if (next == Next::DialString) {
            Answer a = callDefault;
            // Scripted outcomes go first, then callDefault: with one scripted NAK, a second dial
            // would connect after 10 ticks.
            if (!calls.empty()) {
                a = calls.front();
                calls.pop_front();
            }
            if (a.byte != Silent)
                line->queue(static_cast<std::uint8_t>(a.byte), a.delayTicks);
            return;
        }
        if (next == Next::Message) {
            messages.push_back(text);
            return answer(true);
        }
        if (next == Next::Password) {
            // The password must arrive filled with blanks to eight characters: "SECRET" is
            // accepted only as "SECRET" and two blanks.
            std::string padded = remotePassword;
            padded.resize(8, ' ');
            return answer(text == padded);
        }
        // Tested after the follow-up lines, so a number, message or password is never looked up in
        // this set. A refused "DRI" returns before next_ is set, and the line after it is again
        // read as a command.
        if (refused.count(text))
            return answer(false);
        if (text == "DRI")
            next_ = Next::DialString;
        else if (text == "SRM")
            next_ = Next::Message;
        else if (text == "CAR")
            next_ = Next::Password;
        if (text == "DFV") {
            answer(true);
            return line->queueText("FREE100000\r");
        }
        // SUD gets two answers: an ACK for the command itself, then the verdict on the cards after
        // its own delay. With a Silent verdict only the first arrives.
        if (text == "SUD") {
            answer(true);
            if (verdict.byte != Silent)
                line->queue(static_cast<std::uint8_t>(verdict.byte), verdict.delayTicks);
            return;
        }
        // A card line has a letter, five digits and a line feed at index 6, so "D00003\n" yields
        // 3. Five characters that do not start with a number would make stoi throw.
        if (text.size() > 6 && (text[0] == 'D' || text[0] == 'S') && text[6] == '\n') {
            int n = std::stoi(text.substr(1, 5));
            if (text[0] == 'S') {
                remote.insert(n);
                return answer(true);
            }
            // erase returns how many numbers it removed, so deleting a card the remote does not
            // hold is answered NAK. Sending a card it already holds is still answered ACK.
            return answer(remote.erase(n) == 1);
        }
        answer(true);
    }
};

// Gives the code carried by ProgramExit, or -1 if run returns normally, so a run that fails to
// exit cannot be mistaken for exit code 0.
int exitCodeOf(void (*run)()) {
    try {
        run();
    } catch (const ProgramExit& e) {
        return e.code;
    }
    return -1;
}

class DialOutTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        const std::map<int, std::string> own = {
            {58, "Login ok"},          {59, "Remote failed"},      {224, "%d card sent on"},
            {225, "%d cards sent on"}, {226, "%d card deleted"},   {227, "%d cards deleted"},
            {229, "Delete %d"},        {230, "Update failed"},     {231, "Send %d"},
            {232, "Sending %d"},       {233, "Not all passed on"}, {234, "Still waiting"},
            {235, "DRI refused"},      {236, "Cannot dial"},       {238, "Number refused"},
            {239, "Dialling %s %d s"}, {240, "Connected %s"},      {241, "Passing on"},
            {243, "Sent: %s"},         {266, "Pass on"},           {296, "Waiting %d s"},
            {297, "No verdict"},       {309, "%s to %s failed"},
        };
        startTransfers(own);
        // This state outlives a single test, so a rotation or connection left by the test before
        // would change the next one.
        dialOutState() = DialOutState{};
        modem = std::make_unique<Modem>(com1);
        // Long waits without keys are the point of some tests.
        tp.onKeysExhausted = [](TestPlatform&) {};
    }

    void TearDown() override {
        // Some tests switch this on and do not switch it back, so it is cleared here, even after a
        // failed assertion.
        process().unattended = false;
        LinkTest::TearDown();
    }

    // A card of eleven fields: the name, then numbers and labels in pairs.
    void addCard(const std::string& name, const std::string& n1, const std::string& l1,
                 const std::string& n2, const std::string& l2, const std::string& n3,
                 const std::string& l3, int number = 1) {
        // The five line feeds after the name leave fields two to five empty, so n1 is field six
        // and l3 field eleven.
        std::string text =
            name + "\n\n\n\n\n" + n1 + "\n" + l1 + "\n" + n2 + "\n" + l2 + "\n" + n3 + "\n" + l3;
        appendRecord(text.c_str(), static_cast<std::int16_t>(number), 0);
        markNumber(number);
        markIndexStale();
    }

    void addCards(int n) {
        // Starting at 101 keeps the names at three digits for any count used here, so their
        // alphabetical order matches the record numbers, and index 0 stands for card 1.
        for (int i = 1; i <= n; ++i)
            addCard("CARD " + std::to_string(100 + i), "", "", "", "", "", "", i);
    }

    // The timer runs at about 18.2 ticks a second, so 182 ticks count as 10 seconds.
    double secondsSince(unsigned ticks) const { return (tp.virtualTicks - ticks) / 18.2; }

    std::unique_ptr<Modem> modem;
};

// --- Dial strings and dial numbers ---------------------------------------

TEST_F(DialOutTest, DialStringsHoldOnlyDigitsAndTheDiallingCharacters) {
    struct Case {
        const char* text;
        int length;
    };
    const Case cases[] = {
        {"0301234", 7},   {"T 030 1234", 10}, {"#MP*TX,. ", 9}, {"0,,12.5", 7},
        {"", 0},          {"t0301234", 0},    {"MEIER", 0},     {"030-1234", 0},
        {"030\r1234", 0}, {"1234;DROP", 0},   {"0301234X", 8},  {"ATDT123", 0},
    };
    // The result is the full length, blanks included, or 0 as soon as one character is not
    // allowed. "0301234X" gives 8, while the lower-case t in "t0301234" makes the whole text fail.
    for (const Case& c : cases)
        EXPECT_EQ(isDialString(c.text), c.length) << '"' << c.text << '"';
}

TEST_F(DialOutTest, DialNumbersPreferTheMarkedLabelsThenWalkThePlainNumbers) {
    struct Case {
        const char* why;
        const char* n1;
        const char* l1;
        const char* n2;
        const char* l2;
        const char* n3;
        const char* l3;
        std::vector<std::string> calls; // successive choices for the card
    };
    const Case cases[] = {
        {"a mark on Label2 wins over Number1, then the plain numbers from the first",
         "111",
         "HOME",
         "222",
         "&WORK",
         "333",
         "MOBILE",
         {"222", "111", "222", "333", "222"}},
        {"two marks are taken in turn and again",
         "111",
         "&A",
         "222",
         "",
         "333",
         "X&2,5",
         {"111", "333", "111", "333"}},
        {"no mark: the non-empty numbers in turn",
         "",
         "",
         "222",
         "",
         "333",
         "",
         {"222", "333", "222"}},
        {"a marked number beginning with a blank loses its preference",
         " 555",
         "&HOME",
         "666",
         "",
         "",
         "",
         {" 555", "666", " 555"}},
        {"no number at all", "", "&HOME", "", "", "", "", {"", ""}},
    };
    for (const Case& c : cases) {
        resetStore();
        recordStore().count = 0;
        addCard("MEIER", c.n1, c.l1, c.n2, c.l2, c.n3, c.l3);
        // The rotation carries over from call to call, so each case has to start from 0. In the
        // first case the marked 222 comes first, calls two to four walk through 111, 222 and 333,
        // and call five gives the marked number again.
        dialOutState().dialRotation = 0;
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(nextDialNumber(0), c.calls[i]) << c.why << ", call " << i + 1;
            // The chosen number is also left in errorText, and the two must agree.
            EXPECT_EQ(process().errorText, c.calls[i]);
        }
    }
}

TEST_F(DialOutTest, DialMarkPointsAtTheAmpersandOfTheChosenLabel) {
    addCard("MEIER", "111", "HOME", "222", "BK&2,5", "", "");
    EXPECT_EQ(nextDialNumber(0), "222");
    // The position counts from zero within the label: B is 0, K is 1, the ampersand 2.
    EXPECT_EQ(dialOutState().dialMarkText, 2u);
}

// --- The dial --------------------------------------------------------------

TEST_F(DialOutTest, TextMessageIsSentAfterTheConnection) {
    EXPECT_EQ(dialOut("0301234", "HELLO THERE", "Message", DialMode::Dial), 1);
    EXPECT_EQ(modem->count("DRI"), 1);
    EXPECT_EQ(modem->count("0301234"), 1);
    EXPECT_EQ(modem->count("SRM"), 1);
    EXPECT_EQ(modem->messages, std::vector<std::string>{"HELLO THERE"});
    EXPECT_TRUE(dialOutState().dialConnected);
    EXPECT_NE(logText().find("Connected 0301234"), std::string::npos);
    EXPECT_NE(logText().find("Sent: HELLO THERE"), std::string::npos);
}

TEST_F(DialOutTest, ControlBytesInAMessageNeverSplitTheCommand) {
    EXPECT_EQ(dialOut("0301234", "HI\rDRI\n", "Message", DialMode::Dial), 1);
    // CR and LF each become a blank. The peer ends a line at a CR, so a CR sent unchanged would
    // cut the message short and turn the rest into a second command.
    EXPECT_EQ(modem->messages, std::vector<std::string>{"HI DRI "});
    // The single DRI is the one that started this dial.
    EXPECT_EQ(modem->count("DRI"), 1);
}

TEST_F(DialOutTest, AnythingButADialStringNeverReachesTheOrganiser) {
    for (const char* target : {"MEIER", "030-1234", "0301234\rSUD", ""}) {
        modem->got.clear();
        EXPECT_EQ(dialOut(target, "", "Pass on", DialMode::Dial), -1) << target;
        // got takes in only finished lines, so this shows that no command went out; a bare probe
        // would not appear here.
        EXPECT_TRUE(modem->got.empty()) << target;
        EXPECT_EQ(process().errorText, "Number refused");
    }
}

TEST_F(DialOutTest, AnEarlyNakRedialsTwiceALateOneEndsTheDial) {
    struct Case {
        const char* why;
        std::vector<Answer> calls;
        int result;
        int dials;
    };
    // An ACK gives 1 and a failed call 0. Three early NAKs use up the first dial and both
    // re-dials, hence 3 dials; a NAK after 40 ticks, over two seconds, gets no second try.
    const Case cases[] = {
        {"NAK within the first tick, then a connection", {{ByteNak, 0}, {ByteAck, 5}}, 1, 2},
        {"NAK within the first tick three times", {{ByteNak, 0}, {ByteNak, 0}, {ByteNak, 0}}, 0, 3},
        {"NAK once the elapsed time is shown", {{ByteNak, 40}}, 0, 1},
    };
    for (const Case& c : cases) {
        modem->got.clear();
        // Replaces the whole script, so an outcome the previous case did not use cannot leak into
        // this one.
        modem->calls.assign(c.calls.begin(), c.calls.end());
        EXPECT_EQ(dialOut("0301234", "HI", "Message", DialMode::Dial), c.result) << c.why;
        EXPECT_EQ(modem->count("DRI"), c.dials) << c.why;
    }
    EXPECT_NE(logText().find(" Code $15 (NAK) Received (Cmd=DRI)"), std::string::npos);
}

TEST_F(DialOutTest, SilentCallEndsAtTheDialLimit) {
    // Counted in units of 182 ticks: 2 gives 364 ticks, and 364 / 18.2 is 20 seconds.
    setOptionValue(Option::DialLimit, "2");
    modem->calls = {{Silent}};
    unsigned start = tp.virtualTicks;
    EXPECT_EQ(dialOut("0301234", "HI", "Message", DialMode::Dial), 0);
    // Two units of 182 ticks, about 20 seconds; the probes came first.
    EXPECT_GE(secondsSince(start), 20.0);
    EXPECT_LT(secondsSince(start), 21.0);
    EXPECT_FALSE(dialOutState().dialConnected);
    EXPECT_TRUE(dialOutState().dialWaiting) << "the key reader hangs up";
    EXPECT_NE(logText().find("Received (Cmd=DRI)"), std::string::npos);
    EXPECT_TRUE(modem->messages.empty());
}

TEST_F(DialOutTest, RefusedDialCommandSendsTheRecoveryFrameOnce) {
    modem->refused = {"DRI"};
    // The result is -1, not the 0 of a call that was dialled and failed, because the organiser
    // refused DRI itself.
    EXPECT_EQ(dialOut("0301234", "HI", "Message", DialMode::Dial), -1);
    EXPECT_EQ(process().errorText, "Cannot dial");
    int recovery = 0;
    // rfind with position 0 matches only at the start of the line, and each match adds 1.
    for (const std::string& line : modem->got)
        recovery += line.rfind("00001\n99999", 0) == 0;
    EXPECT_EQ(recovery, 1);
    EXPECT_NE(logText().find("DRI refused"), std::string::npos);
}

TEST_F(DialOutTest, AWatchLeftByAnEarlierOperationRefusesOneDial) {
    process().unattended = false;
    timer().answerWatch = 1;
    tp.pushKey(0x3920); // the key after the refusal
    EXPECT_EQ(dialOut("0301234", "HI", "Message", DialMode::Dial), -2);
    EXPECT_EQ(process().errorText, "Still waiting");
    EXPECT_EQ(modem->count("DRI"), 0);
    // The refusal moves the watch from 1 to 2, which lets the same dial through when it is asked
    // for again.
    EXPECT_EQ(timer().answerWatch, 2);
    // Asked again, the user goes on; the probe ends the old watch.
    EXPECT_EQ(dialOut("0301234", "HI", "Message", DialMode::Dial), 1);
    EXPECT_EQ(timer().answerWatch, 0);
}

// --- Pass-on, verdict and log-in -----------------------------------------

TEST_F(DialOutTest, PassOnWaitsForTheVerdictAndLogsIn) {
    addCards(3);
    // Both ends need the same password, or the modem answers the line after CAR with NAK and the
    // log-in fails.
    passwords() = PasswordState{"SECRET", "", ""};
    ASSERT_TRUE(savePasswords());
    modem->remotePassword = "SECRET";
    ASSERT_EQ(dialOut("0301234", "", "Pass on", DialMode::Dial), 1);
    EXPECT_EQ(timer().remoteState, RemoteAwaitingVerdict);
    // The default verdict is an ACK 100 ticks after SUD, about 5.5 seconds, well inside the wait
    // for three cards.
    EXPECT_EQ(waitRemote(recordStore().count), 0);
    EXPECT_EQ(timer().remoteState, RemoteIdle);
    EXPECT_EQ(modem->count("SUD"), 1);
    // Each text is expected exactly once, since nothing is refused and so nothing needs repeating.
    for (const char* text : {"SVR", "0000", "CAR", "SECRET  "})
        EXPECT_EQ(modem->count(text), 1) << text;
    EXPECT_NE(logText().find("Login ok"), std::string::npos);
    EXPECT_EQ(logText().find("SECRET"), std::string::npos);
    EXPECT_EQ(linkLog().errorCount, 0);
}

TEST_F(DialOutTest, VerdictWaitLastsTwoPointNineSecondsACardAndAtLeast116) {
    struct Case {
        int cards;
        int seconds;
    };
    // 10 cards would give 29 seconds and are raised to 116; 40 cards give exactly 116, where the
    // two rules meet; 100 cards give 290.
    for (Case c : {Case{10, 116}, Case{40, 116}, Case{100, 290}}) {
        // Set by hand in place of a dial. No SUD is sent, so the modem queues no verdict and each
        // wait runs to its limit.
        timer().remoteState = RemoteAwaitingVerdict;
        modem->escapes = 0;
        unsigned start = tp.virtualTicks;
        EXPECT_NE(waitRemote(c.cards), 0) << c.cards;
        EXPECT_GE(secondsSince(start), c.seconds) << c.cards;
        EXPECT_LT(secondsSince(start), c.seconds + 1) << c.cards;
        EXPECT_EQ(modem->escapes, 1) << "the organiser is told to give up";
    }
    EXPECT_NE(logText().find("ERROR: No verdict"), std::string::npos);
    EXPECT_EQ(waitRemote(0), 0) << "nothing was passed on";
}

TEST_F(DialOutTest, LogInSendsAllFourTextsEvenWhenTheFirstIsRefused) {
    modem->refused = {"SVR"};
    timer().remoteState = RemoteAccepted;
    dialOutState().dialConnected = true;
    int beeps = tp.beeps;
    EXPECT_EQ(remoteLoginPoll(), 1);
    // At least once rather than exactly once, because a refused text may be sent again.
    for (const char* text : {"SVR", "0000", "CAR", "MOSSTREE"})
        EXPECT_GE(modem->count(text), 1) << text;
    EXPECT_EQ(timer().remoteState, RemoteIdle);
    EXPECT_FALSE(dialOutState().dialConnected);
    EXPECT_EQ(tp.beeps, beeps + 1);
    EXPECT_NE(logText().find("ERROR: Remote failed"), std::string::npos);
    EXPECT_EQ(logText().find("Login ok"), std::string::npos);
}

TEST_F(DialOutTest, AcceptedLogInHangsUpFourTicksLater) {
    timer().remoteState = RemoteAccepted;
    EXPECT_EQ(remoteLoginPoll(), 1);
    EXPECT_NE(logText().find("Login ok"), std::string::npos);
    // The log-in call itself does not hang up; the ESC comes out of the timer ticks delivered
    // below.
    EXPECT_EQ(modem->escapes, 0);
    for (int i = 0; i < 4; ++i)
        timerTick();
    EXPECT_EQ(modem->escapes, 1);
}

TEST_F(DialOutTest, RemoteUpdateDeletesAndSendsTheMarkedCards) {
    addCards(4);
    modem->remote = {1, 2, 3, 4};
    toggleSelect(0, false); // changed: deleted there and sent again
    toggleSelect(2, true);  // marked for deletion
    ASSERT_EQ(dialOut("0301234", "", "Pass on", DialMode::Dial), 1);
    EXPECT_EQ(modem->count("SUD"), 0);
    EXPECT_EQ(modem->count("DRR"), 1);
    EXPECT_EQ(modem->count("SRR"), 1);
    // Card 1 is deleted and then sent again, card 3 is only deleted, and cards 2 and 4 are not
    // touched.
    EXPECT_EQ(modem->remote, (std::set<int>{1, 2, 4}));
    EXPECT_EQ(timer().remoteState, RemoteAccepted) << "the log-in is due at once";
    // The log counts only card 3, although the remote also removed its old copy of card 1.
    EXPECT_NE(logText().find("1 card deleted"), std::string::npos);
}

TEST_F(DialOutTest, RefusedRemoteDeletionStopsAnUnattendedUpdate) {
    addCards(2);
    modem->remote = {2};
    toggleSelect(0, true); // the remote does not hold card 1
    // The remote holds only card 2, so the deletion of card 1 gets a NAK. As that card was marked
    // for deletion, this counts as an error.
    EXPECT_EQ(remoteUpdate(0), -1);
    EXPECT_EQ(process().errorText, "Update failed");
    EXPECT_NE(logText().find("ERROR: Delete 1"), std::string::npos);
}

TEST_F(DialOutTest, ANewCardWithNoOldCopyOnTheRemoteIsStillSent) {
    addCards(3);
    modem->remote = {2, 3};
    process().unattended = true;
    toggleSelect(0, false); // new there: its old copy's deletion is refused
    toggleSelect(1, false); // changed: deleted there and sent again
    EXPECT_EQ(remoteUpdate(0), 1);
    EXPECT_EQ(modem->remote, (std::set<int>{1, 2, 3}));
    // The same NAK is no error when the card is about to be sent: it only means there was no old
    // copy to remove.
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}

TEST_F(DialOutTest, ACardTheRemoteRefusedIsNotPassedOnBesideADeletion) {
    addCards(3);
    modem->remote = {1, 2, 3};
    process().unattended = true;
    toggleSelect(0, false); // changed: deleted there and sent again
    toggleSelect(1, false);
    toggleSelect(2, true); // marked for deletion
    modem->refused = {withCheckDigits('S', "00002")};
    EXPECT_EQ(remoteUpdate(0), 0);
    // All three old copies are deleted first or along the way, but only card 1 is accepted anew.
    // Card 2 is refused when sent and card 3 was to go, so only 1 remains, and the result is 0.
    EXPECT_EQ(modem->remote, (std::set<int>{1}));
}

// --- The unattended run --------------------------------------------------

TEST_F(DialOutTest, UnattendedRunExitsWithItsErrorCount) {
    struct Case {
        const char* why;
        const char* target;
        Answer call;
        Answer verdict;
        int code;
    };
    const Case cases[] = {
        {"passed on and logged in", "0301234", {ByteAck, 10}, {ByteAck, 200}, 0},
        {"the remote refused the cards", "0301234", {ByteAck, 10}, {ByteNak, 200}, 1},
        {"the call never connected", "0301234", {ByteNak, 40}, {ByteAck, 1}, 2},
        {"not a dial string", "meier", {ByteAck, 10}, {ByteAck, 1}, 1},
    };
    addCards(3);
    for (const Case& c : cases) {
        modem->calls = {c.call};
        // The modem looks at this only after SUD, so it has no effect in a case that ends before
        // the cards are passed on.
        modem->verdict = c.verdict;
        modem->got.clear();
        // A run may stop with the remote state still set, which would carry over into the next
        // case.
        timer().remoteState = RemoteIdle;
        setOptionValue(Option::RemoteRun, std::string(c.target));
        EXPECT_EQ(exitCodeOf(unattendedRemoteRun), c.code) << c.why;
        installTimerHandler(); // the exit took it away
    }
}

} // namespace
} // namespace vok
