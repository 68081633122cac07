// Whole link operations as the PC's side sends them, byte for byte, through
// the organiser emulator: each step is what the PC writes and what it must
// read back. The organiser's state is compared at the end.
#include "tools/vokorg/organiser.h"
#include "tools/vokorg/protocol.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vok::org;

namespace {

const std::string Ack(1, '\x06');
const std::string Nak(1, '\x15');
const std::string Enq(1, '\x05');
const std::string Eot(1, '\x04');
// StatusLast has the same value, 17h, inside a frame. Sent alone and without CR, the byte ends a
// run of record deletions.
const std::string Etb(1, '\x17');
const std::string Probe = Enq + Enq + Enq + Enq;
const std::string FourAcks = Ack + Ack + Ack + Ack;

// A card as the record store holds it: eleven fields.
std::string card(const std::string& name) {
    // Ten newlines separate the eleven fields, the last of which is empty. One newline more would
    // make twelve, which the organiser refuses as no card.
    return name + "\nSTREET 1\n10115 BERLIN\n\n\n030 1234\nHOME\n\n\n\n";
}

// The identification record and the starter card: eleven lines, no newline at the end.
const std::string Identification = "VOKPC\nLINE 2\nLINE 3\n\n\n\n\n\n\n\nEND";
const std::string Starter = "WELCOME\n\n\n\n\n\n\n\n\n\nSTART";
// This text travels as the data of frame number 0 and closes a batch left open; it is not stored
// as a card.
const std::string Recovery = "99999" + std::string(RecoveryNewlines, '\n');

// Pads with blanks to nine characters, the P included: "OLD" becomes "POLD" and five blanks. The
// max keeps resize from cutting a longer password.
std::string login(const std::string& password) {
    std::string text = "P" + password;
    text.resize(std::max<std::size_t>(9, text.size()), ' ');
    return text;
}

// Text commands need this CR. Frames from buildFrame bring their own, and control bytes such as
// EOT are sent bare.
std::string line(const std::string& text) {
    return text + "\r";
}

// In place of an expected answer: ACK and the free-memory reply of the moment.
const std::string FreeReply = "<free memory>";

// One exchange. An empty expect means that the organiser must stay silent; FreeReply is replaced
// by the real answer when the step is played.
struct Step {
    std::string send;
    std::string expect;
};

// Each test gets a new fixture and so a fresh organiser, but successive play calls within a test
// continue on the same link and state.
class Session : public ::testing::Test {
  protected:
    void play(const std::vector<Step>& steps) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            receiveBytes(org, steps[i].send, 115200, now);
            runTimers(org, now);
            // The free memory is worked out after the bytes were handled, because the reply
            // depends on the state at that moment and cannot be fixed when the steps are listed.
            std::string expect =
                steps[i].expect == FreeReply ? Ack + freeMemoryReply(org.state) : steps[i].expect;
            // Both sides go through quoted so that control bytes are readable in a failure
            // message. A mismatch does not stop the run, so later steps may fail as a consequence
            // of the first.
            EXPECT_EQ(vok::org::quoted(org.output), vok::org::quoted(expect))
                << "step " << i + 1 << ", sent " << vok::org::quoted(steps[i].send)
                << "\nlog: " << (org.log.empty() ? "" : org.log.back());
            // Without this the next step would be compared with the answers of this one as well.
            org.output.clear();
        }
    }
    // The frames of a card batch: every card but the last with status 0.
    std::vector<Step> frames(const std::vector<int>& numbers) {
        std::vector<Step> steps;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            // For {3, 2, 1}, cards 3 and 2 go out with StatusMore and card 1 with StatusLast. The
            // order of the numbers therefore matters, and a single card is also the last one.
            std::uint8_t status = i + 1 == numbers.size() ? StatusLast : StatusMore;
            steps.push_back({buildFrame(numbers[i], card(name(numbers[i])), status), Ack});
        }
        return steps;
    }
    // The card text follows from the number alone, so the expected store can be rebuilt without
    // keeping what was sent.
    static std::string name(int number) { return "CARD " + std::to_string(number); }
    CardMap cardsNumbered(const std::vector<int>& numbers) {
        CardMap cards;
        for (int n : numbers)
            cards[n] = card(name(n));
        return cards;
    }
    // For tests that call receiveBytes themselves. Call it after the bytes were handled, since it
    // reads the current state.
    std::string freeReply() { return Ack + freeMemoryReply(org.state); }

    Organiser org;
    // No test sets another time, so the timers run at a clock of 0.
    std::int64_t now = 0;
};

// Joins step lists. A bare brace list cannot be an operand of +, so the left side has to be
// spelled out as a std::vector<Step>.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(Session, FullSendWithThePasswordHandOver) {
    // Card 77 is not in the batch, so the final comparison also shows that a full send removes
    // cards it does not bring.
    org.state.cards = {{77, "STALE"}};
    org.state.cardPassword = "OLD";
    play(std::vector<Step>{{Probe, FourAcks},
                           {line("RUD"), Ack},
                           {line("V0000"), Ack},
                           {line(login("OLD")), Ack}} +
         frames({3, 2, 1}));
    CardMap three = cardsNumbered({1, 2, 3});
    // CAC and SVN each take their value from the following line. The password is sent padded to
    // eight characters but stored without the blanks.
    play({{line("DFV"), FreeReply},
          {Probe, FourAcks},
          {line("CAC"), Ack},
          {line("NEW     "), Ack},
          {line("SVN"), Ack},
          {line("0000"), Ack},
          {Eot, Ack}});
    EXPECT_EQ(org.state.cards, three);
    EXPECT_EQ(org.state.cardPassword, "NEW");
    EXPECT_EQ(org.state.version, "0000");
}

TEST_F(Session, PasswordFallBackOffersThreePasswords) {
    org.state.cardPassword = "CARDPW";
    // The accepted password first, then the card password; the handshake
    // starts again with the opening command after each refusal.
    play({{Probe, FourAcks},
          {line("RIR"), Ack},
          {line("V0000"), Ack},
          {line(login("ACCEPTED")), Nak},
          {line("RIR"), Ack},
          {line("V0000"), Ack},
          {line(login("CARDPW")), Ack}});
    // The log-in after RIR leaves a batch open, which is why the next steps begin with EOT before
    // opening again.
    EXPECT_EQ(org.phase, Phase::ReceiveCards);
    // An organiser with a password refuses the placeholder too.
    play({{Eot, Ack},
          {line("RIR"), Ack},
          {line("V0000"), Ack},
          {line(login(PlaceholderPassword)), Nak}});
}

TEST_F(Session, IncrementalSendDeletesOldCopiesSendsAndDeletes) {
    org.state.cards = cardsNumbered({1, 2, 3, 4});
    // The text differs from what the batch sends, so a card 2 that was never replaced would show
    // in the final comparison.
    org.state.cards[2] = "OLD TWO";
    // Old copies of the selected cards go first (two attempts each, a miss is NAK).
    play({{Probe, FourAcks},
          {line(buildCheckCommand('D', 9)), Nak}, // no log-in yet
          {line("DIR"), Ack},
          {line("V0000"), Ack},
          {line(login(PlaceholderPassword)), Ack},
          {line(buildCheckCommand('D', 2)), Ack},
          {line(buildCheckCommand('D', 5)), Nak},
          {line(buildCheckCommand('D', 5)), Nak},
          {Etb, Ack},
          {line("RIR"), Ack},
          {line("V0000"), Ack},
          {line(login(PlaceholderPassword)), Ack}});
    // Card 2 closes the batch with StatusLast, and the log-in stays valid for the deletions that
    // follow.
    play(frames({5, 2}));
    // Then the deletion-marked cards, without a new opening, and the ETB byte.
    play({{line(buildCheckCommand('D', 4)), Ack},
          {line(buildCheckCommand('D', 3)), Ack},
          {Etb, Ack},
          {line("DFV"), FreeReply},
          {line("SVN"), Ack},
          {line("0000"), Ack},
          {Eot, Ack}});
    // Card 1 was never touched, 2 has its new text, 5 was added, and 3 and 4 are gone.
    EXPECT_EQ(org.state.cards, cardsNumbered({1, 2, 5}));
}

TEST_F(Session, IncrementalSendWithNoCardSendsTheIdentificationRecord) {
    org.state.cards = cardsNumbered({1});
    play({{Probe, FourAcks},
          {line("RIR"), Ack},
          {line("V0000"), Ack},
          {line(login(PlaceholderPassword)), Ack},
          {buildFrame(IdentificationNumber, Identification, StatusLast), Ack},
          {line("DIR"), Ack},
          {line("V0000"), Ack},
          {line(login(PlaceholderPassword)), Ack},
          {line(buildCheckCommand('D', IdentificationNumber)), Ack},
          {Etb, Ack},
          {line("DFV"), FreeReply},
          {line("SVN"), Ack},
          {line("0000"), Ack},
          {Eot, Ack}});
    // The identification record was stored and deleted again, so the store ends as it began.
    EXPECT_EQ(org.state.cards, cardsNumbered({1}));
    // With a newline at its end it would have twelve lines: no card.
    play({{line("RIR"), Ack},
          {line("V0000"), Ack},
          {line(login(PlaceholderPassword)), Ack},
          {buildFrame(IdentificationNumber, Identification + "\n", StatusLast), Nak}});
}

TEST_F(Session, FailedCardThenResumeAtIt) {
    org.switches.rules.resize(1);
    std::string error;
    // The rule leaves the sixth frame and its two repeats unanswered, then is used up. The later
    // resend of the same card therefore gets its ACK.
    ASSERT_TRUE(parseFaultRule("frame#6*3=none", org.switches.rules[0], error)) << error;
    // Sent in descending order, so the sixth frame, batch[5], is card 5. Cards 10 to 6 are
    // acknowledged before it.
    std::vector<int> numbers{10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    std::vector<Step> first{{Probe, FourAcks},
                            {line("RUD"), Ack},
                            {line("V0000"), Ack},
                            {line(login(PlaceholderPassword)), Ack}};
    std::vector<Step> batch = frames(numbers);
    first.insert(first.end(), batch.begin(), batch.begin() + 5);
    Step sixth = batch[5];
    // Three attempts without an answer, then the free memory decides.
    for (int attempt = 0; attempt < 3; ++attempt)
        first.push_back({sixth.send, ""});
    play(first);
    // The free memory can be asked for while the batch is still open.
    receiveBytes(org, line("DFV"), 115200, now);
    EXPECT_EQ(org.output, freeReply());
    org.output.clear();
    // The PC gave up without EOT: the batch is still open, so the next
    // opening is refused until the recovery frame closes it.
    std::vector<Step> resume{{Probe, FourAcks},
                             {line("DIR"), Nak},
                             {Probe, FourAcks},
                             {line("DIR"), Nak},
                             {Probe, FourAcks},
                             {line("DIR"), Nak},
                             {buildFrame(0, Recovery, StatusLast), Ack},
                             {line("DIR"), Ack},
                             {line("V0000"), Ack},
                             {line(login(PlaceholderPassword)), Ack},
                             {line(buildCheckCommand('D', numbers[5])), Nak},
                             {line(buildCheckCommand('D', numbers[5])), Nak},
                             {line(buildCheckCommand('D', numbers[5])), Nak},
                             {Etb, Ack},
                             {line("RIR"), Ack},
                             {line("V0000"), Ack},
                             {line(login(PlaceholderPassword)), Ack}};
    // Resuming starts at the failed card and not after it: the three NAKs to its deletion show
    // that card 5 was never stored. Card 1 still carries StatusLast and closes the batch.
    resume.insert(resume.end(), batch.begin() + 5, batch.end());
    play(resume);
    play({{line("DFV"), FreeReply}, {line("SVN"), Ack}, {line("0000"), Ack}, {Eot, Ack}});
    EXPECT_EQ(org.state.cards, cardsNumbered(numbers));
}

TEST_F(Session, MemoryFullInTheMiddleOfAFullSend) {
    // Three cards are accepted; after that, frames get NAK and the free memory reads zero.
    org.switches.memoryFullAfter = 3;
    std::vector<Step> steps{{Probe, FourAcks},
                            {line("RUD"), Ack},
                            {line("V0000"), Ack},
                            {line(login(PlaceholderPassword)), Ack}};
    // None of these frames has StatusLast, so the batch remains open when the PC stops. That is
    // what makes the next RUD fail until the recovery frame arrives.
    for (int n : {9, 8, 7})
        steps.push_back({buildFrame(n, card(name(n)), StatusMore), Ack});
    std::string fourth = buildFrame(6, card(name(6)), StatusMore);
    for (int attempt = 0; attempt < 3; ++attempt)
        steps.push_back({fourth, Nak});
    steps.push_back({line("DFV"), Ack + "FREE000000\r"}); // below 308: organiser full
    play(steps);
    // Card 6 was refused on all three attempts, and the cards accepted before it are kept.
    EXPECT_EQ(org.state.cards, cardsNumbered({7, 8, 9}));
    // The PC stops there without EOT; its next operation finds the batch open.
    play({{Probe, FourAcks},
          {line("RUD"), Nak},
          {buildFrame(0, Recovery, StatusLast), Ack},
          {line("RUD"), Ack}});
}

TEST_F(Session, BackupOfAHundredCardsWithOneCorruptedFrame) {
    for (int n = 1; n <= 100; ++n)
        org.state.backup[n] = card(name(n));
    // One frame is damaged on its way out, so its checksum fails here and the PC's side has to ask
    // for it again.
    org.switches.corruptFrame = 37;
    org.switches.corruptByte = 10;
    play({{Probe, FourAcks}, {line("SED"), Ack}});
    // The ACK and the first frame arrive in one output, so this exchange is driven by hand and not
    // through play.
    receiveBytes(org, line("PKNOT"), 115200, now);
    ASSERT_EQ(org.output.substr(0, 1), Ack);
    std::string pending = org.output.substr(1);
    org.output.clear();
    CardMap received;
    int naks = 0;
    // A clean run takes 101 rounds: 100 cards and one repeat. The limit of 200 ends the test even
    // if the organiser kept repeating a frame.
    for (int guard = 0; guard < 200 && !pending.empty(); ++guard) {
        ASSERT_EQ(pending.back(), '\r');
        ParsedFrame frame = parseFrame(std::string_view(pending).substr(0, pending.size() - 1));
        if (frame.ok)
            received.emplace(frame.number, frame.data);
        naks += frame.ok ? 0 : 1;
        // ACK brings the next frame, NAK the same one again.
        receiveBytes(org, frame.ok ? Ack : Nak, 115200, now);
        if (frame.ok && frame.status == StatusLast)
            break;
        // The swap moves the new frame into pending and the old one into the output, which must
        // then be emptied before the next answer is added.
        pending.swap(org.output);
        org.output.clear();
    }
    EXPECT_EQ(naks, 1);
    EXPECT_EQ(received, org.state.backup);
    EXPECT_EQ(org.phase, Phase::Idle);
}

TEST_F(Session, RestoreTriesTheFactoryPasswordAfterTheStoredOne) {
    org.state.backup = {{50, "OLD"}};
    // The backup log-in lines are sent without padding, unlike those built by login. After the
    // refusal the handshake starts again at RED.
    play({{Probe, FourAcks},
          {line("RED"), Ack},
          {line("PWRONG"), Nak},
          {line("RED"), Ack},
          {line("PKNOT"), Ack}});
    // The old backup is already gone once the log-in is accepted, before the first frame arrives.
    EXPECT_TRUE(org.state.backup.empty());
    play(frames({2, 1}));
    play({{line("DFV"), FreeReply}});
    EXPECT_EQ(org.state.backup, cardsNumbered({1, 2}));
}

TEST_F(Session, EraseLeavesTheStarterCardAndThePlaceholder) {
    org.state.cards = cardsNumbered({1, 2, 3});
    org.state.backup = cardsNumbered({4});
    org.state.cardPassword = "SECRET";
    // With no card to send, the identification record fills the one batch of the full send and is
    // then deleted, which leaves the store empty. CAC sets the placeholder password, and the RED
    // part replaces the backup with the starter card.
    play({{Probe, FourAcks},
          {line("RUD"), Ack},
          {line("V0000"), Ack},
          {line(login("SECRET")), Ack},
          {buildFrame(IdentificationNumber, Identification, StatusLast), Ack},
          {line("DIR"), Ack},
          {line("V0000"), Ack},
          {line(login("SECRET")), Ack},
          {line(buildCheckCommand('D', IdentificationNumber)), Ack},
          {Etb, Ack},
          {line("CAC"), Ack},
          {line(PlaceholderPassword), Ack},
          {Probe, FourAcks},
          {line("RED"), Ack},
          {line("PKNOT"), Ack},
          {buildFrame(1, Starter, StatusLast), Ack},
          {line("DFV"), FreeReply}});
    EXPECT_TRUE(org.state.cards.empty());
    // The extra parentheses keep the macro from splitting the brace list at its comma.
    EXPECT_EQ(org.state.backup, (CardMap{{1, Starter}}));
    EXPECT_EQ(org.state.cardPassword, PlaceholderPassword);
    // The starter card run together as one line is no card.
    play({{line("RED"), Ack},
          {line("PKNOT"), Ack},
          {buildFrame(1, "WELCOME START", StatusLast), Nak}});
}
