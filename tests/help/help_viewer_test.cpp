// The text viewer: help pages and their dot commands, the keys that page,
// the link log's layout, jumping to its end, deleting and printing it.
#include "core/help_viewer.h"
#include "support/golden.h"

#include "help/dialog_fixture.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vok::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Drives the viewer from outside: a test puts a help or log file on the test platform, queues keys
// with script(), calls showText and then checks the screens recorded on the way. screens[i] is
// what stood there before key i was delivered, so the number of screens is also the number of
// waits. A wait beyond the script throws, which means each script must end with a key that closes
// the viewer. The printer output, beeps and inHelp counter show effects that the screens do not.
class HelpViewerTest : public DialogTest {
  protected:
    void writeHelp(int topic, const std::string& text) {
        tp.writeHostFile("C:\\PROG\\HELP-UK\\HELP." + std::to_string(topic), text);
    }
    // Lines "<prefix> 1" ... "<prefix> n", CR LF each.
    static std::string numberedLines(const std::string& prefix, int n, int from = 1) {
        std::string text;
        for (int i = from; i < from + n; ++i)
            text += prefix + " " + std::to_string(i) + "\r\n";
        return text;
    }
    // The path has to be set as well as the file written: with a path set the viewer shows that
    // log, without one it goes by the current card file's name.
    void useLog(const std::string& text) {
        linkLog().linkLogPath = "C:\\DATA\\PHONES.LOG";
        tp.writeHostFile(linkLog().linkLogPath, text);
    }
    // The first non-blank text of a content row.
    static std::string rowStart(const std::string& screenText, int row) {
        // Columns 0 and 79 belong to the frame and would otherwise count as text, so that no row
        // would ever be blank.
        std::string r = contentRow(screenText, row).substr(1, 78); // inside the frame
        std::size_t a = r.find_first_not_of(' ');
        std::size_t b = r.find_last_not_of(' ');
        return a == std::string::npos ? std::string() : r.substr(a, b - a + 1);
    }
};

TEST_F(HelpViewerTest, MissingAndEmptyFilesShowNothing) {
    tp.pushText("x"); // would be taken by a viewer that waited
    const std::string before = tp.screenText();
    EXPECT_EQ(showText(77), 0);
    writeHelp(78, "");
    EXPECT_EQ(showText(78), 0);
    // The end command comes before any text, so there is no page to show, and the file is treated
    // like an empty one.
    writeHelp(79, ".en\r\nnever shown\r\n");
    EXPECT_EQ(showText(79), 0);
    EXPECT_EQ(tp.screenText(), before);
    EXPECT_EQ(keyboard().inHelp, 0);
    EXPECT_TRUE(tp.keyWaiting()) << "no key was read";
}

TEST_F(HelpViewerTest, OnePageEndsAtFirstOtherKeyAndIgnoresHomeAndPgUp) {
    writeHelp(5, "First line\r\nSecond line\r\n");
    const std::string before = tp.screenText();
    // Home and PgUp leave the only page standing, and each brings another wait. Space on the last
    // page closes the viewer, which makes three waits in all.
    script({KeyHome, KeyPgUp, KeySpace});
    EXPECT_EQ(showText(5), 0);
    ASSERT_EQ(screens.size(), 3u);
    for (const std::string& s : screens) {
        EXPECT_EQ(contentRow(s, 1).substr(6, 10), "First line");
        EXPECT_EQ(contentRow(s, 2).substr(6, 11), "Second line");
        EXPECT_THAT(s, HasSubstr("Last page"));
    }
    EXPECT_EQ(tp.screenText(), before) << "the screen is put back";
    EXPECT_EQ(keyboard().inHelp, 0);
}

TEST_F(HelpViewerTest, PagesOfTwentyLinesWithTheNavigationKeys) {
    writeHelp(6, numberedLines("LINE", 45));
    // 45 lines make pages starting at 1, 21 and 41. The third PgDn and the End after it both stay
    // at 41, so PgDn does not close the viewer on the last page as Space does. PgUp then gives 21,
    // Home 1, End 41, and Esc leaves.
    script({KeyPgDn, KeyPgDn, KeyPgDn, KeyEnd, KeyPgUp, KeyHome, KeyEnd, KeyEsc});
    EXPECT_EQ(showText(6), 0);
    ASSERT_EQ(screens.size(), 8u);
    const char* firstLines[] = {"LINE 1",  "LINE 21", "LINE 41", "LINE 41",
                                "LINE 41", "LINE 21", "LINE 1",  "LINE 41"};
    for (std::size_t i = 0; i < screens.size(); ++i)
        EXPECT_EQ(rowStart(screens[i], 1), firstLines[i]) << "wait " << i;
    EXPECT_EQ(rowStart(screens[0], 20), "LINE 20");
    EXPECT_THAT(screens[0], HasSubstr("Space more"));
    EXPECT_THAT(screens[2], HasSubstr("Last page"));
}

TEST_F(HelpViewerTest, DotCommandsLayThePageOut) {
    // Commands work in either case, as .L and .EN show. The column set by .x stays in force for
    // later lines, so "On row six" also starts at column 10, and .L 5 puts the next text on the
    // row after the fifth.
    writeHelp(7, ".c Centred title\r\n"
                 ".x 10\r\n"
                 "Indented\r\n"
                 ".L 5\r\n"
                 "On row six\r\n"
                 ".pa\r\n"
                 "Second page\r\n"
                 ".EN\r\n"
                 "Behind the end\r\n");
    script({KeySpace, KeySpace});
    EXPECT_EQ(showText(7), 0);
    ASSERT_EQ(screens.size(), 2u);
    std::string title = contentRow(screens[0], 1);
    EXPECT_THAT(title, HasSubstr("Centred title"));
    // The title has 13 characters, so its start plus 7 is about its middle. Starts from 32 to 34
    // pass, which allows for rounding either way.
    EXPECT_NEAR(static_cast<int>(title.find("Centred title")) + 7, 40, 1) << "centred";
    EXPECT_EQ(contentRow(screens[0], 2).substr(10, 8), "Indented");
    EXPECT_EQ(contentRow(screens[0], 6).substr(10, 10), "On row six");
    EXPECT_EQ(rowStart(screens[1], 1), "Second page");
    EXPECT_THAT(screens[1], HasSubstr("Last page"));
    EXPECT_THAT(screens[1], Not(HasSubstr("Behind")));
}

TEST_F(HelpViewerTest, LineSetTo18TakesTwoMoreLinesThenANewPage) {
    writeHelp(8, ".l 18\r\nA\r\nB\r\nC\r\nD\r\n");
    script({KeySpace, KeySpace});
    EXPECT_EQ(showText(8), 0);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(rowStart(screens[0], 19), "A");
    EXPECT_EQ(rowStart(screens[0], 20), "B");
    EXPECT_EQ(rowStart(screens[1], 1), "C");
    EXPECT_EQ(rowStart(screens[1], 2), "D");
}

TEST_F(HelpViewerTest, BinaryTextAndLongLinesAreShownSafely) {
    std::string text = "Bell\x07 and nul";
    // The zero is added as a single char because a string literal appended as a C string would
    // stop at it. Each control byte must come out as one blank.
    text += '\0';
    text += "and\bback\r\n";
    text += std::string(300, 'W') + "\r\n";
    text += "after\x1A"
            "hidden behind Ctrl-Z\r\n";
    writeHelp(9, text);
    script({KeySpace});
    EXPECT_EQ(showText(9), 0);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(tp.beeps, 0);
    EXPECT_EQ(rowStart(screens[0], 1), "Bell  and nul and back");
    EXPECT_EQ(rowStart(screens[0], 2), std::string(73, 'W')) << "cut to the window";
    EXPECT_EQ(rowStart(screens[0], 3), std::string(73, 'W')) << "126 taken, the rest next";
    // Two pieces of 126 characters leave 300 - 252 = 48 for the third. Each piece takes a row of
    // its own, even though only 73 characters of a full piece are visible.
    EXPECT_EQ(rowStart(screens[0], 4), std::string(300 - 2 * ViewerLineLimit, 'W'));
    EXPECT_EQ(rowStart(screens[0], 5), "after");
    EXPECT_THAT(screens[0], Not(HasSubstr("hidden")));
}

TEST_F(HelpViewerTest, MoreThan255PagesAreAllReachable) {
    std::string text;
    // The text ends with a page break, yet End must land on PAGE 300 and not on an empty page
    // behind it.
    for (int page = 1; page <= 300; ++page)
        text += "PAGE " + std::to_string(page) + "\r\n.pa\r\n";
    writeHelp(10, text);
    script({KeyEnd, KeyPgUp, KeyEsc});
    EXPECT_EQ(showText(10), 0);
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(rowStart(screens[1], 1), "PAGE 300");
    EXPECT_THAT(screens[1], HasSubstr("Last page"));
    EXPECT_EQ(rowStart(screens[2], 1), "PAGE 299");
}

TEST_F(HelpViewerTest, RefusedSecondViewerIsCountedAndSendsBackToFirstPage) {
    writeHelp(11, numberedLines("LINE", 30));
    keyReaderCalls().showHelp = [](int topic) { showText(topic); };
    keyboard().helpTopic = 11;
    script({KeyPgDn, KeyF1, KeySpace, KeyEsc});
    EXPECT_EQ(showText(11), 0);
    ASSERT_EQ(screens.size(), 4u);
    EXPECT_EQ(rowStart(screens[1], 1), "LINE 21");
    EXPECT_EQ(rowStart(screens[3], 1), "LINE 1") << "the key after F1 went to the first page";
    EXPECT_EQ(keyboard().inHelp, 0);

    keyboard().inHelp = 1;
    // The script is used up by now, so a viewer that opened here would fail at its first wait. The
    // refusal returns 1 and raises inHelp from 1 to 2.
    EXPECT_EQ(showText(11), 1);
    EXPECT_EQ(keyboard().inHelp, 2);
}

TEST_F(HelpViewerTest, HelpLayoutBeepsOnDelAndKeepsTheFile) {
    writeHelp(12, "text\r\n");
    script({KeyDel, KeyDel, KeyEsc});
    EXPECT_EQ(showText(12), 0);
    EXPECT_EQ(tp.beeps, 2);
    EXPECT_TRUE(tp.fileExists("C:\\PROG\\HELP-UK\\HELP.12"));
}

TEST_F(HelpViewerTest, PageIndicatorIsAClickZoneForSpace) {
    writeHelp(13, numberedLines("LINE", 25));
    tp.mouseEnabled = true;
    initMouse();
    script({KeyEsc});
    bool sawZone = false;
    // Replaces the handler that script() has just installed. The zone is looked up during the
    // wait, while the page is still on the screen.
    tp.onKeysExhausted = [&](TestPlatform& p) {
        sawZone = zoneKeyAt(78, 1) == KeySpace;
        screens.push_back(p.screenText());
        p.pushKey(KeyEsc);
        tp.onKeysExhausted = nullptr;
    };
    EXPECT_EQ(showText(13), 0);
    EXPECT_TRUE(sawZone);
}

TEST_F(HelpViewerTest, WheelTurnsThePages) {
    writeHelp(14, numberedLines("LINE", 45));
    tp.mouseEnabled = true;
    initMouse();
    std::vector<std::string> firstLines;
    const int kTurns[] = {1, 1, -1};
    std::size_t turn = 0;
    tp.onKeysExhausted = [&](TestPlatform& p) {
        firstLines.push_back(rowStart(p.screenText(), 1));
        if (turn < std::size(kTurns))
            p.pushWheel(kTurns[turn++]);
        else
            p.pushKey(KeyEsc);
    };
    EXPECT_EQ(showText(14), 0);
    // The handler refers to local variables of this test, and the platform outlives them, so it is
    // removed before they go.
    tp.onKeysExhausted = nullptr;
    EXPECT_EQ(firstLines, (std::vector<std::string>{"LINE 1", "LINE 21", "LINE 41", "LINE 21"}));
}

TEST_F(HelpViewerTest, OptionHShowsTheFileNameInsteadOfTheIndicator) {
    writeHelp(14, "text\r\n");
    setOptionValue(Option::Help, std::string());
    script({KeyEsc});
    EXPECT_EQ(showText(14), 0);
    ASSERT_EQ(screens.size(), 1u);
    std::string row2 = screens[0].substr(81, 80);
    EXPECT_EQ(row2.substr(64, 9), "[HELP.14]") << row2;
    EXPECT_THAT(screens[0], Not(HasSubstr("Last page")));
}

TEST_F(HelpViewerTest, LogLayoutShowsNineteenLinesWithoutLeadingBlanks) {
    useLog(numberedLines("   LOG", 40));
    // Nineteen lines to a page put LOG 1, 20 and 39 at the top of the three pages. The last Space
    // closes the viewer.
    script({KeySpace, KeySpace, KeySpace});
    EXPECT_EQ(showText(TopicLinkLog), 0);
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(contentRow(screens[0], 1).substr(2, 5), "LOG 1");
    EXPECT_EQ(rowStart(screens[0], 19), "LOG 19");
    EXPECT_EQ(rowStart(screens[0], 20), "");
    EXPECT_EQ(rowStart(screens[1], 1), "LOG 20");
    EXPECT_EQ(rowStart(screens[2], 1), "LOG 39");
    EXPECT_EQ(screens[0].substr(81 + 64, 12), "[PHONES.LOG]");
    EXPECT_THAT(screens[0], Not(HasSubstr("more")));
}

TEST_F(HelpViewerTest, LogFromItsEndShowsTheLastPageFirst) {
    useLog(numberedLines("LOG", 50));
    script({KeyPgUp, KeyEsc});
    EXPECT_EQ(showText(TopicLinkLogEnd), 0);
    ASSERT_EQ(screens.size(), 2u);
    // The first page counts from 1: 18 lines, then 19, then the rest.
    EXPECT_EQ(rowStart(screens[0], 1), "LOG 38");
    EXPECT_EQ(rowStart(screens[1], 1), "LOG 19");
}

TEST_F(HelpViewerTest, DelTwiceDeletesTheLogAndDelThenAnotherKeyKeepsIt) {
    useLog(numberedLines("LOG", 5));
    // Del alone deletes nothing; it takes a second Del straight after it. Esc both declines the
    // deletion and closes the viewer, since no third key is there to be read.
    script({KeyDel, KeyEsc});
    EXPECT_EQ(showText(TopicLinkLog), 0);
    EXPECT_EQ(tp.beeps, 2);
    EXPECT_TRUE(tp.fileExists(linkLog().linkLogPath));

    script({KeyDel, KeyDel});
    EXPECT_EQ(showText(TopicLinkLog), 0);
    EXPECT_FALSE(tp.fileExists(linkLog().linkLogPath));
}

TEST_F(HelpViewerTest, LogThatGrowsWhileShownIsReadAgain) {
    useLog(numberedLines("LOG", 5));
    bool grown = false;
    // Alt+F10 goes back to the first page (switching printing on and off).
    script({KeyAltF10, KeyAltF10, KeyPgDn, KeyEsc});
    // Keeps a copy of the script's handler, so it must follow script(). The wrapper makes the log
    // longer at the first wait, when the old five lines are already on the screen, and then passes
    // the wait on.
    auto step = tp.onKeysExhausted;
    tp.onKeysExhausted = [&](TestPlatform& p) {
        if (!grown) {
            p.writeHostFile(linkLog().linkLogPath, numberedLines("LOG", 40));
            grown = true;
        }
        step(p);
    };
    EXPECT_EQ(showText(TopicLinkLog), 0);
    ASSERT_EQ(screens.size(), 4u);
    EXPECT_THAT(screens[0], Not(HasSubstr("LOG 6")));
    EXPECT_EQ(rowStart(screens[3], 1), "LOG 20") << "the grown log pages on";
}

TEST_F(HelpViewerTest, LogWithoutALineWrittenIsTheCurrentCardFilesLog) {
    process().currentFileName = "PHONES.VOK";
    tp.writeHostFile("C:\\DATA\\PHONES.LOG", "old line\r\n");
    EXPECT_EQ(helpFilePath(TopicLinkLog), "C:\\DATA\\PHONES.LOG");
    EXPECT_EQ(helpFilePath(46), "C:\\PROG\\HELP-UK\\HELP.46");
    EXPECT_TRUE(helpTopicExists(TopicLinkLog));
    EXPECT_FALSE(helpTopicExists(46));
}

TEST_F(HelpViewerTest, PrintingTheLogWithoutFormatterSendsEachShownLine) {
    // No formatter program has been put on the platform, so the viewer prints the lines itself.
    // They go out as shown, without the leading blank.
    useLog(" 01/02/94 10:00:00 first\r\n 01/02/94 10:01:00 second\r\n");
    script({KeyEsc});
    EXPECT_EQ(showText(TopicLinkLogPrint), 0);
    EXPECT_EQ(tp.printerOutput, "01/02/94 10:00:00 first\r\n01/02/94 10:01:00 second\r\n");
    EXPECT_TRUE(tp.programsRun.empty());
}

TEST_F(HelpViewerTest, AltF10SwitchesPrintingOnAndAFailingPrinterOnlyStopsIt) {
    useLog(numberedLines("LOG", 3));
    tp.printerFails = true;
    // The printer fails once printing is switched on, but the page still appears and the viewer
    // still takes keys. In the second run the same key prints from the first line.
    script({KeyAltF10, KeyAltF10, KeyEsc});
    EXPECT_EQ(showText(TopicLinkLog), 0);
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(rowStart(screens[1], 1), "LOG 1");
    EXPECT_EQ(tp.printerOutput, "");

    tp.printerFails = false;
    script({KeyAltF10, KeyEsc});
    EXPECT_EQ(showText(TopicLinkLog), 0);
    EXPECT_EQ(tp.printerOutput, "LOG 1\r\nLOG 2\r\nLOG 3\r\n");
}

TEST_F(HelpViewerTest, PrintingTheLogThroughTheFormatter) {
    useLog(numberedLines("LOG", 3));
    // The file's presence is enough to choose the formatter, so it can be empty. Its exit status
    // of 3 adds a wait before the log is shown, which is why the script starts with an extra
    // Space.
    tp.writeHostFile("C:\\PROG\\VOK_P.COM", "");
    tp.programExitStatus = 3;
    script({KeySpace, KeyEsc});
    EXPECT_EQ(showText(TopicLinkLogPrint), 0);
    ASSERT_EQ(tp.programsRun.size(), 1u);
    EXPECT_EQ(tp.programsRun[0], "C:\\PROG\\VOK_P.COM /f:C:\\DATA\\PHONES.LOG /y:9 /p:VOKPC Link");
    ASSERT_EQ(screens.size(), 2u) << "a failing formatter's output stays until a key";
    EXPECT_EQ(rowStart(screens[1], 1), "LOG 1");
    EXPECT_EQ(tp.printerOutput, "");
}

TEST(SplitArguments, BlanksSeparateAndQuotesGroup) {
    EXPECT_EQ(splitArguments("/f:A.TXT /y:9 \"/p:Two words\""),
              (std::vector<std::string>{"/f:A.TXT", "/y:9", "/p:Two words"}));
    // A run of blanks separates only once, while an empty pair of quotes still counts as an
    // argument.
    EXPECT_EQ(splitArguments("  a  \"\" b"), (std::vector<std::string>{"a", "", "b"}));
}

} // namespace
} // namespace vok::test

namespace vok::test {
namespace {

// The shipped help: a text for every topic the program opens, each a few
// pages at most, every line inside the window.
TEST_F(HelpViewerTest, ShippedHelpCoversEveryTopicInAFewPages) {
    const char* source = std::getenv("VOKPC_SOURCE");
    if (source == nullptr)
        GTEST_SKIP() << "VOKPC_SOURCE is set by ctest";
    const int topics[] = {1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 19, 20,  21,
                          22, 23, 25, 26, 27, 28, 29, 30, 31, 32, 33, 36, 37, 38,  39,
                          40, 41, 42, 43, 44, 46, 47, 48, 49, 50, 51, 52, 54, 998, 999};
    for (int topic : topics) {
        std::ifstream in(std::string(source) + "/share/HELP-UK/HELP." + std::to_string(topic),
                         std::ios::binary);
        ASSERT_TRUE(in) << "no help for topic " << topic;
        std::stringstream text;
        text << in.rdbuf();
        // The files are read in binary, so getline leaves the CR on each line. The limit is
        // therefore 73 visible characters plus 1.
        for (std::string line; std::getline(text, line);)
            EXPECT_LE(line.size(), 73u + 1u) << "topic " << topic << ": " << line;
        writeHelp(topic, text.str());
        // Three Spaces are enough for three pages. A fourth page would bring a wait beyond the
        // script and fail there.
        script({KeySpace, KeySpace, KeySpace});
        EXPECT_EQ(showText(topic), 0);
        EXPECT_GE(screens.size(), 1u) << topic;
        EXPECT_LE(screens.size(), 3u) << topic;
    }
}

// A help page as a whole screen, every cell.
TEST_F(HelpViewerTest, HelpPageScreen) {
    writeHelp(5, "First line\r\nSecond line\r\n\r\nLast line\r\n");
    // The comparison has to happen during the wait, because the viewer puts the earlier screen
    // back before showText returns.
    tp.onKeysExhausted = [](TestPlatform& p) {
        expectGoldenScreen(p, "help_page");
        p.onKeysExhausted = nullptr;
        p.pushKey(KeySpace);
    };
    EXPECT_EQ(showText(5), 0);
}

} // namespace
} // namespace vok::test
