/*
 * Runs the two vCard commands of the converter and returns the exit status of each. One way, the
 * whole input is read into memory, parsed into vCards, and each is mapped to card fields and
 * written as a numbered entry. The other way, a card file is read line by line, its entries are
 * gathered first, and each complete one is written as a vCard. Both check their input before they
 * ask about or open the output. The output takes its final name only in commit, so any return
 * before that leaves an existing file as it was.
 */
#include "conv/vcard_commands.h"

#include "conv/bridge/vcard.h"
#include "conv/conv_system.h"
#include "files/card_grammar.h"
#include "platform/dos_names.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vokconv {
namespace {

// Larger than any address book; a guard against reading a wrong file whole.
constexpr std::size_t MaxVcardBytes = 64u << 20;

const char* const FromVcard = "--from-vcard";
const char* const ToVcard = "--to-vcard";

void say(const std::string& text) {
    consoleWrite(text + "\n");
}

// Hands back StatusError so a caller can report and return in one statement. An error of 0 has no
// system text, hence the fixed wording.
int failed(const std::string& what, const std::string& name, int error) {
    say(" File " + name + " " + what + " (" + (error != 0 ? std::strerror(error) : "I/O error") +
        ")");
    return StatusError;
}

// An existing output is replaced when asked to, or after a yes.
bool mayReplace(const std::string& name, bool replace) {
    if (replace || findFile(name).empty())
        return true;
    consoleWrite(" File " + name + " already exists. Replace it? (Y/N) ");
    // Esc and the end of the input count as no, so a run without anyone to answer leaves the
    // existing file alone.
    bool yes = readYesNo();
    consoleWrite(yes ? "Y\n" : "N\n");
    return yes;
}

// The question comes before the open, so a declined run creates no temporary file. The caller goes
// on only with StatusDone.
int openOutput(OutputFile& out, const std::string& name, bool replace) {
    if (!mayReplace(name, replace))
        return StatusDeclined;
    if (!out.open(outputPath(name)))
        return failed("cannot be written", name, out.error());
    return StatusDone;
}

bool readWhole(const std::string& path, std::string& bytes, int& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = errno;
        return false;
    }
    char block[65536];
    std::size_t got;
    // The size is tested before each append, so bytes can pass the limit by at most one block.
    // That excess marks the file as too large: exactly 67108864 bytes are accepted, one more gives
    // EFBIG.
    while ((got = std::fread(block, 1, sizeof block, file)) > 0 && bytes.size() <= MaxVcardBytes)
        bytes.append(block, got);
    error = std::ferror(file) ? errno : bytes.size() > MaxVcardBytes ? EFBIG : 0;
    std::fclose(file);
    return error == 0;
}

int fromVcard(const std::string& input, const std::string& outputName, bool replace) {
    std::string inputPath = findFile(input);
    if (inputPath.empty()) {
        say(" File " + input + " Does Not Exist");
        return StatusMissing;
    }
    // The extension is always replaced, so the name tested, asked about and reported from here on
    // is the one really written.
    std::string output = cardFileName(outputName);
    if (!vok::isDosName(lastPart(output))) {
        say(" " + output + " is not a card file name: at most 8 letters or digits, then .VOK");
        return StatusError;
    }
    std::string bytes;
    int error = 0;
    if (!readWhole(inputPath, bytes, error))
        return failed("cannot be read", input, error);
    VcardFile file = readVcards(bytes);
    // Unreadable lines are reported but do not stop the run; the cards that could be read are
    // still converted.
    for (const std::string& problem : file.problems)
        say(" " + input + ", " + problem);
    if (file.cards.empty()) {
        say(" " + input + " holds no vCard (BEGIN:VCARD ... END:VCARD)");
        return StatusError;
    }
    OutputFile out;
    if (int status = openOutput(out, output, replace); status != StatusDone)
        return status;
    int cards = 0;
    int incomplete = 0;
    for (const Vcard& card : file.cards) {
        if (cards == MaxCards) {
            ++incomplete;
            continue;
        }
        CardFromVcard c = cardFromVcard(card);
        std::string entry = vok::cardFileEntry("", cards + 1, vok::joinCardFields(c.fields, '|'));
        // An entry is built with bare LFs and gets its CR LF here. On failure the destructor of
        // out removes the unfinished file.
        if (!out.write(textModeBytes(entry)))
            return failed("cannot be written", output, out.error());
        ++cards;
        if (!c.leftOut.empty())
            ++incomplete;
        for (const std::string& what : c.leftOut)
            say(" card " + std::to_string(cards) + " (" + c.fields[0] + "): " + what +
                " - not on the card");
    }
    // A snapshot beside the output belongs to the card file being replaced. Its name is handed to
    // commit, which removes it only once the new file is in place; an empty name means there is
    // none.
    std::string stale = findFile(snapshotName(output));
    if (!out.commit(stale))
        return failed("cannot be written", output, out.error());
    // The two counts differ only when the limit was reached, since every vCard before it is
    // written or ends the run.
    if (cards < static_cast<int>(file.cards.size()))
        say(" " + std::to_string(file.cards.size() - cards) +
            " more vCards left out: a card file holds at most " + std::to_string(MaxCards) + ".");
    say(" " + std::to_string(cards) + " records written to file " + output + ".");
    if (incomplete > 0)
        say(" " + std::to_string(incomplete) + " of them hold less than their vCard: see above.");
    return StatusDone;
}

// Card entries of a card file in file order, as the loader reads them: a
// header, then field lines until the card has its eleven fields.
struct CardEntry {
    // Taken from the header line; 9 stands for a card marked for deletion, which is not exported.
    std::uint8_t mark = 0;
    std::string text;
    // Fields gathered so far, kept in step with the bars in text; the card is complete at
    // CardFieldCount.
    int fields = 0;
};

int toVcard(const std::string& input, const std::string& output, bool replace) {
    std::string inputPath = findFile(input);
    // ".VOK" is tried only for a name without a dot in its last part. Without a separator
    // find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is searched.
    if (inputPath.empty() && input.find('.', input.find_last_of("\\/") + 1) == std::string::npos)
        inputPath = findFile(input + ".VOK");
    if (inputPath.empty()) {
        say(" File " + input + " Does Not Exist");
        return StatusMissing;
    }
    InputFile in;
    if (!in.open(inputPath))
        return failed("cannot be read", input, in.error());
    std::vector<CardEntry> cards;
    bool inCard = false;
    bool inTemplate = false;
    int templateFields = 0;
    std::string line;
    while (in.readLine(line, vok::HeaderLineChars)) {
        // A header starts a new card even while the one before still lacks fields; that one keeps
        // its low count and is sorted out below.
        if (vok::isCardHeader(line)) {
            cards.push_back({vok::markForHeader(line), "", 0});
            inCard = true;
            inTemplate = false;
            continue;
        }
        // A template's field lines have to be counted off as well, or they would be taken for
        // those of a card.
        if (vok::isTemplateHeader(line)) {
            inCard = false;
            inTemplate = true;
            templateFields = 0;
            continue;
        }
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (inTemplate) {
            // A line with n bars holds n + 1 fields: "a|b|c" adds 3, and an empty line adds 1.
            templateFields += 1 + static_cast<int>(std::count(line.begin(), line.end(), '|'));
            inTemplate = templateFields < vok::CardFieldCount;
            continue;
        }
        if (!inCard || vok::isDirectiveLine(line))
            continue;
        CardEntry& card = cards.back();
        // The bar between lines stands for the line end: "a|b" followed by "c" becomes "a|b|c",
        // three fields in text and in the count alike.
        card.text += (card.fields > 0 ? "|" : "") + line;
        card.fields += 1 + static_cast<int>(std::count(line.begin(), line.end(), '|'));
        inCard = card.fields < vok::CardFieldCount;
    }
    if (cards.empty()) {
        say(" " + input + " holds no cards");
        return StatusError;
    }
    OutputFile out;
    if (int status = openOutput(out, output, replace); status != StatusDone)
        return status;
    int written = 0;
    int number = 0;
    for (const CardEntry& card : cards) {
        // Counts skipped cards too, so the number in a message is the card's place in the file,
        // while written counts only those exported.
        ++number;
        vok::CardFields fields = vok::splitCardFields(card.text, '|');
        if (card.fields < vok::CardFieldCount) {
            say(" card " + std::to_string(number) + " (" + fields[0] +
                "): cut short at the end of the file, left out");
            continue;
        }
        if (card.mark == 9) {
            say(" card " + std::to_string(number) + " (" + fields[0] +
                "): marked for deletion, left out");
            continue;
        }
        // vcardFromCard already ends its lines with CR LF, so the text must not go through
        // textModeBytes here.
        if (!out.write(vcardFromCard(fields)))
            return failed("cannot be written", output, out.error());
        ++written;
    }
    // A vCard file has no snapshot beside it, so there is none to set aside.
    if (!out.commit(std::string()))
        return failed("cannot be written", output, out.error());
    say(" " + std::to_string(written) + " vCards written to file " + output + ".");
    return StatusDone;
}

} // namespace

bool isVcardCommand(const std::string& word) {
    return word == FromVcard || word == ToVcard;
}

// args[0] is the command word itself. Any word but --from-vcard runs the other direction, so
// isVcardCommand has to be asked first.
int runVcardCommand(const std::vector<std::string>& args) {
    if (args.size() < 3 || args.size() > 4) {
        say(" Syntax: VOKCONV --from-vcard <vCard file> <Vokard File> [replace]\n"
            "         VOKCONV --to-vcard <Vokard File> <vCard file> [replace]\n\n"
            " With a third word an existing output is replaced without asking.");
        return StatusError;
    }
    // Only the presence of a fourth entry counts; its text is not looked at.
    bool replace = args.size() == 4;
    return args[0] == FromVcard ? fromVcard(args[1], args[2], replace)
                                : toVcard(args[1], args[2], replace);
}

} // namespace vokconv
