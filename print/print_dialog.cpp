// The print dialog and the hand-off to the outside formatter.
#include "print/print_dialog.h"

#include "core/critical_error.h"
#include "core/exit.h"
#include "core/hot_keys.h"
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/settings.h"
#include "files/card_files.h"
#include "platform/platform.h"
#include "print/print_job.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/file_picker.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/menu.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"

#include <algorithm>

namespace vok {

namespace {

constexpr int HelpTopicPrintMenu = 30;
constexpr int HelpTopicPrintLayout = 31;
constexpr int HelpTopicPrintOutput = 32;
constexpr int HelpTopicFormatterHeading = 29;
constexpr int HelpTopicNone = 0;
constexpr int MenuTitleRow = 4;
constexpr int MenuFirstItemRow = 8;
constexpr int LayoutTitleRow = 3;
constexpr int MarkedNoteRow = 5;
constexpr int PromptColumn = 3;
constexpr int LastContentRow = 20;
constexpr int FormatterRowOffset = 6;
constexpr int ResultWaitTicks = 90;
constexpr int LabelFieldLength = 2;
constexpr int OutputFieldLength = 12;
constexpr int HeadingFieldLength = 48;
constexpr int NumberFieldLength = 3;
constexpr int NumberEditFlags = EditPlainStart | EditAlwaysAccept; // 808h
constexpr const char* FormatterProgram = "VOK_P.COM";
constexpr const char* FormatterInput = "VOK_P.TXT";
constexpr const char* FormatterBatch = "VOK_P.BAT";
constexpr const char* ParkedCardsFile = "VOK_$BF.DAT";
// The input file is spelled out here as well as in FormatterInput, so the two names must change
// together.
constexpr const char* FormatterArguments = "/f:VOK_P.TXT /y:%d \"/p:%s\"";

// Leaving a prompt: back to the print menu, unless a hot key waits to be
// dispatched by the main loop.
int promptLeft() {
    return keyboard().keyShift == ShiftEscape ? 0 : 1;
}

// Both end rows are included. The cursor is left in the last row cleared, so callers position it
// again before writing.
void clearRows(int from, int to) {
    for (int row = from; row <= to; ++row) {
        gotoXY(1, row);
        clearToEndOfLine();
    }
}

// A name for the program directory: no drive, directory or "..", none of
// the program's own files, and no name the host would hide (the editor
// takes one dot and no backslash, so "..\X.TXT" arrives as ".XTXT").
bool acceptableOutputName(const std::string& name) {
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos ||
        name.find("..") != std::string::npos || name[0] == '.')
        return false;
    return !isProtectedName(name);
}

// Shows the message, waits for a key without a time limit and returns 1, so that a caller can
// leave the dialog with a plain return of this call.
int showFailure(const std::string& name) {
    process().errorText = formatText(message(MsgFileNotWritten), {name});
    clearRows(PrintOutputPromptRow + 1, LastContentRow);
    showTitle(process().errorText, PrintOutputPromptRow + 2);
    waitForKey(WaitNoLimit);
    return 1;
}

// -1 when the menu is left.
int readLayout() {
    // The result is cast to PrintLayout by printDialog, so the menu items must stand in the order
    // of that enum.
    return readMenuItem(message(MsgPrintLetters), PrintLayoutCount);
}

// marked is set only when true is returned; false means there are still no cards after the file
// menu was offered.
bool openMenuScreen(bool& marked) {
    RecordStore& rs = recordStore();
    openScreen(HelpTopicPrintMenu);
    if (rs.count == 0) {
        fileMenu(FileMenuLoadFirst, message(MsgPrintNoCards));
        // The file menu may have loaded cards, so the count is read again before giving up.
        if (rs.count == 0)
            return false;
        openScreen(HelpTopicPrintMenu);
    }
    if (process().currentPosition < 0)
        process().currentPosition = 0;
    setWindow(WindowContent);
    // The marks are counted before markedCount is read, because marked selects the menu title here
    // and restricts the job in printDialog.
    countMarks();
    marked = rs.markedCount != 0;
    showFileLine();
    showRecordCounts();
    openMenu(message(marked ? MsgPrintMenuTitleMarked : MsgPrintMenuTitle), MenuTitleRow,
             MenuFirstItemRow, true);
    // Item i stands for layout i; the messages from MsgPrintItemFirst, like those from
    // MsgPrintTitleFirst, must follow the same order.
    for (int i = 0; i < PrintLayoutCount; ++i)
        addMenuItem(message(MsgPrintItemFirst + i));
    return true;
}

// The label size prompt; false when the job is not to go on.
bool askLabelHeight(PrintJob& job) {
    gotoXY(PromptColumn, PrintLabelPromptRow);
    writeMarkup(message(MsgLabelSize));
    std::string typed;
    if (editLine(typed, EditDigits, LabelFieldLength, EditAlwaysAccept) == EditCancelled)
        return false;
    // Enter on an empty field means size 1.
    long size = typed.empty() ? 1 : decimalValue(typed);
    // Two blanks wipe the field and two backspaces return to its start, so the size really used
    // appears, also the assumed 1. This comes before the check, so a typed 0 is shown and then
    // ends the prompt.
    writeText(formatText("  \b\b%d", {size}));
    if (size <= 0)
        return false;
    job.labelHeight = labelHeightOf(static_cast<int>(size));
    return true;
}

// The heading becomes a "$" line in the formatter's input file, the number an option in the batch
// line. Both stay empty unless a table goes to the formatter.
struct FormatterHeading {
    std::string heading;
    std::string number;
};

bool askFormatterHeading(FormatterHeading& h) {
    // The cursor row is read before clearRows moves the cursor.
    clearRows(whereY() + 2, LastContentRow);
    const int headingRow = PrintOutputPromptRow + 2;
    gotoXY(PromptColumn, headingRow);
    writeMarkup(message(MsgFormatterHeading));
    keyboard().helpTopic = HelpTopicFormatterHeading;
    if (editLine(h.heading, EditFreeText, HeadingFieldLength, EditAlwaysAccept) == EditCancelled)
        return false;
    gotoXY(PromptColumn, headingRow + 2);
    writeMarkup(message(MsgFormatterNumber));
    h.number.assign(1, '1');
    if (editLine(h.number, EditDigits, NumberFieldLength, NumberEditFlags) == EditCancelled)
        return false;
    // Only digits go into the batch line.
    h.number.erase(
        std::remove_if(h.number.begin(), h.number.end(), [](char c) { return c < '0' || c > '9'; }),
        h.number.end());
    // An emptied field becomes 0, so "/n:" never goes out without a number.
    if (h.number.empty())
        h.number.assign(1, '0');
    return true;
}

// Builds the option part of the batch line. The row is 9 + 6, so a label job starts with
// "/f:VOK_P.TXT /y:15" and ends with "/l", followed by "/s:" if that option has a value other than
// 0.
std::string formatterArguments(const PrintJob& job, const FormatterHeading& h) {
    std::string args = formatText(FormatterArguments, {PrintOutputPromptRow + FormatterRowOffset,
                                                       message(MsgFormatterTitleArg)});
    if (job.layout == LayoutLabels)
        args += " /l";
    // Without a heading the number is dropped as well, even if one was typed.
    if (job.layout == LayoutTable && !h.heading.empty())
        args += " /n:" + h.number;
    // The option's value goes into a batch line, so only its number does.
    if (const auto& ps = optionValue(Option::PrintArgs)) {
        long value = decimalValue(*ps);
        if (value != 0)
            args += formatText(" /s:%ld", {value});
    }
    return args;
}

std::string currentDirectoryFile(const std::string& name) {
    Platform& p = platform();
    char drive = p.currentDrive();
    std::string dir = p.currentDirectory(drive);
    // Adds the backslash only where it is lacking; an empty directory on drive C gives "C:\" plus
    // the name.
    if (dir.empty() || dir.back() != '\\')
        dir += '\\';
    // The braces make a string of two characters; with parentheses the drive letter would be taken
    // as a repeat count.
    return std::string{drive, ':'} + dir + name;
}

// Writes the batch line and parks the cards; the program then ends with
// 202. A failure keeps the program running with the cards in memory.
int handToFormatter(const PrintJob& job, const FormatterHeading& h) {
    const std::string batchPath = currentDirectoryFile(FormatterBatch);
    auto batch = platform().openFile(batchPath, OpenMode::Write);
    if (!batch)
        return showFailure(batchPath);
    std::string line = formatText("VOK_P %s\r\n", {formatterArguments(job, h)});
    bool written = batch->write(line.data(), line.size()) == line.size();
    // close is called first so that it runs even after a short write, and its own failure counts
    // as well.
    if (!batch->close() || !written)
        return showFailure(batchPath);
    // The cards are parked last. If that fails, the batch file is deleted again, so no hand-off is
    // left behind while the program goes on.
    if (!writeParkedCards()) {
        platform().deleteFile(batchPath);
        return showFailure(programFile(ParkedCardsFile));
    }
    exitProgram(ExitPrintHandOff);
}

} // namespace

// Runs one job from menu to result: choose the layout, ask its details, pick the output, write the
// start string, print the cards, finish. job holds what is printed and out where it goes; each
// early return leaves before any later step has begun.
int printDialog() {
    bool marked = false;
    if (!openMenuScreen(marked))
        return 0;
    const int layout = readLayout();
    if (layout < 0)
        return 0;

    PrintJob job;
    job.layout = static_cast<PrintLayout>(layout);
    job.markedOnly = marked;
    openScreen(HelpTopicPrintLayout);
    showFileLine();
    setWindow(WindowContent);
    showScreenTitle(message(MsgPrintTitleFirst + layout), LayoutTitleRow);
    if (marked)
        showTitle(message(MsgPrintMarkedOnly), MarkedNoteRow);
    if (job.layout == LayoutLabels && !askLabelHeight(job))
        return promptLeft();
    // Needs job.markedOnly, set above, since only cards that will be printed count towards the
    // widths.
    if (job.layout == LayoutTable)
        computeTableWidths(job);

    // PrintOutput::healthy fails on any count but zero, so an error left from earlier work would
    // stop this job at once.
    criticalErrorCount() = 0;
    keyboard().helpTopic = HelpTopicPrintOutput;
    refreshScreen(0);
    gotoXY(PromptColumn, PrintOutputPromptRow);
    writeMarkup(message(MsgOutputName));
    std::string name;
    if (editLine(name, EditOutputName, OutputFieldLength, EditAlwaysAccept) == EditCancelled)
        return promptLeft();
    // A name of blanks only becomes empty and so selects the printer or the formatter.
    trimTrailingBlanks(name);

    PrintOutput out;
    FormatterHeading heading;
    if (!name.empty()) {
        const std::string tabText = upcaseText(message(MsgTabSeparated));
        // The text may stand anywhere in the name, in either case. The test for an empty text
        // matters because find would match it in every name.
        if (!tabText.empty() && upcaseText(name).find(tabText) != std::string::npos)
            job.separator = SeparatorTab;
        if (!acceptableOutputName(name))
            return showFailure(name);
        out.file = platform().openFile(programFile(name), OpenMode::Write);
        if (!out.file)
            return showFailure(name);
        // The two must agree: job.output chooses the start string and label spacing, out.kind the
        // way the bytes are written.
        out.kind = job.output = OutputFile;
        process().errorText = formatText(message(MsgPrintingToFile), {name});
        clearRows(PrintOutputPromptRow + 1, LastContentRow);
        showTitle(process().errorText, PrintOutputPromptRow);
    } else {
        // The setting counts from 0, so 0 is shown as LPT1:.
        writeText(formatText("LPT%d:", {readPrinterSetting() + 1}));
        const bool formatter = platform().fileExists(programFile(FormatterProgram));
        out.kind = job.output = formatter ? OutputFormatter : OutputPrinter;
        // A printer is required only when no formatter takes the job.
        if (!formatter && !platform().printerConfigured()) {
            clearRows(PrintOutputPromptRow + 1, LastContentRow);
            showTitle(message(MsgNoPrinterSetUp), PrintOutputPromptRow + 2);
            waitForKey(WaitNoLimit);
            return 1;
        }
        if (formatter && job.layout == LayoutTable && !askFormatterHeading(heading))
            return promptLeft();
        showTitle(message(MsgPrinterReady), whereY() + 2);
        if ((waitKey() & 0xFF) == CharEsc)
            return promptLeft();
        if (formatter) {
            out.file = platform().openFile(programFile(FormatterInput), OpenMode::Write);
            if (!out.file)
                return showFailure(programFile(FormatterInput));
            // Written before the start string, so the heading is the first line of the formatter's
            // input.
            if (!heading.heading.empty())
                out.writeLine("$" + heading.heading);
        } else {
            showTitle(message(MsgPrinting), PrintOutputPromptRow);
        }
        out.write(startString(job));
    }

    const bool toPrinter = out.kind == OutputPrinter;
    // Catches a failed start string before any card is tried. The printer is closed here because
    // finish, which otherwise does it, is not reached.
    if (!out.healthy()) {
        if (toPrinter)
            platform().printerClose();
        return 1;
    }
    keyboard().helpTopic = HelpTopicNone;
    showFileLine();

    // Esc and a failed write both end here. What was already written is not taken back.
    if (printCards(job, out) != 0) {
        if (toPrinter)
            platform().printerClose();
        return 1;
    }
    // finish closes the printer itself, also on failure, so no close is needed here.
    if (!out.finish(job)) {
        if (out.kind == OutputFile)
            return showFailure(name);
        return 1;
    }
    // Only after finish has closed the input file may the program end and leave it to the
    // formatter.
    if (out.kind == OutputFormatter)
        return handToFormatter(job, heading);
    waitForKey(ResultWaitTicks);
    return 0;
}

} // namespace vok
