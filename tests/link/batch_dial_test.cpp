// The batch dial-out on the virtual clock: the start time read as a date
// and time and waited for on the idle screen, the idle display of the key
// reader, range labels, the walk over a dial list's '&' labels, the quiet
// load of a card file, the full resend after ranged recipients and the
// cards an interrupted menu run left behind.
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/program_state.h"
#include "core/recovery.h"
#include "core/timer.h"
#include "files/card_files.h"
#include "link/batch_dial.h"
#include "link/dial_out.h"
#include "link/link_log.h"
#include "link/passwords.h"
#include "link/send_cards.h"
#include "link/serial_port.h"
#include "link_fixture.h"
#include "organiser_model.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace vok {
namespace {

using test::LinkTest;

class BatchTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        auto texts = test::messageTexts(MessageTableSize - 1, test::linkMessages());
        texts[MsgStartCountdown] = "Start %s now %s";
        texts[MsgDialRunStopped] = "Stopped";
        texts[MsgBatchRecipient] = "%s: %s, %s";
        texts[MsgBatchCardsTakenBack] = "Back: %s";
        texts[MsgCardsSent] = "%d cards sent";
        catalog().loadLines(texts);
        ProcessState& ps = process();
        ps.programDrive = "C:";
        ps.programDir = "\\PROG\\";
        ps.currentFileName = "PHONES.VOK";
        std::filesystem::create_directories(tp.root() + "/PROG");
        ASSERT_TRUE(initStore(DefaultStoreSize));
        batchDialState() = BatchDialState{};
        dialOutState() = DialOutState{};
        transferState() = TransferState{};
        serialPort().linkSpeedCode = SpeedCode115200;
    }

    void TearDown() override {
        process().unattended = false;
        setOptionValue(Option::StartTime, std::nullopt);
        LinkTest::TearDown();
    }

    void at(int year, int month, int day, int hour, int minute, int second, bool running) {
        tp.fixedTime = !running;
        tp.runningTime = running;
        tp.now = {year, month, day, hour, minute, second, 0, 0};
    }

    // A card: its name, then number and label pairs; a negative number is
    // a deletion-marked card.
    void card(const std::string& name, int number, const std::vector<std::string>& pairs) {
        std::string text = name + "\n\n\n\n";
        for (const std::string& field : pairs)
            text += "\n" + field;
        appendRecord(text.c_str(), static_cast<std::int16_t>(number), 0);
        markNumber(number < 0 ? -number : number);
        markIndexStale();
    }

    // Rows of the screen that hold text, with their row numbers.
    std::vector<std::pair<int, std::string>> rowsWith(const std::string& text) {
        std::vector<std::pair<int, std::string>> found;
        for (int row = 0; row < ScreenRows; ++row)
            if (tp.rowText(row).find(text) != std::string::npos)
                found.emplace_back(row, tp.rowText(row));
        return found;
    }
};

// --- The start time --------------------------------------------------------

TEST_F(BatchTest, StartTimesAreReadAsADateAndTime) {
    at(2026, 12, 31, 12, 0, 0, false);
    // clang-format off
    struct Case { const char* text; bool valid; StartTime when; };
    const Case cases[] = {
        {"14:30",            true,  {2026, 12, 31, 14, 30}},
        {"1:30",             true,  {2026, 12, 31,  1, 30}},
        {"14:30/25",         true,  {2026, 12, 25, 14, 30}},
        {"14:30/25-12",      true,  {2026, 12, 25, 14, 30}},
        {"14:30/25-12-93",   true,  {1993, 12, 25, 14, 30}},
        {"08:00/01-01-27",   true,  {2027,  1,  1,  8,  0}},
        {"08:00/29-02-2028", true,  {2028,  2, 29,  8,  0}},
        {"25:00",            false, {}},
        {"14:60",            false, {}},
        {"14:3",             false, {}},
        {"1430",             false, {}},
        {"14:30/",           false, {}},
        {"14:30/31-02-27",   false, {}},
        {"14:30/29-02-27",   false, {}},
        {"14:30/01-13-27",   false, {}},
        {"14:30/01-12-127",  false, {}},
        {"14:30 ",           false, {}},
        {"noon",             false, {}},
        {"",                 false, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        StartTime t;
        ASSERT_EQ(parseStartTime(c.text, t), c.valid) << c.text;
        if (!c.valid)
            continue;
        EXPECT_EQ(std::tie(t.year, t.month, t.day, t.hour, t.minute),
                  std::tie(c.when.year, c.when.month, c.when.day, c.when.hour, c.when.minute))
            << c.text;
    }
}

TEST_F(BatchTest, TheStartComparesInCalendarOrderNotTextOrder) {
    at(2026, 12, 31, 12, 0, 0, false);
    // clang-format off
    struct Case { const char* text; bool ahead; };
    const Case cases[] = {
        {"12:01",            true},
        {"12:00",            false},  // now: no longer before
        {"11:59",            false},
        {"9:00",             false},
        // Text order puts these before "12:00/31-12-26": they would start
        // at once, a day or a year early.
        {"09:00/01-01-27",   true},
        {"00:00/01-01-27",   true},
        {"12:00/31-12-27",   true},
        {"23:59/30-12-26",   false},
        {"12:00/31-12-2026", false},
        {"12:01/31",         true},
    };
    // clang-format on
    for (const Case& c : cases) {
        StartTime t;
        ASSERT_TRUE(parseStartTime(c.text, t)) << c.text;
        EXPECT_EQ(startTimeAhead(t), c.ahead) << c.text;
    }
}

TEST_F(BatchTest, AScheduledStartWaitsOnTheIdleScreenUntilItsMinute) {
    at(2026, 12, 31, 12, 0, 30, true);
    setOptionValue(Option::StartTime, std::string("12:01"));
    openScreen(0);
    writeMarkupAt(3, 10, "UNDER THE IDLE SCREEN");
    const std::string before = tp.screenText();
    std::set<int> waitingRows;
    std::set<std::string> clockTexts;
    tp.onKeysExhausted = [&](TestPlatform&) {
        for (const auto& [row, text] : rowsWith("Start 12:01 now ")) {
            waitingRows.insert(row);
            clockTexts.insert(text.substr(text.find("now ") + 4, 14));
        }
    };
    EXPECT_EQ(checkScheduledStart(true), 0);
    tp.onKeysExhausted = nullptr;

    // The wait ended at 12:01:00, about 30 seconds on.
    unsigned seconds = tp.virtualTicks * 10 / 182;
    EXPECT_GE(seconds, 29u);
    EXPECT_LE(seconds, 34u);
    // The line moved with the title block and showed the clock going on.
    EXPECT_GE(waitingRows.size(), 5u);
    EXPECT_TRUE(clockTexts.count("12:00/31-12-26"));
    // What the display covered is back.
    EXPECT_EQ(tp.screenText(), before);
    EXPECT_EQ(linkLog().errorCount, 0);
}

TEST_F(BatchTest, EscCancelsTheScheduledWait) {
    for (bool fromMenu : {true, false}) {
        SCOPED_TRACE(fromMenu);
        at(2026, 12, 31, 12, 0, 0, true);
        tp.virtualTicks = 0;
        linkLog().errorCount = 0;
        setOptionValue(Option::StartTime, std::string("13:00"));
        tp.onKeysExhausted = [](TestPlatform& p) {
            if (p.virtualTicks > 300)
                p.pushKey(KeyEsc);
        };
        if (fromMenu) {
            EXPECT_EQ(checkScheduledStart(true), 1);
        } else {
            try {
                checkScheduledStart(false);
                ADD_FAILURE() << "a cancelled command-line run ends the program";
            } catch (const ProgramExit& e) {
                EXPECT_EQ(e.code, 1);
            }
        }
        tp.onKeysExhausted = nullptr;
        EXPECT_LT(tp.virtualTicks, 400u);
        EXPECT_EQ(linkLog().errorCount, 1);
        EXPECT_NE(logText().find("ERROR: Stopped"), std::string::npos);
        installTimerHandler();
    }
}

TEST_F(BatchTest, OtherKeysDoNotEndTheScheduledWait) {
    at(2026, 12, 31, 12, 0, 50, true);
    setOptionValue(Option::StartTime, std::string("12:01"));
    int pushed = 0;
    tp.onKeysExhausted = [&](TestPlatform& p) {
        if (pushed < 3 && p.virtualTicks > 20u * static_cast<unsigned>(pushed + 1)) {
            p.pushKey(biosWordForChar('X'));
            ++pushed;
        }
    };
    EXPECT_EQ(checkScheduledStart(true), 0);
    tp.onKeysExhausted = nullptr;
    EXPECT_EQ(pushed, 3);
    EXPECT_GE(tp.virtualTicks * 10 / 182, 9u);
}

TEST_F(BatchTest, NoStartTimeOrOneInThePastStartsAtOnce) {
    at(2026, 12, 31, 12, 0, 0, true);
    EXPECT_EQ(checkScheduledStart(true), 0);
    setOptionValue(Option::StartTime, std::string("11:00"));
    EXPECT_EQ(checkScheduledStart(true), 0);
    EXPECT_LT(tp.virtualTicks, 5u);
}

// --- The idle display of the key reader ------------------------------------

TEST_F(BatchTest, TheKeyReaderShowsTheIdleScreenAfterItsCountdown) {
    openScreen(0);
    writeMarkupAt(3, 10, "THE MENU");
    const std::string before = tp.screenText();
    const std::string titleRow = tp.rowText(1);
    bool sawMoved = false, woke = false;
    tp.onKeysExhausted = [&](TestPlatform& p) {
        if (p.virtualTicks < IdleTicks + 10 * IdleMoveTicks)
            return;
        if (!woke) {
            // The title block has come down: its row 2 is further down and
            // the rows it left are blank.
            sawMoved = tp.rowText(1) != titleRow && !rowsWith(titleRow.substr(0, 40)).empty() &&
                       tp.rowText(0).find_first_not_of(' ') == std::string::npos;
            p.pushKey(biosWordForChar('A'));
            woke = true;
            return;
        }
        if (tp.screenText() == before)
            p.pushKey(biosWordForChar('B'));
    };
    KeyCode key = readKey();
    tp.onKeysExhausted = nullptr;
    EXPECT_TRUE(sawMoved);
    // The key that ended the display is taken by it; the screen is back.
    EXPECT_EQ(key & 0xFF, 'B');
    EXPECT_EQ(tp.screenText(), before);
}

TEST_F(BatchTest, NoIdleScreenOverAPopUp) {
    saveScreen(0);
    const std::string before = tp.screenText();
    timer().receiveTicks = 0;
    EXPECT_EQ(idleScreen(false), 0);
    EXPECT_EQ(timer().receiveTicks, IdleRetryTicks);
    EXPECT_EQ(tp.screenText(), before);
    EXPECT_LT(tp.virtualTicks, 2u);
}

// --- Range labels and the dial list ----------------------------------------

TEST_F(BatchTest, RangeLabels) {
    // clang-format off
    struct Case { const char* mark; int count; bool used; int from, to; };
    const Case cases[] = {
        {"&2,5",       40, true,  2, 5},
        {"& 2 , 5   ", 40, true,  2, 5},
        {"&3,999",     40, true,  3, 40},
        {"&1,1",        1, true,  1, 1},
        {"&40,40",     40, true,  40, 40},
        {"&0,5",       40, false, 0, 0},
        {"&6,2",       40, false, 0, 0},
        {"&41,50",     40, false, 0, 0},
        {"&",          40, false, 0, 0},
        {"&   ",       40, false, 0, 0},
        {"&2",         40, false, 0, 0},
        {"&2,",        40, false, 0, 0},
        {"&X,5",       40, false, 0, 0},
        {"2,5",        40, false, 0, 0},
        {"",           40, false, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        int from = 0, to = 0;
        ASSERT_EQ(parseRangeLabel(c.mark, c.count, from, to), c.used) << c.mark;
        if (c.used) {
            EXPECT_EQ(from, c.from) << c.mark;
            EXPECT_EQ(to, c.to) << c.mark;
        }
    }
}

TEST_F(BatchTest, NextDialCardFindsTheNumbersWithAnAmpersandLabel) {
    card("ANNA", 1, {"111", "HOME"});
    card("BERT", 2, {"", "", "222", "&"});
    card("CARL", -3, {"333", "&"}); // deletion-marked
    card("DORA", 4, {" 444", "&"}); // number begins with a space
    card("EMIL", 5, {"", "", "", "", "555", "WORK&2,5"});
    card("FRED", 6, {"666", "OFFICE"});
    EXPECT_EQ(nextDialCard(0, 0, 0), 1);
    EXPECT_EQ(nextDialCard(1, 0, 4), 4); // pairs from 4 on for the first card
    EXPECT_EQ(nextDialCard(2, 0, 0), 4);
    EXPECT_EQ(nextDialCard(5, 0, 0), -1);
    EXPECT_EQ(nextDialCard(4, 0, 6), -1);
}

// The dial-out chooses the numbers; the walk goes on label by label.
TEST_F(BatchTest, ACardWithTwoAmpersandLabelsIsDialledTwice) {
    card("XAVER", 1, {"111", "&", "222", "WORK", "333", "& 1 , 2"});
    card("YVES", 2, {"", "", "444", "HOME&"});
    card("ZORA", 3, {"555", "HOME"});
    batchDialState().listName = "LIST";
    std::vector<std::string> dialled, marks, shown;
    int f = nextDialCard(0, 8, 0);
    for (int guard = 0; f >= 0 && guard < 10; ++guard) {
        dialled.push_back(batchDialState().dialNumberText);
        marks.push_back(batchDialState().markText.substr(0, 7));
        shown.push_back(tp.rowText(4 + 8 - 1).substr(0, 40));
        f = nextRecipientCard(f, 8);
    }
    EXPECT_EQ(dialled, (std::vector<std::string>{"111", "333", "444"}));
    EXPECT_EQ(marks, (std::vector<std::string>{"&      ", "& 1 , 2", "&     "}));
    int from = 0, to = 0;
    EXPECT_TRUE(parseRangeLabel(marks[1], recordStore().count, from, to));
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 2);
    EXPECT_NE(process().errorText.find("LIST: YVES, 444"), std::string::npos);
}

// --- Files of the run --------------------------------------------------------

TEST_F(BatchTest, UseCardFileLoadsQuietlyAndOnlyOnce) {
    tp.writeHostFile("C:\\CARDS\\LIST.VOK", "00001\r\nLISA|||||0123|&||||\r\n00001\x1A");
    openScreen(0);
    writeMarkupAt(3, 10, "KEEP ME");
    const std::string before = tp.screenText();
    EXPECT_EQ(useCardFile("LIST"), LoadDone);
    EXPECT_EQ(process().currentFileName, "LIST.VOK");
    EXPECT_EQ(recordStore().count, 1);
    EXPECT_EQ(tp.screenText(), before);
    EXPECT_EQ(logText("C:\\CARDS\\LIST.LOG"), "");
    EXPECT_FALSE(process().unattended);
    // Already the current file: nothing is read again.
    recordStore().changeCount = 7;
    EXPECT_EQ(useCardFile("list.vok"), 0);
    EXPECT_EQ(recordStore().changeCount, 7);
    EXPECT_EQ(useCardFile("C:\\CARDS\\LIST"), 0);
}

TEST_F(BatchTest, CardsLeftByAnInterruptedMenuRunAreTakenBack) {
    EXPECT_FALSE(takeBackRunCards());
    card("ANNA", 1, {"111", "&"});
    card("BERT", 2, {"222", "&"});
    recordStore().changeCount = 2;
    ASSERT_TRUE(writeSnapshot(programFile(RunCardsName)));
    resetStore();
    recordStore().count = 0;
    process().currentFileName.clear();

    EXPECT_TRUE(takeBackRunCards());
    EXPECT_EQ(recordStore().count, 2);
    EXPECT_EQ(recordStore().changeCount, 2);
    EXPECT_EQ(process().currentFileName, "PHONES.VOK");
    EXPECT_FALSE(tp.fileExists(programFile(RunCardsName)));
    EXPECT_FALSE(rowsWith("Back: C:\\CARDS\\PHONES.VOK").empty());
}

// --- The full resend after ranged recipients ----------------------------------

TEST_F(BatchTest, OneFullResendAfterARangedRecipient) {
    test::OrganiserModel org(com1);
    for (int i = 1; i <= 6; ++i)
        card("CARD " + std::to_string(i), i, {});
    // A ranged recipient left the organiser with cards 2 to 3.
    transferState().rangeStart = 2;
    transferState().rangeEnd = 3;
    ASSERT_EQ(sendCards(SendMode::Batch, true), 0);
    EXPECT_EQ(org.cards.size(), 2u);
    batchDialState().partial = true;
    transferState().rangeStart = 0;

    EXPECT_EQ(rangeResend(batchDialState().partial), 0);
    EXPECT_EQ(org.cards.size(), 6u);
    EXPECT_FALSE(batchDialState().partial);
    // The next whole-file recipient needs nothing more.
    std::size_t received = org.received.size();
    EXPECT_EQ(rangeResend(batchDialState().partial), 0);
    EXPECT_EQ(org.received.size(), received);
}

// A run's recipient and its partial send never leak into the next run (or
// test): the program's one reset covers the batch's state too.
TEST(BatchDialStateTest, TheProgramResetStartsItAfresh) {
    BatchDialState& b = batchDialState();
    b.partial = true;
    b.markText = "&2,5";
    b.dialNumberText = "0301234";
    resetProgramState();
    EXPECT_FALSE(batchDialState().partial);
    EXPECT_TRUE(batchDialState().markText.empty());
    EXPECT_TRUE(batchDialState().dialNumberText.empty());
}

} // namespace
} // namespace vok
