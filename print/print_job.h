// The print job: the cards of the record store (only the marked ones when
// any card is marked) written in one of four layouts (address labels, a
// one-line list, full cards, a table with index letters) to the printer
// device, to a text file in the program directory, or to the outside
// formatter's input file. Every line ends with CR LF, as DOS writes text.
#pragma once

#include "platform/platform.h"

#include <memory>
#include <string>

namespace vok {

enum PrintLayout { LayoutLabels, LayoutList, LayoutFullCards, LayoutTable, PrintLayoutCount };

enum PrintOutputKind {
    OutputPrinter,   // the printer device
    OutputFormatter, // VOK_P.TXT for the outside formatter
    OutputFile,      // a file the user named
};

constexpr char SeparatorBlank = ' ';
constexpr char SeparatorTab = '\t';
// A typed label size below this is a label count per sheet (3 N + 3 lines).
constexpr int LabelSizeAsLines = 9;

struct PrintJob {
    PrintLayout layout = LayoutList;
    PrintOutputKind output = OutputPrinter;
    int labelHeight = 6; // lines per label
    char separator = SeparatorBlank;
    bool markedOnly = false;
    // Table layout: widths of the Number1 and Number2 columns.
    int numberWidth1 = 0;
    int numberWidth2 = 0;
    // Table layout: the index letter and name of the card printed last.
    char groupLetter = ' ';
    std::string previousLine1;
    std::string previousLine2;
    bool hasPrevious = false;
};

// Where the bytes of a job go. A write that fails marks the output failed;
// nothing more is written after that.
struct PrintOutput {
    PrintOutputKind kind = OutputPrinter;
    std::unique_ptr<DosFile> file;
    bool failed = false;

    // False once the output (or the printer, through the critical-error
    // handler) failed.
    bool write(const std::string& bytes);
    bool writeLine(const std::string& text) { return write(text + "\r\n"); }
    // The end of the job: the printer's end string, or the file closed.
    bool finish(const PrintJob& job);
    // True while nothing failed and no critical error was counted.
    bool healthy() const;
};

// Lines per label for the number typed (1..8 give 6..27 lines).
int labelHeightOf(int typed);
// Empty lines behind each label: height - 5, but at least 1, and exactly 1
// in a file.
int labelSpacing(const PrintJob& job);
// True when the card at the position belongs to the job.
bool cardPrinted(const PrintJob& job, int position);
// The table's number columns over the cards that will be printed.
void computeTableWidths(PrintJob& job);
// The printer's (or formatter's) control string of the layout.
std::string startString(const PrintJob& job);
// Writes one card, number = its list position counted from 1; false as
// soon as a line could not be written.
bool printCard(PrintJob& job, int position, PrintOutput& out);
// Writes every card of the job. Esc pauses (message box); a second Esc
// abandons the job. 0 done, 1 abandoned or failed.
int printCards(PrintJob& job, PrintOutput& out);

} // namespace vok
