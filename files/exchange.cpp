// Organiser CSV and text lists: the readers the card-file loader hands its
// foreign lines to, and the writers of the save.
#include "files/exchange.h"

#include "files/card_grammar.h"
#include "platform/text_codec.h"

#include <cstring>

namespace vok {

namespace {

// Turns foreign text into cards and cards back into foreign text. Both readers give the card's
// fields joined by line feeds and report through an int: positive for a complete card, zero or
// negative otherwise. The CSV reader needs just the one line, whereas the text list reader pulls
// further lines from the TextReader and seeks back over a line it read but did not use. The
// writers format a card, convert its line ends and pass on whether the file took the bytes.
constexpr std::size_t UnprefixedHeaderLength = 6;
constexpr std::size_t PrefixedHeaderLength = 7;
constexpr int AddressLines = 5;
constexpr std::uint32_t NoPosition = 0xFFFFFFFF;

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isGap(char c) {
    return c == ' ' || c == '\t';
}

// Lines that only a card file holds: directives and the template, and the
// two header forms.
bool belongsToCardFile(std::string_view line) {
    // The test for '\0' is needed because strchr also finds the terminator of its search string.
    if (line.size() >= 2 && line[0] == '.' && line[1] != '\0' && std::strchr("paotPAOT", line[1]))
        return true;
    if (line.size() == UnprefixedHeaderLength && line[0] == '0')
        return true;
    return line.size() == PrefixedHeaderLength &&
           (line[0] == PrefixSelected || line[0] == PrefixDeletion || line[0] == PrefixP);
}

std::string_view withoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

std::string_view withoutLeadingGaps(std::string_view text) {
    while (!text.empty() && isGap(text.front()))
        text.remove_prefix(1);
    return text;
}

bool isBlank(std::string_view text) {
    return withoutLeadingGaps(text).empty();
}

std::string fieldText(std::string_view line, int field, int mode) {
    std::string_view text = withoutLeadingGaps(line);
    // Leading gaps are dropped before the cut, so they use up none of the slot's width.
    auto width = static_cast<std::size_t>(kFieldSlots[field].width);
    if (text.size() > width)
        text = text.substr(0, width);
    return normaliseText(text, mode);
}

// A telephone number, a tab or two spaces, then some text: where the
// number ends and where the label begins.
bool numberWithLabel(std::string_view line, std::size_t& numberEnd, std::size_t& labelStart) {
    std::size_t start = line.size() - withoutLeadingGaps(line).size();
    std::size_t gap = std::string_view::npos;
    for (std::size_t i = start; i < line.size(); ++i) {
        // A single space may stand inside the number. In "555 1234  Home" the scan passes index 3
        // and stops at 8, giving numberEnd 8 and labelStart 10, both counted from the start of the
        // line.
        if (line[i] == '\t' || (line[i] == ' ' && i + 1 < line.size() && line[i + 1] == ' ')) {
            gap = i;
            break;
        }
    }
    if (gap == std::string_view::npos || gap == start ||
        !isTelephoneText(line.substr(start, gap - start)))
        return false;
    std::size_t label = gap;
    while (label < line.size() && isGap(line[label]))
        ++label;
    if (label >= line.size())
        return false;
    numberEnd = gap;
    labelStart = label;
    return true;
}

// One line of lookahead. start stays NoPosition for the line the caller had already read, as there
// is no place to seek back to.
struct ListLine {
    std::string text;
    std::uint32_t start = NoPosition;
    bool present = false;
};

bool readListLine(TextReader& reader, ListLine& line) {
    // Taken before the read, so that seeking to start yields this same line again.
    line.start = reader.position();
    line.present = reader.readLine(line.text, TextListLineChars);
    line.text = std::string(withoutLineEnd(line.text));
    return line.present;
}

bool writeAll(DosFile& file, const std::string& bytes) {
    return file.write(bytes.data(), bytes.size()) == bytes.size();
}

} // namespace

// Returns the field count on success. With too few fields it returns the negated count and leaves
// text alone.
int readCsvEntry(std::string_view raw, int fileKind, std::string& text) {
    if (raw.empty() || raw[0] != '"')
        return (fileKind == 1 || fileKind == 3) ? -1 : 0;
    // The fields are views into this copy, so it is folded before the split and must not change
    // while they are in use.
    std::string line(raw);
    foldUtf8Line(line);
    std::vector<std::string_view> fields = quotedFields(line);
    int n = static_cast<int>(fields.size());
    if (n < CsvMinimumFields)
        return -n;
    text = joinCardFields(cardFromCsv(fields, NormaliseLabel), '\n');
    return n;
}

// Returns 0 when there is no list entry here, -1 when the first line with text is a telephone
// number, 1 for an entry whose first number is valid, and -2 for one without; text is filled for
// -2 as well.
int readTextListEntry(std::string_view first, TextReader& reader, std::string& text) {
    if (belongsToCardFile(first))
        return 0;
    ListLine line;
    line.text = std::string(withoutLineEnd(first));
    line.present = true;
    while (isBlank(line.text)) {
        if (!readListLine(reader, line))
            return 0;
    }

    CardFields fields;
    bool line1Set = false;
    int i = 0;
    std::size_t numberEnd = 0, labelStart = 0;
    while (i < AddressLines && line.present) {
        if (isBlank(line.text)) {
            // A blank line uses up its slot: "Anna", blank, "Berlin" fills slots 0 and 2.
            ++i;
            readListLine(reader, line);
            continue;
        }
        bool telephone = isTelephoneText(line.text) && !isLetter(line.text[0]);
        if (telephone || (i > 1 && numberWithLabel(line.text, numberEnd, labelStart)))
            break;
        fields[static_cast<std::size_t>(i)] = fieldText(line.text, i, NormaliseLine);
        line1Set = line1Set || i == 0;
        readListLine(reader, line);
        ++i;
    }
    if (!line1Set)
        return -1;

    i = Number1;
    while (i <= Label3 && line.present) {
        bool numberField = (i - Number1) % 2 == 0;
        if (isBlank(line.text)) {
            if (numberField) {
                // A blank line where a number is due ends the entry. Clearing present prevents the
                // seek below, so the blank line stays consumed.
                line.present = false;
                break;
            }
            ++i;
            readListLine(reader, line);
            continue;
        }
        if (numberField && !isTelephoneText(line.text)) {
            if (numberWithLabel(line.text, numberEnd, labelStart) && line.start != NoPosition) {
                fields[static_cast<std::size_t>(i)] =
                    fieldText(std::string_view(line.text).substr(0, numberEnd), i, NormaliseNumber);
                // Reads the rest of the line again as a line of its own: with start 200 and
                // labelStart 9, reading resumes at 209, and the label slot receives it on the next
                // pass.
                reader.seek(line.start + static_cast<std::uint32_t>(labelStart));
                readListLine(reader, line);
                ++i;
                continue;
            }
            break;
        }
        // A number where a label is due means the label was left out. The slot stays empty and the
        // same line is tried as the next number, so nothing is read here.
        if (!numberField && isTelephoneText(line.text)) {
            ++i;
            continue;
        }
        fields[static_cast<std::size_t>(i)] =
            fieldText(line.text, i, numberField ? NormaliseNumber : NormaliseLabel);
        readListLine(reader, line);
        ++i;
    }
    // A line read ahead belongs to the next entry.
    if (line.present && line.start != NoPosition)
        reader.seek(line.start);

    text = joinCardFields(fields, '\n') + '\n';
    return isTelephoneText(fields[Number1]) ? 1 : -2;
}

// Expects bare line feeds: a carriage return already present is copied and another one added.
std::string dosTextBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

bool csvWriteCard(std::string_view barText, DosFile& file) {
    return writeAll(file, dosTextBytes(csvLine(barText)));
}

bool textListWriteCard(std::string_view barText, DosFile& file) {
    return writeAll(file, dosTextBytes(textListEntry(barText)));
}

} // namespace vok
