// VOKCONV: converts the organiser's address book, exported as CSV, into a
// card file that the main program opens. It takes the two names from the
// command line or asks for them, converts line by line with the main
// program's CSV rules (labels lose their "&" here), and reports the cards
// it wrote. The output replaces an older file only once it is complete, and
// a snapshot beside it goes too, so the main program opens the new cards.
#include "conv/conv_system.h"
#include "files/card_grammar.h"

#include <string>
#include <vector>

namespace {

using namespace vokconv;

constexpr int StatusDone = 0;
constexpr int StatusError = 1;
constexpr int StatusMissing = 2;
constexpr int StatusDeclined = 27;
constexpr char EscChar = 27;
constexpr std::size_t NameInputChars = 29;
constexpr int FieldCells = 30;
constexpr std::size_t LineChars = 1023;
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

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Every LF goes out as CR LF, as a DOS text file.
std::string textModeBytes(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t from = 0;
    for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', from)) {
        out.append(text, from, lf - from);
        out += "\r\n";
        from = lf + 1;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// The output name: its file name cut at the first "." and given ".VOK".
// Only the name is cut, so a directory such as "..\CARDS" stays whole.
std::string cardFileName(const std::string& name) {
    std::size_t slash = name.find_last_of("\\/");
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = name.find('.', nameStart);
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".VOK";
}

std::string snapshotName(const std::string& cardFile) {
    return cardFile.substr(0, cardFile.size() - 4) + ".BIN";
}

class Converter {
  public:
    explicit Converter(const std::vector<std::string>& args) : args_(args) {}

    int run() {
        std::string input = argument(0);
        std::string output = argument(1);
        std::string report = argument(2);
        bool replaceWithoutAsking = args_.size() > 3;

        if (args_.size() < 2) {
            windowOpen_ = true;
            openWindow();
            setAttribute(AttrText);
            consoleWrite(Banner);
        }
        if (input.empty() && !askName(InputPrompt, input))
            return end(StatusError);
        if (input[0] == '?') {
            consoleWrite(Usage);
            return end(StatusError);
        }
        std::string inputPath = findFile(upper(input));
        if (inputPath.empty()) {
            consoleWrite(format(MissingFormat, input));
            return end(StatusMissing);
        }
        if (output.empty() && !askName(OutputPrompt, output))
            return end(StatusError);
        output = cardFileName(output);
        std::string outputHost = outputPath(output);
        if (!findFile(output).empty() && !replaceWithoutAsking && !confirmReplace(output))
            return end(StatusDeclined);

        InputFile in;
        OutputFile out;
        if (!in.open(inputPath) || !out.open(outputHost))
            return end(StatusError);
        int written = convert(in, out);
        std::string stale = findFile(snapshotName(output));
        if (!out.commit(stale))
            return end(StatusError);

        restoreWindow();
        if (!report.empty()) {
            OutputFile reportFile;
            if (!reportFile.open(outputPath(report)) ||
                !reportFile.write(textModeBytes(format(ReportResultFormat, written, output))) ||
                !reportFile.commit(std::string()))
                return end(StatusMissing);
        } else {
            consoleWrite(format(ScreenResultFormat, written, output));
        }
        if (windowOpen_)
            cursorToLine(CursorLineAfterWindow);
        return StatusDone;
    }

  private:
    std::string argument(std::size_t i) const {
        return i < args_.size() ? args_[i] : std::string();
    }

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
        std::size_t start = line.find_first_not_of(' ');
        name = start == std::string::npos ? std::string() : line.substr(start);
        return !name.empty() && name.find(EscChar) == std::string::npos;
    }

    bool confirmReplace(const std::string& output) {
        consoleWrite(format(ReplaceFormat, output));
        for (;;) {
            int key = readAnswerKey();
            if (key >= 'a' && key <= 'z')
                key -= 'a' - 'A';
            if (key == 'Y')
                return true;
            if (key < 0 || key == EscChar || key == 'N') {
                consoleWrite(Declined);
                return false;
            }
            beep();
        }
    }

    // Cards are numbered from 1 in file order; a line of fewer than 21
    // quoted fields ends the conversion.
    static int convert(InputFile& in, OutputFile& out) {
        int counter = 1;
        std::string line;
        while (in.readLine(line, LineChars)) {
            std::vector<std::string_view> fields = vok::quotedFields(line);
            if (static_cast<int>(fields.size()) < vok::CsvMinimumFields)
                break;
            vok::CardFields card = vok::cardFromCsv(fields, vok::NormaliseLine);
            std::string entry =
                vok::cardFileEntry("", counter++, vok::joinCardFields(card, vok::FieldSeparator));
            if (!out.write(textModeBytes(entry)))
                break;
        }
        return counter - 1;
    }

    std::vector<std::string> args_;
    bool windowOpen_ = false;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc && i <= 4; ++i)
        args.emplace_back(argv[i]);
    return Converter(args).run();
}
