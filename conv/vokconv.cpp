// VOKCONV: converts the organiser's address book, exported as CSV, into a
// card file that the main program opens. It takes the two names from the
// command line or asks for them, converts line by line with the main
// program's CSV rules (labels lose their "&" here), and reports the cards
// it wrote. The output replaces an older file only once it is complete, and
// a snapshot beside it goes too, so the main program opens the new cards.
#include "conv/conv_system.h"
#include "conv/csv_convert.h"
#include "conv/vcard_commands.h"
#include "core/standard_options.h"
#include "files/card_grammar.h"
#include "platform/dos_names.h"

#include <cstring>

#include <string>
#include <vector>

namespace {

using namespace vokconv;

// Parses up to four words, settles the input and output names, then streams the CSV through
// convertCsv into an OutputFile that is committed last. Control runs from main into
// Converter::run, where a failure prints its text and leaves through end() with a status. The
// checks come before the output is opened, so a bad name or a declined replacement touches no
// file. windowOpen_ records whether end() has a window to restore.
constexpr char EscChar = 27;
constexpr std::size_t NameInputChars = 29;
// One cell more than NameInputChars: the closing bracket of InputField counts too, so stepping
// back this far puts the cursor on the first blank after the opening bracket.
constexpr int FieldCells = 30;
constexpr int CursorLineAfterWindow = 12;

const char* const Banner =
    "\n\r     ** Quibron PDA Address Book to Vokard File Converter (V1.0) **\n\n";
const char* const InputPrompt = "\n Please Enter the PDA (CSV Format) File Name: [";
const char* const OutputPrompt = "\n Please Enter the Vokard File Name: [";
const char* const InputField = "                             ]";
const char* const Usage = "\n Syntax: VOKCONV <PDA (CSV Format) File> <Vokard File>\n\n"
                          " Example: VOKCONV  UNTITLED.001  \\VOK\\MYFILE\n\n"
                          "          This command will convert file UNTITLED.001 to a new\n"
                          "          file called MYFILE in the \\VOK subdirectory.\n";
const char* const MissingFormat = "\n\r File %s Does Not Exist\n\r";
const char* const ReplaceFormat = "\n File %s already exists. Replace it? (Y/N) ";
const char* const Declined = "N\n";
const char* const ScreenResultFormat = "\n %d records written to file %s.\n";
const char* const ReportResultFormat = "%d records written to file %s.\n";
const char* const UnreadableFormat = "\n\r File %s cannot be read (%s)\n\r";
const char* const UnwritableFormat = "\n\r File %s cannot be written (%s)\n\r";
const char* const BadNameFormat =
    "\n\r %s is not a card file name: at most 8 letters or digits, then .VOK\n\r";
// %d the records left out; the limit follows as text.
const char* const LeftOutFormat = "%d more records left out: a card file holds at most %s.\n";
// Copies the pattern in a single pass and never rescans inserted text, so a file name that itself
// contains "%s" comes out unchanged. Any other percent sign is copied as it stands. Reading p[1]
// is in bounds even for a final '%', because it then meets the terminator.
std::string format(const char* pattern, const std::string& text) {
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += text;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Same single pass with a number as well: "%d more records left out: a card file holds at most
// %s." takes the number at %d and the text at %s, whichever comes first in the pattern.
std::string format(const char* pattern, int number, const std::string& text) {
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            out += std::to_string(number);
            ++p;
        } else if (p[0] == '%' && p[1] == 's') {
            out += text;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

class Converter {
  public:
    explicit Converter(const std::vector<std::string>& args) : args_(args) {}

    int run() {
        std::string input = argument(0);
        std::string output = argument(1);
        std::string report = argument(2);
        // The fourth word's presence alone counts; its content is not looked at.
        bool replaceWithoutAsking = args_.size() > 3;

        // With one name or none something has to be asked, so the window opens. Two names given on
        // the command line keep the run to plain console output.
        if (args_.size() < 2) {
            windowOpen_ = true;
            openWindow();
            setAttribute(AttrText);
            consoleWrite(Banner);
        }
        // An empty first argument is treated like a missing one. Past this line input has at least
        // one character, which the input[0] test below relies on.
        if (input.empty() && !askName(InputPrompt, input))
            return end(StatusError);
        if (input[0] == '?') {
            consoleWrite(Usage);
            return end(StatusError);
        }
        // The directories stay as given; only the name is matched without
        // regard to case.
        std::string inputPath = findFile(input);
        if (inputPath.empty()) {
            consoleWrite(format(MissingFormat, input));
            return end(StatusMissing);
        }
        if (output.empty() && !askName(OutputPrompt, output))
            return end(StatusError);
        // Normalised before the name check, the exists check and the snapshot lookup, so all of
        // them and the messages use the same final name.
        output = cardFileName(output);
        // Only a name the main program can list and type back.
        if (!vok::isDosName(lastPart(output))) {
            consoleWrite(format(BadNameFormat, output));
            return end(StatusError);
        }
        std::string outputHost = outputPath(output);
        // The order of the tests matters: the question appears only when the file exists and no
        // fourth word was given.
        if (!findFile(output).empty() && !replaceWithoutAsking && !confirmReplace(output))
            return end(StatusDeclined);

        InputFile in;
        if (!in.open(inputPath))
            return failed(UnreadableFormat, input, in.error());
        OutputFile out;
        if (!out.open(outputHost))
            return failed(UnwritableFormat, output, out.error());
        // The converter hands its bytes to the lambda, which passes back whether the write
        // succeeded. The lambda holds out by reference, so out must outlive this call.
        Conversion done =
            convertCsv(in, [&out](const std::string& bytes) { return out.write(bytes); });
        // Empty when no snapshot is found; commit then gets no stale file to deal with.
        std::string stale = findFile(snapshotName(output));
        // The short circuit keeps commit from running after a failed write, so an incomplete
        // conversion never takes the place of the older file.
        if (!done.written || !out.commit(stale))
            return failed(UnwritableFormat, output, out.error());

        restoreWindow();
        std::string leftOut;
        if (done.leftOut > 0)
            leftOut = format(LeftOutFormat, done.leftOut, std::to_string(MaxCards));
        if (!report.empty()) {
            // A report name means at least three arguments, so no window is open here. The card
            // file is already committed at this point: status 2 from this branch concerns the
            // report alone, and the new cards stay.
            OutputFile reportFile;
            if (!reportFile.open(outputPath(report)) ||
                !reportFile.write(
                    textModeBytes(format(ReportResultFormat, done.cards, output) + leftOut)) ||
                !reportFile.commit(std::string()))
                return end(StatusMissing);
        } else {
            consoleWrite(format(ScreenResultFormat, done.cards, output) +
                         (leftOut.empty() ? "" : " " + leftOut));
        }
        if (windowOpen_)
            cursorToLine(CursorLineAfterWindow);
        return StatusDone;
    }

  private:
    // Lets run() read all positions without checking the count; a position past the end gives an
    // empty string.
    std::string argument(std::size_t i) const {
        return i < args_.size() ? args_[i] : std::string();
    }

    // The failure's text with the host's reason; status 1.
    int failed(const char* pattern, const std::string& name, int error) {
        std::string text = pattern;
        // The order must follow the placeholders: name first, reason second. An error number of 0
        // means there is no system reason to look up, so a fixed text stands in.
        const std::string parts[] = {name, error != 0 ? std::strerror(error) : "I/O error"};
        std::size_t at = 0;
        for (const std::string& part : parts) {
            at = text.find("%s", at);
            if (at == std::string::npos)
                break;
            text.replace(at, 2, part);
            // Steps past the inserted text, so a "%s" inside the file name is not taken for the
            // place of the reason.
            at += part.size();
        }
        consoleWrite(text);
        return end(StatusError);
    }

    // Exits before the conversion result go through here, so the window is put back whichever
    // check fails. Without a window it only passes the status on.
    int end(int status) {
        if (windowOpen_) {
            restoreWindow();
            cursorToLine(CursorLineAfterWindow);
        }
        return status;
    }

    // The prompt, the input field and one buffered line; false for an
    // empty name or one holding Esc.
    bool askName(const char* prompt, std::string& name) {
        consoleWrite(prompt);
        setAttribute(AttrField);
        consoleWrite(InputField);
        cursorBack(FieldCells);
        std::string line;
        readConsoleLine(line, NameInputChars);
        setAttribute(AttrText);
        consoleWrite("\n");
        // Leading blanks are dropped, trailing ones stay: "  A.CSV " becomes "A.CSV ". A line of
        // blanks only counts as empty and so cancels.
        std::size_t start = line.find_first_not_of(' ');
        name = start == std::string::npos ? std::string() : line.substr(start);
        return !name.empty() && name.find(EscChar) == std::string::npos;
    }

    bool confirmReplace(const std::string& output) {
        consoleWrite(format(ReplaceFormat, output));
        if (readYesNo())
            return true;
        consoleWrite(Declined);
        return false;
    }

    std::vector<std::string> args_;
    // Set once in run(), before the window opens, and never cleared.
    bool windowOpen_ = false;
};

} // namespace

constexpr const char* HelpText =
    R"(Usage: vokconv [CSVFILE [CARDFILE [REPORT [REPLACE]]]]
       vokconv --from-vcard VCFFILE CARDFILE [REPLACE]
       vokconv --to-vcard CARDFILE VCFFILE [REPLACE]
       vokconv --help | --version

Converts the organiser's CSV export CSVFILE into the card file CARDFILE
(its extension becomes .VOK). Missing names are asked for. With REPORT the
result line goes to that file; with a fourth word an existing card file is
replaced without asking. "?" as CSVFILE shows the DOS usage text.

--from-vcard reads vCards (2.1, 3.0, 4.0) into a new card file; what a card
cannot hold (e-mail, notes, a fourth number, long lines) is listed per card.
--to-vcard writes the cards as vCard 3.0 in UTF-8; cards marked for
deletion are left out and listed.

Exit status: 0 converted; 1 empty name, usage shown or a file that cannot
be opened; 2 CSVFILE does not exist or REPORT cannot be created; 27 the
replacement was declined. See vokconv(1).
)";

int main(int argc, char** argv) {
    if (auto option = vok::standardOption(argc, argv))
        return vok::answerStandardOption(*option, "vokconv", HelpText);
    // Checked only in first position and after the standard options. The vector starts at argv[1]
    // because the bridge expects the option word as args[0].
    if (argc > 1 && vokconv::isVcardCommand(argv[1]))
        return vokconv::runVcardCommand(std::vector<std::string>(argv + 1, argv + argc));
    std::vector<std::string> args;
    // Words after the fourth are ignored.
    for (int i = 1; i < argc && i <= 4; ++i)
        args.emplace_back(argv[i]);
    return Converter(args).run();
}
