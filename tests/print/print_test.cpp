// Printing: the four layouts written to a file and compared byte for byte,
// the printer's control strings, the formatter hand-off, and the failures.
#include "print/print_dialog.h"
#include "print/print_job.h"
#include "support/golden.h"

#include "core/exit.h"
#include "core/recovery.h"
#include "help/dialog_fixture.h"

#include <gmock/gmock.h>

namespace vok::test {
namespace {

using ::testing::HasSubstr;

// The prompts are given the bare name; the dialog places it in the program directory.
constexpr const char* OutFile = "C:\\PROG\\OUT.TXT";

// Tests queue every key first and then call printDialog, which runs on that queue to its end. The
// result is read from the fake platform, either as a host file or as printerOutput.
class PrintTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        tp.files.makeDirectory("C:\\PROG");
    }
    // Runs the dialog with the keys: layout key, then what the prompts read.
    // A key after the name answers the printer's ready question or a
    // failure message.
    int print(std::uint16_t layoutKey, const std::string& labelSize, const std::string& name,
              std::uint16_t after = 0) {
        // Only the label layout asks for a size, so labelSize is ignored for the other keys. An
        // empty name selects the printer, or the formatter when its program file is present.
        tp.pushKey(layoutKey);
        if (layoutKey == KeyF2) {
            tp.pushText(labelSize);
            tp.pushKey(KeyEnter);
        }
        tp.pushText(name);
        tp.pushKey(KeyEnter);
        if (after != 0)
            tp.pushKey(after);
        return printDialog();
    }
    // SMITH goes in first, yet the expected outputs begin with ADAMS, so these tests also depend
    // on the list being sorted.
    void addSample() {
        addCard({"SMITH, JOHN", "1 HIGH ST", "TOWN", "", "", "0123 456", "HOME", "", "", "", ""});
        addCard({"ADAMS", "PARK ROAD 2#FAX", "", "", "", "", "", "0999", "WORK", "", ""});
    }
};

TEST_F(PrintTest, LabelsToAFileHaveOneEmptyLineWhateverTheHeight) {
    addSample();
    // Each label is five card lines plus one empty line, six in all: ADAMS has two filled lines
    // and four empty ones. "SMITH, JOHN" is turned round to "JOHN SMITH", and the # stays as
    // typed.
    const std::string expected = "ADAMS\r\nPARK ROAD 2#FAX\r\n\r\n\r\n\r\n\r\n"
                                 "JOHN SMITH\r\n1 HIGH ST\r\nTOWN\r\n\r\n\r\n\r\n";
    for (const char* size : {"1", "12"}) {
        EXPECT_EQ(print(KeyF2, size, "OUT.TXT"), 0);
        EXPECT_EQ(tp.readHostFile(OutFile), expected) << size;
    }
}

// The layout's prompts keep the status line: the card file and its counts.
TEST_F(PrintTest, LayoutScreenKeepsTheStatusLine) {
    addSample();
    process().currentFileName = "CARDS.VOK";
    script({KeyF2, KeyEsc, KeyEsc, KeyEsc, KeyEsc});
    try {
        printDialog();
    } catch (const TestPlatform::NoMoreKeys&) {
    }
    // screens[1] is what stood on the screen after F2, when the next key was asked for. Running
    // out of scripted keys is accepted above because only the recorded screens matter.
    ASSERT_GE(screens.size(), 2u);
    EXPECT_THAT(contentRow(screens[1], 0), HasSubstr("M69")) << screens[1];
}

TEST_F(PrintTest, LabelsOnThePrinterTakeTheirHeight) {
    // Five filled lines make the heights easy to count: size 1 gives 6 lines, so one empty line
    // follows, and size 12 gives 12 lines, so seven follow.
    addCard({"BAKER", "A", "B", "C", "D"});
    EXPECT_EQ(print(KeyF2, "1", "", KeySpace), 0);
    EXPECT_EQ(tp.printerOutput, "\x12"
                                "BAKER\r\nA\r\nB\r\nC\r\nD\r\n\r\n\x1B\x46\x0F");

    // printerOutput accumulates over jobs, so the first label has to be removed before the second
    // is compared.
    tp.printerOutput.clear();
    EXPECT_EQ(print(KeyF2, "12", "", KeySpace), 0);
    std::string sevenEmpty;
    for (int i = 0; i < 7; ++i)
        sevenEmpty += "\r\n";
    EXPECT_EQ(tp.printerOutput, "\x12"
                                "BAKER\r\nA\r\nB\r\nC\r\nD\r\n" +
                                    sevenEmpty + "\x1B\x46\x0F");
}

TEST_F(PrintTest, LabelSizeZeroCancelsAndNothingIsWritten) {
    addSample();
    EXPECT_EQ(print(KeyF2, "0", "OUT.TXT"), 1);
    EXPECT_FALSE(tp.fileExists(OutFile));
    // Sizes 1 and 8 map to preset heights, 6 and 27 lines, while 9 and 99 are themselves the
    // number of lines.
    EXPECT_EQ(labelHeightOf(1), 6);
    EXPECT_EQ(labelHeightOf(8), 27);
    EXPECT_EQ(labelHeightOf(9), 9);
    EXPECT_EQ(labelHeightOf(99), 99);
}

TEST_F(PrintTest, ListLinesArePaddedAndNumberedByListPosition) {
    addSample();
    EXPECT_EQ(print(KeyF3, "", "OUT.TXT"), 0);
    // The name is padded to 24 columns and the number to 32: ADAMS is 5 long and gets 19 spaces,
    // "0123 456" is 8 long and gets 24. ADAMS shows no number because its only one is in the
    // second pair, which this layout does not print.
    std::string pad24 = std::string(24 - 5, ' ');
    EXPECT_EQ(tp.readHostFile(OutFile), "    1. ADAMS" + pad24 + "  " + std::string(32, ' ') +
                                            " \r\n" + "    2. SMITH, JOHN" +
                                            std::string(24 - 11, ' ') + "  0123 456" +
                                            std::string(32 - 8, ' ') + " HOME\r\n");
}

TEST_F(PrintTest, TabSeparatedFilesTrimEveryField) {
    addSample();
    // The .TAB extension alone switches to tab-separated output. The padding goes, but the single
    // space after the name is part of the line and stays.
    EXPECT_EQ(print(KeyF3, "", "OUT.TAB"), 0);
    EXPECT_EQ(tp.readHostFile("C:\\PROG\\OUT.TAB"),
              "    1. ADAMS \t\t\r\n    2. SMITH, JOHN \t0123 456\tHOME\r\n");
}

TEST_F(PrintTest, FullCardsWithSecondColumnAndNumberPairs) {
    addSample();
    // The # splits an address line into two columns, so "PARK ROAD 2#FAX" ends in a tab and FAX.
    // Empty address lines and empty number pairs are skipped, and an empty line closes each card.
    EXPECT_EQ(print(KeyF4, "", "OUT.TAB"), 0);
    EXPECT_EQ(tp.readHostFile("C:\\PROG\\OUT.TAB"), "    1. ADAMS\r\n"
                                                    "       PARK ROAD 2            \tFAX\r\n"
                                                    "       0999\tWORK\r\n"
                                                    "\r\n"
                                                    "    2. SMITH, JOHN\r\n"
                                                    "       1 HIGH ST        \t\r\n"
                                                    "       TOWN        \t\r\n"
                                                    "       0123 456\tHOME\r\n"
                                                    "\r\n");
}

TEST_F(PrintTest, TableWithGroupLettersWidthsAndDittoMark) {
    // The two BROWN cards give one group letter, and the second one's name becomes a ditto mark
    // while ANNE is printed again. CLARK starts a new letter and so a new heading between empty
    // lines.
    addCard({"BROWN", "ANNE", "", "", "", "12345", ""});
    addCard({"BROWN", "ANNE", "CAR", "", "", "777", ""});
    addCard({"CLARK", "", "", "", "", "1", "", "5550001", ""});
    EXPECT_EQ(print(KeyF5, "", "OUT.TAB"), 0);
    // Number1 is at most 5 long, with a Number2 present the width is 12;
    // Number2 is 7 long: 9. With TAB the fields are trimmed, so only cut.
    EXPECT_EQ(tp.readHostFile("C:\\PROG\\OUT.TAB"), " B\r\n\r\n"
                                                    " BROWN\tANNE\t12345\t\t\r\n"
                                                    "   \"  \tANNE\t777\t\tCAR\r\n"
                                                    "\r\n C\r\n\r\n"
                                                    " CLARK\t\t1\t5550001\t\r\n");
}

TEST_F(PrintTest, TableWidthRules) {
    // The rows follow one pattern: a longest number below 30 gets two more columns, so 29 gives
    // 31, while 30 and above stay as they are. The first column is at least 8 wide, or 12 when a
    // second number exists, so 5 gives 8 alone and 12 in company. With no numbers at all both
    // widths are 0.
    struct Case {
        int number1, number2, w1, w2;
    };
    // clang-format off
    const Case cases[] = {
        {0,  0,  0,  0},
        {5,  0,  8,  0},
        {29, 0,  31, 0},
        {30, 0,  30, 0},
        {32, 0,  32, 0},
        {5,  3,  12, 5},
        {0,  30, 12, 30},
        {20, 1,  22, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The widths come from the longest number among the cards, so a card left from an earlier
        // row would distort the result.
        resetStore();
        addCard({"X", "", "", "", "", std::string(static_cast<std::size_t>(c.number1), '1'), "",
                 std::string(static_cast<std::size_t>(c.number2), '2')});
        PrintJob job;
        job.layout = LayoutTable;
        computeTableWidths(job);
        EXPECT_EQ(job.numberWidth1, c.w1) << c.number1 << "/" << c.number2;
        EXPECT_EQ(job.numberWidth2, c.w2) << c.number1 << "/" << c.number2;
    }
}

TEST_F(PrintTest, OnlyMarkedCardsWithTheirListPositions) {
    for (int i = 0; i < 10; ++i)
        addCard({"NAME " + std::to_string(i)});
    // Positions count from zero but are printed from one, so 1, 4 and 8 appear as 2, 5 and 9. The
    // printed number is the place in the whole list, not a count of the printed cards.
    for (int position : {1, 4, 8})
        toggleSelect(position, false);
    EXPECT_EQ(print(KeyF3, "", "OUT.TAB"), 0);
    EXPECT_EQ(tp.readHostFile("C:\\PROG\\OUT.TAB"),
              "    2. NAME 1 \t\t\r\n    5. NAME 4 \t\t\r\n    9. NAME 8 \t\t\r\n");
}

TEST_F(PrintTest, FormatterHandOffWritesTheBatchLineAndEndsWith202) {
    // The presence of this file is what sends an empty name to the formatter instead of the
    // printer.
    tp.writeHostFile("C:\\PROG\\VOK_P.COM", "");
    addCard({"ADAMS", "", "", "", "", "1"});
    tp.pushKey(KeyF5);
    tp.pushKey(KeyEnter); // no name: the formatter
    tp.pushText("My heading");
    tp.pushKey(KeyEnter);
    // Removes the value already in the field, so that the typed 5 stands alone and reaches the
    // batch line as /n:5.
    tp.pushKey(KeyBackspace);
    tp.pushText("5");
    tp.pushKey(KeyEnter);
    tp.pushKey(KeySpace); // ready
    try {
        printDialog();
        // The hand-off leaves printDialog by throwing ProgramExit, so a normal return is the
        // failure here.
        FAIL() << "the hand-off ends the program";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, ExitPrintHandOff);
    }
    EXPECT_TRUE(platform().fileExists("C:\\PROG\\VOK_$BF.DAT")) << "the cards are parked";
    EXPECT_EQ(tp.readHostFile("C:\\VOK_P.BAT"),
              "VOK_P /f:VOK_P.TXT /y:15 \"/p:VOKPC Link\" /n:5\r\n");
    // The one-digit number is padded to 8 columns, the smallest width of a first number column
    // that stands alone.
    EXPECT_EQ(tp.readHostFile("C:\\PROG\\VOK_P.TXT"),
              "$My heading\r\n~@` A\r\n\r\n ADAMS" + std::string(19, ' ') + " " +
                  std::string(24, ' ') + " 1" + std::string(7, ' ') + "  \r\n");
}

TEST_F(PrintTest, FormatterArgumentsForLabelsAndTheSizeOption) {
    tp.writeHostFile("C:\\PROG\\VOK_P.COM", "");
    addCard({"ADAMS"});
    // Only the leading number of the option may reach the batch line, here as /s:3. The rest would
    // otherwise be run as a command when the batch file is executed.
    setOptionValue(Option::PrintArgs, std::string("3 & DEL *.*"));
    try {
        print(KeyF2, "2", "", KeySpace);
        FAIL();
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, ExitPrintHandOff);
    }
    EXPECT_EQ(tp.readHostFile("C:\\VOK_P.BAT"),
              "VOK_P /f:VOK_P.TXT /y:15 \"/p:VOKPC Link\" /l /s:3\r\n");
    // The formatter's text has the same six lines per label as a plain file, whatever size was
    // chosen.
    EXPECT_EQ(tp.readHostFile("C:\\PROG\\VOK_P.TXT"), "ADAMS\r\n\r\n\r\n\r\n\r\n\r\n");
}

TEST_F(PrintTest, APrinterThatFailsAtOnceOrMidwayEndsTheJobWithOne) {
    addSample();
    tp.printerFails = true;
    EXPECT_EQ(print(KeyF3, "", "", KeySpace), 1);
    EXPECT_EQ(tp.printerOutput, "");

    class FailingAfter : public TestPlatform {
      public:
        // A write longer than the remaining budget is refused whole. The one-byte control string
        // leaves 19, the next write is longer than that, and so \x0F is all that was printed.
        std::size_t budget = 20;
        bool printerWrite(const void* data, std::size_t length) override {
            if (length > budget)
                return false;
            budget -= length;
            return TestPlatform::printerWrite(data, length);
        }
    };
    FailingAfter later;
    later.files.makeDirectory("C:\\PROG");
    // Only the platform is exchanged; the cards stay in the store, so the job still has something
    // to print.
    setPlatform(&later);
    later.pushKey(KeyF3);
    later.pushKey(KeyEnter);
    later.pushKey(KeySpace);
    EXPECT_EQ(printDialog(), 1);
    EXPECT_EQ(later.printerOutput, "\x0F");
    // later is a local object, so the global pointer must leave it before the function ends and
    // the fixture is torn down.
    setPlatform(&tp);
}

TEST_F(PrintTest, NamesThatCannotBeWrittenLeaveEverythingAlone) {
    addSample();
    // An existing program file must be refused before it is opened for writing, or its contents
    // would already be lost.
    tp.writeHostFile("C:\\PROG\\MSGS.UK", "messages");
    EXPECT_EQ(print(KeyF3, "", "MSGS.UK", KeySpace), 1) << "the program's own files stay";
    EXPECT_EQ(tp.readHostFile("C:\\PROG\\MSGS.UK"), "messages");

    // A directory of the same name makes the creation itself fail, which is a different path from
    // the refused name above.
    tp.files.makeDirectory("C:\\PROG\\OUT.TXT");
    EXPECT_EQ(print(KeyF3, "", "OUT.TXT", KeySpace), 1) << "a name that cannot be created";
    EXPECT_THAT(process().errorText, HasSubstr("OUT.TXT"));

    // A path typed as "..\X.TXT" reaches the dialogue as ".XTXT" (the
    // editor takes no backslash and one dot): refused with its message,
    // nothing lands under a hidden name or outside the program directory.
    for (const char* typed : {"..\\X.TXT", "..."}) {
        // Without this, the message from the previous attempt could satisfy the check below.
        process().errorText.clear();
        EXPECT_EQ(print(KeyF3, "", typed, KeySpace), 1) << typed;
        EXPECT_THAT(process().errorText, HasSubstr("not written")) << typed;
    }
    EXPECT_FALSE(tp.files.exists("C:\\X.TXT"));
    EXPECT_FALSE(tp.files.exists("C:\\PROG\\.XTXT"));
}

// With no printer set up the dialogue says how to set one and prints nothing.
TEST_F(PrintTest, NoPrinterSetUpSaysHowToSetOne) {
    addSample();
    tp.printerSetUp = false;
    EXPECT_EQ(print(KeyF3, "", "", KeySpace), 1);
    EXPECT_EQ(tp.printerOutput, "");
    EXPECT_THAT(tp.screenText(), HasSubstr("NO PRINTER: SET VOKPC_PRINTER"));
}

TEST_F(PrintTest, EscDuringOutputAsksAndASecondEscAbandons) {
    for (int i = 0; i < 5; ++i)
        addCard({"NAME " + std::to_string(i)});
    tp.pushKey(KeyF3);
    tp.pushText("OUT.TXT");
    tp.pushKey(KeyEnter);
    // Both keys are queued before output starts: the first interrupts the job, the second answers
    // the question it raises. Abandoning returns 1, as a failed job does, and none of the five
    // cards reaches the file.
    tp.pushKey(KeyEsc); // seen by the poll during output
    tp.pushKey(KeyEsc); // answers the pause
    EXPECT_EQ(printDialog(), 1);
    EXPECT_EQ(tp.readHostFile(OutFile), "");
}

TEST_F(PrintTest, EscInTheMenuEndsAndNoCardsAsksForAFile) {
    // Without cards the file menu offers to load some, under the print
    // dialog's title; Esc there ends the print dialog too.
    tp.pushKey(KeyEsc);
    EXPECT_EQ(printDialog(), 0);
    // An empty queue together with the result 0 shows that this one Esc was read and that it ended
    // both the file menu and the print dialog.
    EXPECT_FALSE(tp.keyWaiting());
    EXPECT_NE(tp.screenText().find(message(MsgPrintNoCards)), std::string::npos);

    addSample();
    tp.pushKey(KeyEsc);
    EXPECT_EQ(printDialog(), 0);
    EXPECT_FALSE(tp.keyWaiting());
}

// The print menu as a whole screen, every cell.
TEST_F(PrintTest, PrintMenuScreen) {
    addSample();
    // Runs when the dialog wants a key and none is queued, which is when the menu is completely
    // drawn. It removes itself so that the comparison happens once, then supplies the Esc that
    // ends the dialog.
    tp.onKeysExhausted = [](TestPlatform& p) {
        expectGoldenScreen(p, "print_menu");
        p.onKeysExhausted = nullptr;
        p.pushKey(KeyEsc);
    };
    EXPECT_EQ(printDialog(), 0);
}

} // namespace
} // namespace vok::test
