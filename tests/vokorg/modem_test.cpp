// The organiser's modem and the remote organisers, driven through the
// protocol engine as the PC's dial-out drives them, on the engine's clock.
#include "tests/vokorg/engine_fixture.h"
#include "tools/vokorg/modem.h"

#include <gtest/gtest.h>

using namespace vok::org;
using namespace vok::org::test;

namespace {

struct ModemArg {
    ModemOption option;
    std::string text;
};

class VokorgModem : public VokorgOrganiser {
  protected:
    // The dial table as the command line gives it.
    void table(const std::vector<ModemArg>& args) {
        std::string error;
        for (const ModemArg& arg : args)
            ASSERT_TRUE(parseModemOption(arg.option, arg.text, org.remotes, error))
                << arg.text << ": " << error;
        ASSERT_TRUE(checkRemotes(org.remotes, "/nonexistent/local", error)) << error;
    }
    RemoteOrganiser& remote(const std::string& number) { return *findRemote(org.remotes, number); }
    // "DRI" and the dial string; what came back at once.
    std::string dial(const std::string& number) {
        EXPECT_EQ(cmd("DRI"), Ack);
        return cmd(number);
    }
    void connect(const std::string& number) {
        ASSERT_EQ(dial(number), Ack);
        ASSERT_EQ(org.modem, Modem::Connected);
    }
    void logIn(const std::string& password, const std::string& expected) {
        EXPECT_EQ(cmd("SVR"), Ack);
        EXPECT_EQ(cmd("0000"), Ack);
        EXPECT_EQ(cmd("CAR"), Ack);
        EXPECT_EQ(cmd(padded(password, 8)), expected);
    }
};

constexpr ModemOption RemoteDir = ModemOption::Remote;
constexpr ModemOption Dial = ModemOption::Dial;
constexpr ModemOption VerdictOf = ModemOption::Verdict;
constexpr ModemOption Stray = ModemOption::Stray;
constexpr ModemOption Relay = ModemOption::Relay;

} // namespace

TEST(VokorgModemOptions, ParsesTheDialTable) {
    struct Case {
        std::vector<ModemArg> args;
        bool ok;
    };
    const Case cases[] = {
        {{{RemoteDir, "0301234=/tmp/a"}}, true},
        {{{RemoteDir, "T 030 1234=/tmp/a"}, {Dial, "030-1234=nak"}}, false}, // no dial string
        {{{RemoteDir, "030=/tmp/a"}, {Dial, "T030=nak:20,nak,connect:500"}}, true},
        {{{RemoteDir, "030=/tmp/a"}, {Dial, "030=41:10,silent"}}, true},
        {{{Dial, "0033=nak"}}, true}, // refused calls need no remote organiser
        {{{Dial, "0033=connect"}}, false},
        {{{Dial, "0033=nak"}, {Stray, "0033=ack"}}, false},
        {{{RemoteDir, "030=/tmp/a"}, {RemoteDir, "030=/tmp/b"}}, false},
        {{{RemoteDir, "030=/tmp/a"}, {RemoteDir, "040=/tmp/a"}}, false},
        {{{RemoteDir, "030=/nonexistent/local"}}, false}, // the organiser's own directory
        {{{RemoteDir, "030="}}, false},
        {{{RemoteDir, "MP=/tmp/a"}}, false}, // dials no digit
        {{{RemoteDir, "030=/tmp/a"}, {Dial, "030=connect:x"}}, false},
        {{{RemoteDir, "030=/tmp/a"}, {Dial, "030=nak,,connect"}}, false},
        {{{RemoteDir, "030=/tmp/a"}, {Dial, "030=4a"}}, false}, // hex digits are upper case
        {{{RemoteDir, "030=/tmp/a"}, {Dial, "030=connect:3600001"}}, false},
        {{{RemoteDir, "030=/tmp/a"}, {VerdictOf, "030=ack:10+nak:5+ack"}}, true},
        {{{RemoteDir, "030=/tmp/a"}, {VerdictOf, "030=none"}}, true},
        {{{RemoteDir, "030=/tmp/a"}, {VerdictOf, "030=none+ack"}}, false},
        {{{RemoteDir, "030=/tmp/a"}, {VerdictOf, "030=maybe"}}, false},
        {{{RemoteDir, "030=/tmp/a"}, {Stray, "030=nak:250"}}, true},
        {{{RemoteDir, "030=/tmp/a"}, {Stray, "030=silent"}}, false},
        {{{RemoteDir, "030=/tmp/a"}, {Relay, "030=2500"}}, true},
        {{{RemoteDir, "030=/tmp/a"}, {Relay, "030=-1"}}, false},
        {{{Dial, "0033=nak"}, {Relay, "0033=100"}}, false},
    };
    for (const Case& c : cases) {
        std::vector<RemoteOrganiser> remotes;
        std::string error;
        bool ok = true;
        for (const ModemArg& arg : c.args)
            ok = ok && parseModemOption(arg.option, arg.text, remotes, error);
        ok = ok && checkRemotes(remotes, "/nonexistent/local", error);
        EXPECT_EQ(ok, c.ok) << c.args.back().text << ": " << error;
        EXPECT_EQ(error.empty(), ok) << error;
    }
}

TEST_F(VokorgModem, DialStringsOfTheTable) {
    table({{RemoteDir, "0301234=/r/berlin"},
           {Dial, "0301234=connect:500"},
           {Dial, "0033=nak"},
           {Dial, "0039=silent"},
           {Dial, "0044=41:20"}});
    EXPECT_EQ(dial("999"), Nak);      // no such number: refused at once
    EXPECT_EQ(dial("t0301234"), Nak); // not a dial string
    EXPECT_EQ(dial(""), Nak);
    EXPECT_EQ(org.modem, Modem::OnHook);

    EXPECT_EQ(dial("T030 1234"), ""); // tone letter and blanks call the same number
    EXPECT_EQ(org.modem, Modem::Dialling);
    EXPECT_EQ(after(499), "");
    EXPECT_EQ(after(1), Ack);
    EXPECT_EQ(org.modem, Modem::Connected);
    EXPECT_EQ(lastLog(), "TX ACK (connected to 0301234)");
    EXPECT_EQ(cmd("DRI"), Nak); // no new dial while a call is up
    EXPECT_EQ(send(Esc), "");
    EXPECT_EQ(org.modem, Modem::OnHook);

    EXPECT_EQ(dial("0033"), Nak); // within the PC's first tick: it dials again
    EXPECT_EQ(org.modem, Modem::OnHook);
    EXPECT_EQ(dial("0044"), "");
    EXPECT_EQ(after(20), "A");
    EXPECT_EQ(org.modem, Modem::OnHook);

    EXPECT_EQ(dial("0039"), "");
    EXPECT_EQ(nextTimerMs(org), -1);
    EXPECT_EQ(after(600000), "");
    EXPECT_EQ(cmd("DRI"), ""); // while it dials it takes nothing but ESC
    EXPECT_EQ(send(Enq), "");
    EXPECT_EQ(lastLog(), "RX ENQ -> none (dialling)");
    EXPECT_EQ(send(Esc), "");
    EXPECT_EQ(org.modem, Modem::OnHook);
    EXPECT_EQ(cmd("DRI"), Ack);
}

TEST_F(VokorgModem, SuccessiveDialsFollowTheListAndTheLastRepeats) {
    table({{RemoteDir, "030=/r/a"}, {Dial, "030=nak,nak:3000,connect"}});
    EXPECT_EQ(dial("030"), Nak);
    EXPECT_EQ(dial("030"), "");
    EXPECT_EQ(after(2999), "");
    EXPECT_EQ(after(1), Nak); // after the elapsed time was shown: the dial fails
    connect("030");
    EXPECT_EQ(send(Esc), "");
    connect("030");
    EXPECT_EQ(remote("030").dialsSeen, 4);
}

TEST_F(VokorgModem, EscCancelsALateConnection) {
    table({{RemoteDir, "030=/r/a"}, {Dial, "030=connect:100000"}});
    EXPECT_EQ(dial("030"), "");
    EXPECT_EQ(after(90000), "");
    EXPECT_EQ(send(Esc), ""); // the PC gave up at its dial limit
    EXPECT_EQ(after(20000), "");
    EXPECT_EQ(nextTimerMs(org), -1);
}

TEST_F(VokorgModem, RemoteCommandsNeedAConnection) {
    table({{RemoteDir, "030=/r/a"}, {Dial, "030=connect:100"}});
    for (const char* command : {"SRM", "SUD", "DRR", "SRR", "SVR", "CAR"})
        EXPECT_EQ(cmd(command), Nak) << command;
    EXPECT_EQ(dial("030"), "");
    for (const char* command : {"SRM", "SUD", "DRR", "SRR", "SVR", "CAR"})
        EXPECT_EQ(cmd(command), "") << command << " while dialling";
    EXPECT_EQ(after(100), Ack);
    EXPECT_EQ(org.phase, Phase::Idle); // none of them had an effect
}

TEST_F(VokorgModem, ASilentOrganiserDropsTheCall) {
    table({{RemoteDir, "030=/r/a"}, {Dial, "030=connect:100"}});
    org.switches.silentAfter = 3;
    org.state.cards = {{1, "ONE"}};
    EXPECT_EQ(dial("030"), "");
    EXPECT_EQ(after(100), Ack);
    EXPECT_EQ(cmd("SUD"), Ack);
    EXPECT_EQ(cmd("SVR"), ""); // the fourth line: silent from now on
    EXPECT_EQ(after(1000), "");
    EXPECT_EQ(org.modem, Modem::OnHook);
    EXPECT_EQ(nextTimerMs(org), -1);
    EXPECT_TRUE(remote("030").state.cards.empty());
}

TEST_F(VokorgModem, PassOnCopiesTheCardIndexAndReportsLater) {
    table({{RemoteDir, "0301234=/r/berlin"}, {VerdictOf, "0301234=ack:2000"}});
    remote("0301234").state.cards = {{99, "REMOTE ONLY"}};
    org.state.cards = {{1, "ONE"}, {2, "TWO"}};
    connect("0301234");
    EXPECT_EQ(cmd("SUD"), Ack);
    // While it passes the cards on, the organiser takes nothing but ESC.
    EXPECT_EQ(send(Enq), "");
    EXPECT_EQ(cmd("SUD"), "");
    EXPECT_EQ(cmd("SVR"), "");
    EXPECT_EQ(lastLog(), "RX CMD \"SVR\" -> none (passing the card index on)");
    EXPECT_EQ(after(1999), "");
    EXPECT_EQ(remote("0301234").state.cards.count(99), 1u);
    EXPECT_EQ(after(1), Ack); // unsolicited
    EXPECT_EQ(remote("0301234").state.cards, org.state.cards);
    EXPECT_EQ(lastLog(), "TX ACK (verdict: 0301234 holds 2 cards)");
    EXPECT_TRUE(org.dirty);
    EXPECT_EQ(send(Enq), Ack);
    EXPECT_EQ(after(60000), "");
}

TEST_F(VokorgModem, VerdictsRefusedLostRepeatedOrTooBig) {
    table({{RemoteDir, "0033=/r/paris"},
           {VerdictOf, "0033=nak:10"},
           {RemoteDir, "0039=/r/rome"},
           {VerdictOf, "0039=none"},
           {RemoteDir, "0049=/r/bonn"},
           {VerdictOf, "0049=ack:100+ack:50+nak:25"},
           {RemoteDir, "0041=/r/bern"}});
    org.state.cards = {{1, "ONE"}, {2, std::string(200, 'X')}};
    remote("0041").state.memoryBytes = 100;

    connect("0033");
    EXPECT_EQ(cmd("SUD"), Ack);
    EXPECT_EQ(after(10), Nak);
    EXPECT_TRUE(remote("0033").state.cards.empty());
    EXPECT_EQ(send(Esc), "");

    connect("0039");
    EXPECT_EQ(cmd("SUD"), Ack);
    EXPECT_EQ(nextTimerMs(org), -1);
    EXPECT_EQ(after(600000), "");
    EXPECT_EQ(cmd("SVR"), ""); // still passing on, until the PC hangs up
    EXPECT_EQ(send(Esc), "");
    EXPECT_TRUE(logHas("INFO hang up 0039 (ESC, pass-on abandoned)"));

    connect("0049");
    EXPECT_EQ(cmd("SUD"), Ack);
    EXPECT_EQ(after(100), Ack);
    EXPECT_EQ(remote("0049").state.cards, org.state.cards);
    EXPECT_EQ(cmd("SVR"), Ack); // the pass-on is over: the remote log-in may start
    EXPECT_EQ(after(50), Ack);
    EXPECT_EQ(lastLog(), "TX ACK (verdict again, from 0049)");
    EXPECT_EQ(after(25), Nak);
    EXPECT_EQ(nextTimerMs(org), -1);
    EXPECT_EQ(send(Esc), "");

    connect("0041");
    EXPECT_EQ(cmd("SUD"), Ack);
    EXPECT_EQ(after(1000), Nak);
    EXPECT_EQ(lastLog(), "TX NAK (verdict: memory of 0041 too small)");
    EXPECT_TRUE(remote("0041").state.cards.empty());
}

TEST_F(VokorgModem, HangingUpDropsWhatIsStillDue) {
    table({{RemoteDir, "030=/r/a"}, {VerdictOf, "030=ack:100+ack:100"}, {Stray, "030=nak:1000"}});
    org.state.cards = {{1, "ONE"}};
    connect("030");
    EXPECT_EQ(cmd("SUD"), Ack);
    EXPECT_EQ(send(Esc), ""); // before the verdict
    EXPECT_EQ(after(5000), "");
    EXPECT_TRUE(remote("030").state.cards.empty());
    connect("030");
    EXPECT_EQ(cmd("SUD"), Ack);
    EXPECT_EQ(after(100), Ack);
    EXPECT_EQ(send(Esc), ""); // the second verdict and the stray never come
    EXPECT_EQ(after(5000), "");
}

TEST_F(VokorgModem, AStrayAnswerWhileNothingIsAwaited) {
    table({{RemoteDir, "030=/r/a"}, {Stray, "030=ack:300"}});
    connect("030");
    EXPECT_EQ(after(299), "");
    EXPECT_EQ(after(1), Ack);
    EXPECT_EQ(lastLog(), "TX ACK (stray, from 030)");
    EXPECT_EQ(after(10000), ""); // once per connection
    EXPECT_EQ(send(Esc), "");
    connect("030");
    EXPECT_EQ(after(300), Ack);
}

TEST_F(VokorgModem, RemoteLogInInItsOrderWithTheRemotesPassword) {
    table({{RemoteDir, "030=/r/a"}});
    remote("030").state.cardPassword = "REMOTE";
    connect("030");
    EXPECT_EQ(cmd("CAR"), Nak); // "SVR" and "0000" come first
    EXPECT_EQ(cmd(padded("REMOTE", 8)), Nak);
    EXPECT_EQ(lastLog(), "RX CMD \"REMOTE  \" -> NAK (unknown command)");
    EXPECT_EQ(cmd("SVR"), Ack);
    EXPECT_EQ(cmd("0001"), Nak);
    logIn("MOSSTREE", Nak);
    EXPECT_EQ(lastLog(), "RX REMOTEPASSWORD len=8 -> NAK (wrong password for 030)");
    EXPECT_EQ(cmd("CAR"), Ack);
    EXPECT_EQ(cmd("REMOTE"), Nak); // not padded to 8
    logIn("REMOTE", Ack);
    EXPECT_EQ(lastLog(), "RX REMOTEPASSWORD len=8 -> ACK (030 logged in)");
    EXPECT_EQ(remote("030").state.version, "0000");
    EXPECT_TRUE(org.state.version.empty()); // the local organiser's is its own
    EXPECT_FALSE(logHas("REMOTE\""));
    // A new connection needs the version again.
    EXPECT_EQ(send(Esc), "");
    connect("030");
    EXPECT_EQ(cmd("CAR"), Nak);
}

TEST_F(VokorgModem, RemoteMessageIsStoredAndNoVerdictFollows) {
    table({{RemoteDir, "030=/r/a"}});
    connect("030");
    EXPECT_EQ(cmd("SRM"), Ack);
    EXPECT_EQ(cmd("RUD"), Ack); // a message text, whatever it says
    EXPECT_EQ(remote("030").state.messages, std::vector<std::string>{"RUD"});
    EXPECT_EQ(lastLog(), "RX MESSAGE \"RUD\" -> ACK (delivered to 030)");
    EXPECT_EQ(org.phase, Phase::Idle);
    EXPECT_EQ(nextTimerMs(org), -1);
    EXPECT_TRUE(org.state.messages.empty());
}

TEST_F(VokorgModem, RemoteUpdateCardByCard) {
    table({{RemoteDir, "030=/r/a"}});
    RemoteOrganiser& berlin = remote("030");
    berlin.state.cards = {{1, "OLD ONE"}, {2, "TWO"}};
    berlin.state.memoryBytes = 60;
    org.state.cards = {{1, "NEW ONE"}, {3, "THREE"}, {4, std::string(40, 'X')}};
    connect("030");
    EXPECT_EQ(cmd("DRR"), Ack);                     // no handshake
    EXPECT_EQ(cmd(buildCheckCommand('S', 1)), Nak); // a deletion batch takes only 'D'
    EXPECT_EQ(del(1), Ack);
    EXPECT_EQ(del(5), Nak);
    EXPECT_EQ(send(Etb), Ack);
    EXPECT_EQ(cmd("SRR"), Ack);
    EXPECT_EQ(cmd("SVR"), Nak); // the batch is open until ETB
    EXPECT_EQ(cmd(buildCheckCommand('S', 1)), Ack);
    EXPECT_EQ(cmd(buildCheckCommand('S', 3)), Ack);
    EXPECT_EQ(cmd(buildCheckCommand('S', 6)), Nak); // not in the local index
    EXPECT_EQ(cmd(buildCheckCommand('S', 4)), Nak); // no room left on the remote
    EXPECT_EQ(lastLog().substr(lastLog().find("->")), "-> NAK (memory of 030 full)");
    EXPECT_EQ(send(Etb), Ack);
    EXPECT_EQ(berlin.state.cards, (CardMap{{1, "NEW ONE"}, {2, "TWO"}, {3, "THREE"}}));
    EXPECT_EQ(org.state.cards.size(), 3u); // the local index is untouched
}

TEST_F(VokorgModem, RelayedAnswersComeWhenTheRemoteHasAnswered) {
    table({{RemoteDir, "030=/r/a"}, {Relay, "030=2500"}});
    remote("030").state.cards = {{1, "ONE"}};
    org.state.cards = {{2, "TWO"}};
    connect("030");
    EXPECT_EQ(cmd("DRR"), Ack); // the opening is the local organiser's own
    EXPECT_EQ(del(1), "");
    EXPECT_TRUE(remote("030").state.cards.empty());
    EXPECT_EQ(send(Etb), ""); // nothing but ESC until the remote has answered
    EXPECT_EQ(after(2499), "");
    EXPECT_EQ(after(1), Ack);
    EXPECT_EQ(lastLog(), "TX ACK (relayed from 030)");
    EXPECT_EQ(send(Etb), Ack);
    EXPECT_EQ(cmd("SRR"), Ack);
    EXPECT_EQ(cmd(buildCheckCommand('S', 7)), "");
    EXPECT_EQ(after(2500), Nak); // a refusal comes as late
    EXPECT_EQ(cmd(buildCheckCommand('S', 2)), "");
    EXPECT_EQ(after(2500), Ack);
    EXPECT_EQ(send(Etb), Ack);
    EXPECT_EQ(cmd("SRM"), Ack);
    EXPECT_EQ(cmd("HELLO"), "");
    EXPECT_EQ(after(2500), Ack);
    EXPECT_EQ(cmd("SVR"), Ack); // the log-in is not relayed
    EXPECT_EQ(cmd("0000"), Ack);
    EXPECT_EQ(cmd("SRM"), Ack);
    EXPECT_EQ(cmd("LOST"), "");
    EXPECT_EQ(send(Esc), ""); // hanging up drops the held answer
    EXPECT_EQ(after(5000), "");
    EXPECT_EQ(remote("030").state.cards, (CardMap{{2, "TWO"}}));
}
