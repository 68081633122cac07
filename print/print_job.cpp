// The card layouts of the print job and the output they go to.
#include "print/print_job.h"

#include "core/critical_error.h"
#include "store/fields.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/text_format.h"

#include <algorithm>
#include <array>

namespace vok {

namespace {

// printLabel writes exactly this many lines, blank ones included; labelSpacing subtracts them from
// the label height.
constexpr int LabelTextLines = 5;
constexpr int NumberColumnRoom = 2;
constexpr int NumberColumnLimit = 30;
constexpr int MinimumNumberWidth1 = 8;
constexpr int NumberWidth1WithSecond = 12;
constexpr int PollEsc = 1;
constexpr char DittoMark = '"';
constexpr char SecondColumnMark = '#';
constexpr int SecondColumnBlanks = 4; // the '#' and three characters behind it

// clang-format off
// Control strings of each layout: printer device, formatter file.
struct ControlRow { const char* printer; const char* formatter; };
// Indexed by job.layout, so the rows must keep the order of PrintLayout.
constexpr ControlRow kControlStrings[PrintLayoutCount] = {
    {"\x12",         ""},    // labels
    {"\x0F",         "~"},   // list
    {"\x12\x1B\x45", ""},    // full cards
    {"\x0F",         "~"},   // table
};
// clang-format on
constexpr const char* PrinterEndString = "\x1B\x46\x0F";
constexpr const char* FormatterGroupMark = "\x40\x60";

using CardFields = std::array<std::string, CardFieldCount>;

// Cuts blanks at the end only; leading ones stay, and a text of nothing but blanks becomes empty.
std::string trimmed(const std::string& text) {
    std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

bool blank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

// The card's fields, padded to their widths (trimmed with the TAB
// separator). They are copies: the store's field buffers stay as they are.
CardFields fieldsOf(const PrintJob& job, int position) {
    // Fills the buffers that fieldBuffer reads, so it has to come first for each card.
    splitCard(position);
    CardFields f;
    for (int i = 0; i < CardFieldCount; ++i) {
        f[static_cast<std::size_t>(i)] = fieldBuffer(i);
        if (job.separator == SeparatorTab)
            f[static_cast<std::size_t>(i)] = trimmed(f[static_cast<std::size_t>(i)]);
    }
    return f;
}

// "Surname, First name" becomes "First name Surname" on a label.
std::string labelName(const std::string& line1) {
    std::string name = trimmed(line1);
    std::size_t comma = name.find(',');
    if (comma == std::string::npos)
        return name;
    std::size_t after = name.find_first_not_of(' ', comma + 1);
    // With nothing behind the comma the first name is empty, and "Surname," becomes " Surname".
    std::string first = after == std::string::npos ? std::string() : name.substr(after);
    std::size_t start = name.find_first_not_of(' ');
    std::string last = start < comma ? name.substr(start, comma - start) : std::string();
    return first + " " + last;
}

bool printLabel(const PrintJob& job, const CardFields& f, PrintOutput& out) {
    if (!out.writeLine(labelName(f[Line1])))
        return false;
    // Blank lines are written too, unlike on a full card, so that each label takes the same number
    // of lines.
    for (int i = Line2; i <= Line5; ++i)
        if (!out.writeLine(trimmed(f[static_cast<std::size_t>(i)])))
            return false;
    for (int i = labelSpacing(job); i > 0; --i)
        if (!out.writeLine(""))
            return false;
    return true;
}

// Line1 and Number1 keep their padding so the columns line up; only the last field is trimmed.
bool printListLine(const PrintJob& job, int number, const CardFields& f, PrintOutput& out) {
    return out.writeLine(
        formatText("%5d. %s %c%s%c%s", {number, f[Line1], job.separator, f[Number1], job.separator,
                                        trimmed(f[Label1])}));
}

bool printFullCard(const PrintJob& job, int number, const CardFields& f, PrintOutput& out) {
    if (!out.writeLine(formatText("%5d. %s", {number, trimmed(f[Line1])})))
        return false;
    for (int i = Line2; i <= Line5; ++i) {
        std::string line = f[static_cast<std::size_t>(i)];
        if (blank(line))
            continue;
        // Text behind a '#' goes into a second column.
        std::string second;
        std::size_t mark = line.find(SecondColumnMark);
        if (mark != std::string::npos) {
            // Copied before the fill below, which would wipe its first characters.
            second = line.substr(mark + 1);
            // Kept within the line: for a size of 40 and a mark at 38 the fill stops at 40, not
            // 42.
            std::size_t stop = std::min(line.size(), mark + SecondColumnBlanks);
            std::fill(line.begin() + static_cast<std::ptrdiff_t>(mark),
                      line.begin() + static_cast<std::ptrdiff_t>(stop), ' ');
        }
        if (!out.writeLine(formatText("       %s        %c%s", {line, job.separator, second})))
            return false;
    }
    constexpr CardField kPairs[][2] = {{Number1, Label1}, {Number2, Label2}, {Number3, Label3}};
    for (const auto& pair : kPairs) {
        const std::string& numberText = f[pair[0]];
        std::string label = trimmed(f[pair[1]]);
        // A number without a label is still printed, and so is a label without a number.
        if (blank(numberText) && label.empty())
            continue;
        if (!out.writeLine(formatText("       %s%c%s", {numberText, job.separator, label})))
            return false;
    }
    return out.writeLine("");
}

// job carries the group letter and the previous card's lines from call to call, so cards must come
// in their printing order.
bool printTableLine(PrintJob& job, const CardFields& f, PrintOutput& out) {
    const std::string& line1 = f[Line1];
    // With the TAB separator an empty first line is trimmed to nothing; it then counts as a blank
    // letter.
    char letter = line1.empty() ? ' ' : line1[0];
    // The letters are compared exactly, so "a" after "A" opens a new group.
    if (letter != job.groupLetter) {
        if (job.groupLetter != ' ' && !out.writeLine(""))
            return false;
        if (job.output == OutputFormatter && !out.write(FormatterGroupMark))
            return false;
        job.groupLetter = letter;
        if (!out.write(formatText(" %c\r\n\r\n", {letter})))
            return false;
    }
    std::string name = line1;
    // Both lines must equal those of the card before, padding aside. The name is then replaced by
    // blanks of the same length, which keeps the columns in place, with the mark at half the
    // trimmed length: position 3 for six characters.
    if (job.hasPrevious && trimmed(line1) == trimmed(job.previousLine1) &&
        trimmed(f[Line2]) == trimmed(job.previousLine2)) {
        name.assign(line1.size(), ' ');
        std::size_t at = trimmed(job.previousLine1).size() / 2;
        if (at < name.size())
            name[at] = DittoMark;
    }
    // The real line is stored, not the ditto form, so a third equal card is recognised too.
    job.previousLine1 = line1;
    job.previousLine2 = f[Line2];
    job.hasPrevious = true;
    // Cut to the widths from computeTableWidths. A width of 0 leaves the column empty, but its
    // separator is still written.
    std::string number1 = f[Number1].substr(0, static_cast<std::size_t>(job.numberWidth1));
    std::string number2 = f[Number2].substr(0, static_cast<std::size_t>(job.numberWidth2));
    const char s = job.separator;
    return out.writeLine(formatText(
        " %s%c%s%c%s%c%s%c%s", {name, s, f[Line2], s, number1, s, number2, s, trimmed(f[Line3])}));
}

// 0 means an unused column and stays 0; 10 becomes 12 and 29 becomes 31, while 30 and more stay as
// they are.
int widenNumberColumn(int width) {
    if (width != 0 && width < NumberColumnLimit)
        width += NumberColumnRoom;
    return width;
}

} // namespace

// After the first failure nothing more is sent, so callers may go on writing and check later. A
// critical error makes the result false even if the bytes went out.
bool PrintOutput::write(const std::string& bytes) {
    if (failed)
        return false;
    bool ok;
    if (kind == OutputPrinter)
        ok = platform().printerWrite(bytes.data(), bytes.size());
    else
        ok = file && file->write(bytes.data(), bytes.size()) == bytes.size();
    if (!ok)
        failed = true;
    return healthy();
}

bool PrintOutput::finish(const PrintJob&) {
    if (kind == OutputPrinter) {
        write(PrinterEndString);
        // Reached even when the end string was not sent, so the printer is closed after a failed
        // job too.
        platform().printerClose();
        return healthy();
    }
    // A missing file counts as a failure, just like a failed close.
    bool closed = file && file->close();
    file.reset();
    if (!closed)
        failed = true;
    return healthy();
}

bool PrintOutput::healthy() const {
    return !failed && criticalErrorCount() == 0;
}

// Small sizes are steps of three lines, so size 1 gives 6 lines; from LabelSizeAsLines on, the
// number typed is the height itself.
int labelHeightOf(int typed) {
    return typed < LabelSizeAsLines ? 3 * typed + 3 : typed;
}

int labelSpacing(const PrintJob& job) {
    if (job.output != OutputPrinter)
        return 1;
    // Height 9 leaves 4 empty lines after the five of text; at least one always separates two
    // labels.
    return std::max(job.labelHeight - LabelTextLines, 1);
}

// Used for the table widths as well as for printing, so both see the same cards.
bool cardPrinted(const PrintJob& job, int position) {
    return !job.markedOnly || cardState(recordAt(position)) > 0;
}

void computeTableWidths(PrintJob& job) {
    int w1 = 0, w2 = 0;
    const int count = recordStore().count;
    for (int i = 0; i < count; ++i) {
        if (!cardPrinted(job, i))
            continue;
        splitCard(i);
        w1 = std::max(w1, trimmedLength(fieldBuffer(Number1)));
        w2 = std::max(w2, trimmedLength(fieldBuffer(Number2)));
    }
    // A longest number of 5 gives 7 and is raised to 8. Any second number raises the first column
    // to at least 12, even if no card has a first number.
    if (w1 != 0)
        w1 = std::max(widenNumberColumn(w1), MinimumNumberWidth1);
    if (w2 != 0) {
        w2 = widenNumberColumn(w2);
        w1 = std::max(w1, NumberWidth1WithSecond);
    }
    job.numberWidth1 = w1;
    job.numberWidth2 = w2;
}

std::string startString(const PrintJob& job) {
    const ControlRow& row = kControlStrings[job.layout];
    switch (job.output) {
    case OutputPrinter:
        return row.printer;
    case OutputFormatter:
        return row.formatter;
    case OutputFile:
        break;
    }
    return {};
}

bool printCard(PrintJob& job, int position, PrintOutput& out) {
    const CardFields f = fieldsOf(job, position);
    // Counts all cards, so marked cards keep their own numbers with gaps between them.
    const int number = position + 1;
    switch (job.layout) {
    case LayoutLabels:
        return printLabel(job, f, out);
    case LayoutList:
        return printListLine(job, number, f, out);
    case LayoutFullCards:
        return printFullCard(job, number, f, out);
    case LayoutTable:
    case PrintLayoutCount:
        break;
    }
    return printTableLine(job, f, out);
}

int printCards(PrintJob& job, PrintOutput& out) {
    const int count = recordStore().count;
    for (int i = 0; i < count; ++i) {
        // Esc is looked for before each card, also one that is then skipped, so a long run can be
        // stopped.
        if (pollKey(PollEsc) == PollEsc && waitForKey(WaitNoLimit) == CharEsc)
            return 1;
        if (!cardPrinted(job, i))
            continue;
        if (!printCard(job, i, out))
            return 1;
    }
    return 0;
}

} // namespace vok
