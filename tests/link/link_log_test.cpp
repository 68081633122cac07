// The link log: time stamps, where the file lies, the pending line and the
// error lines.
#include "core/options.h"
#include "core/process.h"
#include "link/link_log.h"
#include "link_fixture.h"

#include <gtest/gtest.h>

namespace vok {
namespace {

using test::LinkTest;

class LogTest : public LinkTest {
  protected:
    void at(int year, int month, int day, int hour, int minute, int second) {
        tp.fixedTime = true;
        tp.now = {year, month, day, hour, minute, second, 0, 0};
    }
};

// A space as the form gives the date, then the time with seconds, with a space at both ends, as
// log lines begin. Another character stands between hours and minutes and a date with dashes. The
// day comes first in both, as 2 January 2000 shows: 02/01/00.
TEST_F(LogTest, TimeStamps) {
    // clang-format off
    struct Case { DosDateTime when; char form; const char* text; };
    const Case cases[] = {
        {{1994, 3, 3, 9, 5, 7},     ' ', " 03/03/94 09:05:07 "},
        {{2000, 1, 2, 23, 59, 58},  ' ', " 02/01/00 23:59:58 "},
        {{1993, 12, 25, 14, 30, 0}, '/', "14:30/25-12-93"},
        {{2026, 7, 4, 0, 1, 0},     '*', "00:01*04-07-26"},
    };
    // clang-format on
    for (const auto& c : cases) {
        at(c.when.year, c.when.month, c.when.day, c.when.hour, c.when.minute, c.when.second);
        EXPECT_EQ(timeStamp(c.form), c.text);
    }
}

TEST_F(LogTest, LogLiesBesideTheCardFile) {
    at(1994, 3, 3, 9, 5, 7);
    // writeLog hands back the text it was given, without the stamp. The path is worked out during
    // the write, and a second line is added behind the first.
    EXPECT_EQ(writeLog("first"), "first");
    EXPECT_EQ(linkLog().linkLogPath, "C:\\CARDS\\PHONES.LOG");
    writeLog("second");
    EXPECT_EQ(logText(), " 03/03/94 09:05:07 first\r\n 03/03/94 09:05:07 second\r\n");
}

TEST_F(LogTest, LogFileOptionNamesTheFileWithoutItsExtension) {
    parseCommandLine({tp.programPath(), "/lf:RUN.TXT"});
    process().currentFileDir = "\\CARDS\\";
    writeLog("line");
    EXPECT_EQ(linkLog().linkLogPath, "C:\\CARDS\\RUN.LOG");
    EXPECT_NE(logText("C:\\CARDS\\RUN.LOG").find("line"), std::string::npos);
    EXPECT_EQ(logText(), "");
}

// Without a text or a card file name not even the path is worked out. With logSuppressed the path
// is set, but nothing reaches the file.
TEST_F(LogTest, NothingIsWrittenWithoutTextNameOrPermission) {
    writeLog("");
    EXPECT_EQ(linkLog().linkLogPath, "");

    process().currentFileName.clear();
    writeLog("line");
    EXPECT_EQ(linkLog().linkLogPath, "") << "no card file, no log";

    process().currentFileName = "PHONES";
    linkLog().logSuppressed = true;
    writeLog("line");
    EXPECT_EQ(linkLog().linkLogPath, "C:\\CARDS\\PHONES.LOG");
    EXPECT_EQ(logText(), "");

    linkLog().logSuppressed = false;
    process().currentFileDir = "\\MISSING\\";
    writeLog("line"); // lost without a message
    EXPECT_EQ(logText("C:\\MISSING\\PHONES.LOG"), "");
}

TEST_F(LogTest, PendingLineIsWrittenOnlyBeforeAnError) {
    // The line is only held in memory. The error writes it first, so the log tells what was being
    // done when the error came.
    setPendingLogLine("Sending RUD");
    EXPECT_EQ(logText(), "");
    writeLogError("Answer 120");
    std::string log = logText();
    EXPECT_NE(log.find("Sending RUD\r\n"), std::string::npos);
    EXPECT_NE(log.find("ERROR: Answer 120\r\n"), std::string::npos);
    EXPECT_LT(log.find("Sending RUD"), log.find("ERROR:"));
    EXPECT_EQ(linkLog().pendingLine, "");
    EXPECT_EQ(linkLog().errorCount, 1);

    writeLogError("again");
    EXPECT_EQ(linkLog().errorCount, 2);
    log = logText();
    // The pending line, the first error and the second error make three.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << "no pending line the second time";
}

TEST_F(LogTest, NoErrorIsCountedWhileTheLogIsSuppressed) {
    // The deletion of a card's old copy keeps the organiser's expected
    // refusal out of the log; it must not count against the transfer.
    linkLog().logSuppressed = true;
    // The suppressed error uses the pending line up, so the later real error is not logged under
    // the wrong command.
    setPendingLogLine("Deleting 5");
    writeLogError("Rejected");
    EXPECT_EQ(linkLog().errorCount, 0);
    EXPECT_EQ(linkLog().pendingLine, "");
    linkLog().logSuppressed = false;
    writeLogError("Rejected");
    EXPECT_EQ(linkLog().errorCount, 1);
    EXPECT_EQ(logText().find("Deleting 5"), std::string::npos);
}

// The held line describes the step in progress; after an ordinary line it would be out of date and
// would mislabel the next error.
TEST_F(LogTest, OrdinaryLineClearsThePendingLine) {
    setPendingLogLine("Sending SVN");
    writeLog("Free memory 1234");
    EXPECT_EQ(linkLog().pendingLine, "");
}

} // namespace
} // namespace vok
