/*
 * Translates between vCard text and the fixed fields of a card, in both directions. Reading has
 * two stages: readVcards joins folded lines, splits each into name, parameters and value, and
 * gathers the properties per card; cardFromVcard then picks name, address and numbers, shrinks
 * them to the field widths and lists in leftOut what did not fit. Property values stay escaped
 * between the stages, so whoever reads one must unescape it. vcardFromCard goes the other way and
 * uses labelFromTypes to see which labels would survive being read back. Nothing is kept between
 * calls.
 */
#include "conv/bridge/vcard.h"

#include "platform/text_codec.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

namespace vokconv {

using vok::Charset;
using vok::charsetByName;
using vok::foldForCard;
using vok::isValidUtf8;
using vok::toUtf8;
namespace {

// Field widths in characters, applied by FieldFitter::fit. In the field array 0 is the name, 1 to
// 4 are the address lines, and from 5 on number and label alternate, so the third pair is 9 and
// 10.
constexpr std::size_t LineCells = 24;
constexpr std::size_t NumberCells = 32;
constexpr std::size_t LabelCells = 10;
constexpr std::size_t AddressLines = 4; // Line2..Line5
constexpr std::size_t CardNumbers = 3;
constexpr std::size_t FoldOctets = 75;

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool sameWord(std::string_view a, std::string_view b) {
    return upper(a) == upper(b);
}

// ---- reading -------------------------------------------------------------

std::vector<std::string_view> physicalLines(std::string_view bytes) {
    // CR LF, a lone CR and a lone LF each end a line. Empty lines are kept, so that index plus one
    // is the line number logicalLines stores. The views point into bytes and must not outlive it.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        lines.push_back(bytes.substr(start, i - start));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.push_back(bytes.substr(start));
    return lines;
}

// The part before the value's ":" (outside quoted parameter values).
std::size_t valueColon(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return std::string_view::npos;
}

// Looks only in front of the colon, so a value that mentions the words does not count. The
// substring search finds both the bare 2.1 word and ENCODING=QUOTED-PRINTABLE.
bool quotedPrintable(std::string_view line) {
    std::size_t colon = valueColon(line);
    return colon != std::string_view::npos &&
           upper(line.substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
}

struct LogicalLine {
    std::string text;
    std::size_t number;
};

// Folded lines joined; a quoted-printable value ending in "=" goes on in
// the next line (the soft line break of 2.1).
std::vector<LogicalLine> logicalLines(std::string_view bytes) {
    std::vector<LogicalLine> lines;
    std::vector<std::string_view> physical = physicalLines(bytes);
    for (std::size_t i = 0; i < physical.size(); ++i) {
        std::string_view line = physical[i];
        bool continued = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        // A fold drops exactly one blank; further ones belong to the text. With no line before it,
        // an indented line is taken as a line of its own.
        if (continued && !lines.empty()) {
            lines.back().text.append(line.substr(1));
            continue;
        }
        if (line.empty())
            continue;
        lines.push_back({std::string(line), i + 1});
        // quotedPrintable is tested first: it is true only when the text holds a colon, so back()
        // has a character to look at. Each round removes the "=" and takes the next line whole,
        // leading blanks included. On the last line of the input the "=" stays.
        while (quotedPrintable(lines.back().text) && lines.back().text.back() == '=' &&
               i + 1 < physical.size()) {
            lines.back().text.pop_back();
            lines.back().text.append(physical[++i]);
        }
    }
    return lines;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Works on bytes, so the result is still in the sender's charset: "=C3=A9" becomes the two bytes
// C3 and A9 (12 * 16 + 3 = 195 for the first). An "=" without two hex digits after it is kept as
// text.
std::string decodeQuotedPrintable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int high = i + 2 < text.size() + 0 ? hexValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (text[i] == '=' && i + 2 < text.size() && high >= 0 && low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string_view> splitOutsideQuotes(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    // Runs one step past the end so the last part is stored too. The result therefore has at least
    // one part, which lets parseProperty take head[0] without a test.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"')
            quoted = !quoted;
        if (i == text.size() || (text[i] == separator && !quoted)) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::string unquote(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// The first match wins. name must be upper case, as parseProperty stores the keys that way. The
// pointer goes into p.params and is good only until that changes.
const std::string* param(const VcardProperty& p, std::string_view name) {
    for (const auto& [key, value] : p.params)
        if (key == name)
            return &value;
    return nullptr;
}

bool hasType(const VcardProperty& p, std::string_view type) {
    for (const auto& [key, value] : p.params) {
        if (key != "TYPE")
            continue;
        for (std::string_view one : splitOutsideQuotes(value, ','))
            if (sameWord(unquote(one), type))
                return true;
    }
    return false;
}

// The property of one logical line; false when the line has no ":".
bool parseProperty(const std::string& line, const std::string& version, VcardProperty& p,
                   std::string& problem) {
    std::size_t colon = valueColon(line);
    if (colon == std::string::npos) {
        problem = "no \":\" in the line";
        return false;
    }
    std::vector<std::string_view> head =
        splitOutsideQuotes(std::string_view(line).substr(0, colon), ';');
    std::string_view name = head[0];
    std::size_t dot = name.find('.');
    if (dot != std::string_view::npos) {
        p.group = std::string(name.substr(0, dot));
        name = name.substr(dot + 1);
    }
    p.name = upper(name);
    for (std::size_t i = 1; i < head.size(); ++i) {
        std::size_t eq = head[i].find('=');
        // vCard 2.1 allows a parameter without a name. The encoding words are picked out and the
        // rest taken as types, so ";CELL" becomes TYPE=CELL.
        if (eq == std::string_view::npos) {
            std::string word = upper(head[i]);
            bool encoding = word == "QUOTED-PRINTABLE" || word == "BASE64" || word == "8BIT";
            p.params.emplace_back(encoding ? "ENCODING" : "TYPE", word);
        } else {
            p.params.emplace_back(upper(head[i].substr(0, eq)), unquote(head[i].substr(eq + 1)));
        }
    }
    std::string raw = line.substr(colon + 1);
    // The transfer encoding comes off before the charset is applied, because =XX stands for a raw
    // byte and not for a character.
    const std::string* encoding = param(p, "ENCODING");
    if (encoding != nullptr && sameWord(*encoding, "QUOTED-PRINTABLE"))
        raw = decodeQuotedPrintable(raw);
    else if (encoding != nullptr && (sameWord(*encoding, "B") || sameWord(*encoding, "BASE64")))
        p.binary = true;
    // Binary content is only flagged and its value dropped, so it never goes through the charset
    // conversion. A "data:" value counts as binary unless the card has already declared version
    // 2.1.
    if (p.binary || (version != "2.1" && raw.rfind("data:", 0) == 0)) {
        p.binary = true;
        p.value.clear();
        return true;
    }
    Charset charset = Charset::Utf8;
    const std::string* named = param(p, "CHARSET");
    // An unknown charset does not fail the property: problem can be filled although the result is
    // true.
    if (named != nullptr && !charsetByName(*named, charset))
        problem = "charset " + *named + " unknown, read as UTF-8";
    // Text that fails the UTF-8 check is read as Windows-1252, whether UTF-8 was named or merely
    // assumed.
    if (charset == Charset::Utf8 && !isValidUtf8(raw))
        charset = Charset::Windows1252;
    p.value = toUtf8(raw, charset);
    return true;
}

// ---- mapping -------------------------------------------------------------

// Card label words and the vCard TEL types they stand for.
struct LabelType {
    const char* word;
    const char* type;
};
// The order matters: the first ReadBackTypes entries are the labels made from types, and the rest
// are synonyms used only for writing. A new synonym goes at the end; a new read-back word goes
// before OFFICE and raises the count.
constexpr LabelType LabelTypes[] = {{"HOME", "home"},   {"WORK", "work"},   {"MOBILE", "cell"},
                                    {"FAX", "fax"},     {"PAGER", "pager"}, {"CAR", "car"},
                                    {"OFFICE", "work"}, {"CELL", "cell"},   {"BUSINESS", "work"}};
// The types read back as label words, in this order.
constexpr std::size_t ReadBackTypes = 6;

// Words follow the table and not the property, so TYPE=cell,home gives "HOME MOBILE". Types
// without a read-back word add nothing, and the result may be empty.
std::string labelFromTypes(const VcardProperty& tel) {
    std::string label;
    for (std::size_t i = 0; i < ReadBackTypes; ++i) {
        if (!hasType(tel, LabelTypes[i].type))
            continue;
        label += (label.empty() ? "" : " ") + std::string(LabelTypes[i].word);
    }
    return label;
}

std::string unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            out += next == 'n' || next == 'N' ? '\n' : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::string trimmed(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return std::string();
    std::size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(start, end - start + 1));
}

// Fits one text into a card field; notes what the field cannot hold.
class FieldFitter {
  public:
    explicit FieldFitter(std::vector<std::string>& leftOut) : leftOut_(leftOut) {}

    // Folding comes first, number clean-up next and normalising last; the length is measured after
    // them, since they can change it. The notes quote the text as it was before folding, so the
    // user recognises it.
    std::string fit(const std::string& what, const std::string& utf8, int mode, std::size_t cells) {
        bool lost = false;
        std::string folded = foldForCard(utf8, lost);
        if (mode == vok::NormaliseNumber)
            folded = plainNumber(folded, what, utf8);
        std::string text = vok::normaliseText(folded, mode);
        if (lost)
            leftOut_.push_back(what + " \"" + utf8 + "\": characters a card cannot hold became #");
        if (text.size() > cells) {
            leftOut_.push_back(what + " \"" + utf8 + "\": cut to " + std::to_string(cells) +
                               " characters");
            text.resize(cells);
            // A cut can fall just behind a word: "MY OFFICE 2" in 10 cells leaves "MY OFFICE " and
            // the last blank goes.
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
        }
        return text;
    }

  private:
    // Separators of written numbers become spaces (a "-" would become a
    // dialling pause); a "+" has no dialling character on a card.
    std::string plainNumber(const std::string& folded, const std::string& what,
                            const std::string& utf8) {
        // Runs of separators shrink to one space and leading ones vanish: "(030) 12-34" becomes
        // "030 12 34". A "+" is only reported here and stays in the text.
        std::string out;
        for (char c : folded) {
            if (c == '-' || c == '(' || c == ')' || c == '/')
                c = ' ';
            if (c == ' ' && (out.empty() || out.back() == ' '))
                continue;
            out += c;
        }
        if (folded.find('+') != std::string::npos)
            leftOut_.push_back(what + " \"" + utf8 + "\": \"+\" is not a dialling character here");
        return out;
    }

    std::vector<std::string>& leftOut_;
};

// The address lines of an ADR: the post box, extended and street lines,
// then locality, region and code on one line, then the country.
std::vector<std::string> addressLines(const std::string& value) {
    std::vector<std::string> parts = vcardComponents(value);
    // Missing components read as empty and extra ones are dropped. ";;Hauptstr.
    // 5;Bonn;;53111;Germany" gives "Hauptstr. 5", "Bonn 53111" and "Germany".
    parts.resize(7);
    std::vector<std::string> lines;
    auto add = [&](const std::string& text) {
        std::size_t start = 0;
        for (std::size_t nl = text.find('\n');; nl = text.find('\n', start)) {
            lines.push_back(trimmed(text.substr(start, nl == std::string::npos ? nl : nl - start)));
            if (nl == std::string::npos)
                break;
            start = nl + 1;
        }
    };
    for (int i : {0, 1, 2})
        if (!parts[i].empty())
            add(parts[i]);
    std::string town;
    for (int i : {3, 4, 5})
        if (!trimmed(parts[i]).empty())
            town += (town.empty() ? "" : " ") + trimmed(parts[i]);
    if (!town.empty())
        lines.push_back(town);
    if (!trimmed(parts[6]).empty())
        lines.push_back(trimmed(parts[6]));
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Properties the mapping reads, or that carry nothing for a user.
bool isMappedOrHousekeeping(const std::string& name) {
    // A name missing here is listed as left out by cardFromVcard, so a newly mapped property must
    // be added as well.
    static const char* const Names[] = {"BEGIN", "END",  "VERSION",   "FN",     "N",
                                        "ADR",   "TEL",  "ORG",       "PRODID", "REV",
                                        "UID",   "KIND", "X-ABLABEL", "LABEL"};
    return std::any_of(std::begin(Names), std::end(Names),
                       [&](const char* n) { return name == n; });
}

std::string ablabel(const Vcard& card, const VcardProperty& tel) {
    if (tel.group.empty())
        return std::string();
    for (const VcardProperty& p : card.properties) {
        if (p.name == "X-ABLABEL" && sameWord(p.group, tel.group)) {
            // The Apple wrapper takes four characters on each side, so "_$!<Mobile>!$_" with its
            // 14 keeps 6 from position 4.
            std::string label = unescaped(p.value);
            // The Apple form of the standard labels: _$!<Mobile>!$_
            if (label.rfind("_$!<", 0) == 0 && label.size() > 8)
                label = label.substr(4, label.size() - 8);
            return label;
        }
    }
    return std::string();
}

// Takes FN, else N as "family, given", else the first part of ORG. usedOrg tells cardFromVcard to
// leave ORG out of the address lines, where it would appear a second time.
std::string cardName(const Vcard& card, bool& usedOrg) {
    std::string fn, family, given, org;
    for (const VcardProperty& p : card.properties) {
        if (p.name == "FN" && fn.empty())
            fn = trimmed(unescaped(p.value));
        if (p.name == "N" && family.empty() && given.empty()) {
            std::vector<std::string> n = vcardComponents(p.value);
            n.resize(2);
            family = trimmed(n[0]);
            given = trimmed(n[1]);
        }
        if (p.name == "ORG" && org.empty())
            org = trimmed(vcardComponents(p.value)[0]);
    }
    usedOrg = false;
    if (!fn.empty())
        return fn;
    if (!family.empty() && !given.empty())
        return family + ", " + given;
    if (!family.empty() || !given.empty())
        return family + given;
    usedOrg = true;
    return org;
}

// The inverse of unescaped. Separators between components must be added by the caller outside this
// function, or they would be escaped into text.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '\\' || c == ';' || c == ',')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
}

// A content line folded at 75 octets, never inside a UTF-8 sequence.
void appendLine(std::string& out, const std::string& line) {
    std::size_t taken = 0;
    std::size_t room = FoldOctets;
    while (line.size() - taken > room) {
        std::size_t cut = taken + room;
        while (cut > taken && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line, taken, cut - taken);
        out += "\r\n ";
        taken = cut;
        // The blank that opens a continuation line counts towards the 75, which leaves 74: a line
        // of 160 octets is split into 75, 74 and 11.
        room = FoldOctets - 1;
    }
    out.append(line, taken, std::string::npos);
    out += "\r\n";
}

// Card fields are read as code page 437. They must be converted before appendLine, whose folding
// looks for UTF-8 continuation bytes.
std::string cardText(const std::string& cp437) {
    return toUtf8(cp437, Charset::Cp437);
}

} // namespace

// Splits and unescapes in one pass, because after unescaping a "\;" could no longer be told from a
// separator: "a\;b;c" gives "a;b" and "c". Values must therefore come in still escaped. An empty
// value gives one empty part.
std::vector<std::string> vcardComponents(std::string_view value) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            parts.back() += next == 'n' || next == 'N' ? '\n' : next;
        } else if (value[i] == ';') {
            parts.emplace_back();
        } else {
            parts.back() += value[i];
        }
    }
    return parts;
}

VcardFile readVcards(std::string_view bytes) {
    // A byte order mark would otherwise become part of the first property name, and BEGIN would
    // not be recognised.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    VcardFile file;
    bool open = false;
    for (const LogicalLine& line : logicalLines(bytes)) {
        VcardProperty p;
        std::string problem;
        // The version is known only after its own line; properties ahead of it are parsed with an
        // empty one.
        std::string version = open ? file.cards.back().version : std::string();
        bool read = parseProperty(line.text, version, p, problem);
        if (!problem.empty())
            file.problems.push_back("line " + std::to_string(line.number) + ": " + problem);
        if (!read)
            continue;
        if (p.name == "BEGIN" && sameWord(p.value, "VCARD")) {
            if (open)
                file.problems.push_back("line " + std::to_string(line.number) +
                                        ": a vCard begins inside another");
            // After a nested BEGIN the outer card keeps what was read so far and is not resumed:
            // once the inner END has come, its remaining lines count as outside.
            file.cards.emplace_back();
            open = true;
            continue;
        }
        if (!open) {
            file.problems.push_back("line " + std::to_string(line.number) +
                                    ": outside any vCard, not read");
            continue;
        }
        if (p.name == "END" && sameWord(p.value, "VCARD")) {
            open = false;
            continue;
        }
        if (p.name == "VERSION")
            file.cards.back().version = trimmed(p.value);
        file.cards.back().properties.push_back(std::move(p));
    }
    if (open)
        file.problems.push_back("the last vCard has no END:VCARD; read as far as it goes");
    return file;
}

CardFromVcard cardFromVcard(const Vcard& card) {
    CardFromVcard result;
    FieldFitter fitter(result.leftOut);
    vok::CardFields& f = result.fields;
    bool usedOrg = false;
    // The name goes first because cardName sets usedOrg, which the ORG pass below reads.
    f[0] = fitter.fit("name", cardName(card, usedOrg), vok::NormaliseLine, LineCells);

    std::vector<std::string> lines;
    bool haveAdr = false;
    for (const VcardProperty& p : card.properties) {
        if (p.name == "ORG" && !usedOrg) {
            std::vector<std::string> org = vcardComponents(p.value);
            std::string text;
            for (const std::string& part : org)
                if (!trimmed(part).empty())
                    text += (text.empty() ? "" : " ") + trimmed(part);
            if (!text.empty())
                lines.push_back(text);
        }
    }
    for (const VcardProperty& p : card.properties) {
        if (p.name != "ADR")
            continue;
        if (haveAdr) {
            result.leftOut.push_back("address \"" + unescaped(p.value) +
                                     "\": only one address fits");
            continue;
        }
        haveAdr = true;
        for (std::string& l : addressLines(p.value))
            lines.push_back(std::move(l));
    }
    // LABEL is a substitute for ADR, so it waits until the whole card has been searched for one.
    // The ";;" puts its text into the street component, where line breaks are split.
    for (const VcardProperty& p : card.properties) {
        if (p.name == "LABEL" && !haveAdr) {
            haveAdr = true;
            for (std::string& l : addressLines(";;" + p.value))
                lines.push_back(std::move(l));
        }
    }
    // ORG lines count too: an organisation and a four-line address make five, and the last is
    // reported.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i < AddressLines)
            f[1 + i] = fitter.fit("address line", lines[i], vok::NormaliseLine, LineCells);
        else
            result.leftOut.push_back("address line \"" + lines[i] + "\": a card has 4");
    }

    std::size_t numbers = 0;
    for (const VcardProperty& p : card.properties) {
        if (p.name != "TEL")
            continue;
        std::string number = trimmed(unescaped(p.value));
        if (number.rfind("tel:", 0) == 0)
            number = number.substr(4);
        if (number.empty())
            continue;
        std::string label = ablabel(card, p);
        if (label.empty())
            label = labelFromTypes(p);
        if (numbers == CardNumbers) {
            result.leftOut.push_back("telephone " + number + " " + label + ": a card has 3");
            continue;
        }
        std::string dial = fitter.fit("telephone", number, vok::NormaliseNumber, NumberCells);
        // A number that comes to nothing uses up no slot, since numbers grows only after a store.
        if (dial.empty() || dial == ".") {
            result.leftOut.push_back("telephone \"" + number + "\": no digits to dial");
            continue;
        }
        f[5 + 2 * numbers] = dial;
        f[6 + 2 * numbers] = fitter.fit("label", label, vok::NormaliseLabel, LabelCells);
        ++numbers;
    }
    // vcardFromCard skips a number that is just ".".
    if (f[5].empty())
        f[5] = ".";

    for (const VcardProperty& p : card.properties) {
        if (isMappedOrHousekeeping(p.name))
            continue;
        if (p.binary)
            result.leftOut.push_back(p.name + " (binary data)");
        else if (!trimmed(p.value).empty())
            result.leftOut.push_back(p.name + " \"" + unescaped(p.value) + "\"");
    }
    return result;
}

std::string vcardFromCard(const vok::CardFields& fields) {
    std::string out;
    appendLine(out, "BEGIN:VCARD");
    appendLine(out, "VERSION:3.0");
    std::string name = cardText(fields[0]);
    std::string line = "FN:";
    appendEscaped(line, name);
    appendLine(out, line);
    // The same card gives the same UID, so a repeated export updates a
    // contact instead of adding a copy.
    std::uint64_t hash = 1469598103934665603ull;
    // The "|" after each field keeps "AB", "C" apart from "A", "BC". The hash runs over the
    // unconverted field bytes and wraps at 64 bits; changing the calculation would give existing
    // cards new UIDs.
    for (const std::string& field : fields)
        for (unsigned char c : field + '|')
            hash = (hash ^ c) * 1099511628211ull;
    char uid[32];
    std::snprintf(uid, sizeof uid, "UID:vokpc-%016llx", static_cast<unsigned long long>(hash));
    appendLine(out, uid);
    // Undoes the "family, given" form of cardName: "MEIER, ANNA" becomes N:MEIER;ANNA;;;. Without
    // a comma, substr takes the whole name as family name and the second component stays empty.
    std::size_t comma = name.find(',');
    line = "N:";
    appendEscaped(line, trimmed(name.substr(0, comma)));
    line += ';';
    if (comma != std::string::npos)
        appendEscaped(line, trimmed(name.substr(comma + 1)));
    appendLine(out, line + ";;;");

    std::size_t last = AddressLines;
    while (last > 0 && fields[last].empty())
        --last;
    if (last > 0) {
        // Two separators before and four after put all lines into the third of seven components,
        // the street, which addressLines splits again at the line breaks.
        line = "ADR;TYPE=home:;;";
        for (std::size_t i = 1; i <= last; ++i) {
            // Appended directly, since appendEscaped would double the backslash.
            if (i > 1)
                line += "\\n";
            appendEscaped(line, cardText(fields[i]));
        }
        appendLine(out, line + ";;;;");
    }

    int item = 0;
    for (std::size_t n = 0; n < CardNumbers; ++n) {
        const std::string& number = fields[5 + 2 * n];
        const std::string& label = fields[6 + 2 * n];
        if (number.empty() || number == ".")
            continue;
        std::string types;
        std::string words = upper(label);
        std::size_t start = 0;
        bool allKnown = true;
        while (start < words.size()) {
            std::size_t end = words.find(' ', start);
            std::string word = words.substr(start, end == std::string::npos ? end : end - start);
            start = end == std::string::npos ? words.size() : end + 1;
            if (word.empty())
                continue;
            const LabelType* known = nullptr;
            for (const LabelType& lt : LabelTypes)
                if (word == lt.word)
                    known = &lt;
            if (known == nullptr) {
                // Words can share a type: "OFFICE WORK" gives "work" once. No type in the table is
                // contained in another, so a plain find is enough.
                allKnown = false;
            } else if (types.find(known->type) == std::string::npos) {
                types += (types.empty() ? "" : ",") + std::string(known->type);
            }
        }
        // With an empty label this gives a voice number and no label line, because labelFromTypes
        // has no word for voice.
        if (types.empty())
            types = "voice";
        VcardProperty probe;
        probe.params.emplace_back("TYPE", types);
        // A label that would not read back the same gets its own X-ABLABEL line: "OFFICE" becomes
        // work, which returns as "WORK". So does "WORK HOME", which returns as "HOME WORK".
        bool needLabel = !allKnown || labelFromTypes(probe) != label;
        std::string group = needLabel ? "item" + std::to_string(++item) + "." : "";
        line = group + "TEL;TYPE=" + types + ":";
        appendEscaped(line, cardText(number));
        appendLine(out, line);
        if (needLabel) {
            line = group + "X-ABLABEL:";
            appendEscaped(line, cardText(label));
            appendLine(out, line);
        }
    }
    appendLine(out, "END:VCARD");
    return out;
}

} // namespace vokconv
