/*
 * Decodes bytes in one of several charsets to code points and writes them out again, either as
 * UTF-8 or folded to plain ASCII. UTF-8 goes through one decoder, nextUtf8, which the validity
 * check, the conversion and the fold all use to step through their text. Single-byte charsets are
 * looked up byte by byte instead. Nothing is kept between calls, so the functions can be used in
 * any order, save that a byte order mark has to go before a line is folded.
 */
#include "platform/text_codec.h"

#include "platform/linux_codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vok {
namespace {

// Returned for a broken sequence and also for a correctly encoded U+FFFD; isValidUtf8 tells the
// two apart by the bytes consumed.
constexpr char32_t Replacement = 0xFFFD;

// 80h..9Fh of Windows-1252; the five unassigned bytes read as U+FFFD.
constexpr std::array<char16_t, 32> Windows1252Low = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// U+00C0..U+017F: the base letters of the Latin-1 and Latin Extended-A letters.
constexpr std::array<const char*, 192> LatinFold = {
    "A", "A", "A",  "A",  "A", "A", "AE", "C",     "E", "E", "E", "E", "I", "I", "I",  "I",
    "D", "N", "O",  "O",  "O", "O", "O",  nullptr, "O", "U", "U", "U", "U", "Y", "TH", "SS",
    "a", "a", "a",  "a",  "a", "a", "AE", "c",     "e", "e", "e", "e", "i", "i", "i",  "i",
    "D", "n", "o",  "o",  "o", "o", "o",  nullptr, "O", "u", "u", "u", "u", "y", "TH", "y",
    "A", "a", "A",  "a",  "A", "a", "C",  "c",     "C", "c", "C", "c", "C", "c", "D",  "d",
    "D", "D", "E",  "e",  "E", "e", "E",  "e",     "E", "e", "E", "e", "G", "g", "G",  "g",
    "G", "g", "G",  "g",  "H", "h", "H",  "H",     "I", "i", "I", "i", "I", "i", "I",  "i",
    "I", "I", "IJ", "IJ", "J", "j", "K",  "k",     "K", "L", "l", "L", "l", "L", "l",  "L",
    "L", "L", "L",  "N",  "n", "N", "n",  "N",     "n", "N", "N", "N", "O", "o", "O",  "o",
    "O", "o", "OE", "OE", "R", "r", "R",  "r",     "R", "r", "S", "s", "S", "s", "S",  "s",
    "S", "s", "T",  "t",  "T", "t", "T",  "T",     "U", "u", "U", "u", "U", "u", "U",  "u",
    "U", "u", "U",  "u",  "W", "w", "Y",  "y",     "Y", "Z", "z", "Z", "z", "Z", "z",  nullptr};

struct Punctuation {
    char32_t code;
    const char* plain;
};
// No code here lies in U+00C0..U+017F, so an entry never overrides one of LatinFold.
constexpr Punctuation PlainForms[] = {
    {0x00A0, " "},  {0x2007, " "},  {0x2009, " "},  {0x202F, " "},   {0x2010, "-"}, {0x2011, "-"},
    {0x2012, "-"},  {0x2013, "-"},  {0x2014, "-"},  {0x2018, "'"},   {0x2019, "'"}, {0x201A, "'"},
    {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x2026, "..."}, {0x00B7, "."}};

// The code point at bytes[at], advancing at; Replacement for a bad sequence.
char32_t nextUtf8(std::string_view bytes, std::size_t& at) {
    // Without the cast a signed char above 7Fh would be negative and the range tests below would
    // fail.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The caller guarantees at < bytes.size(). At least one byte is consumed even when it is bad,
    // so the callers' loops end.
    unsigned char lead = byte(at++);
    if (lead < 0x80)
        return lead;
    // The number of continuation bytes. C0h and C1h could only start overlong forms and give -1,
    // like a stray 80h..BFh; F5h and above land in the second case and are refused by the next
    // test.
    int more = lead >= 0xF0 && lead < 0xF5   ? 3
               : lead >= 0xE0                ? 2
               : lead >= 0xC2 && lead < 0xE0 ? 1
                                             : -1;
    if (more < 0 || lead >= 0xF5)
        return Replacement;
    // Keeps the payload bits of the lead byte. E2 82 AC: more is 2, the mask 0Fh leaves 2, then
    // 82h, then 20ACh.
    char32_t c = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        // The byte that does not fit is not consumed but decoded afresh: C3 41 gives Replacement,
        // then "A".
        if (at >= bytes.size() || (byte(at) & 0xC0) != 0x80)
            return Replacement;
        c = (c << 6) | (byte(at++) & 0x3F);
    }
    // Indexed by more: a value below its entry was encoded longer than needed, as E0 80 80 for 0.
    // Surrogates and values above U+10FFFF are refused too.
    static constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};
    if (c < Least[more] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return Replacement;
    return c;
}

// Latin1 takes the default, since its bytes equal their code points. Utf8 must not come here;
// toUtf8 handles it first.
char32_t fromSingleByte(unsigned char b, Charset from) {
    if (b < 0x80)
        return b;
    switch (from) {
    case Charset::Cp437:
        return vok::cp437ToUnicode(b);
    case Charset::Windows1252:
        return b < 0xA0 ? Windows1252Low[b - 0x80] : b;
    case Charset::Latin9:
        switch (b) {
        case 0xA4:
            return 0x20AC;
        case 0xA6:
            return 0x0160;
        case 0xA8:
            return 0x0161;
        case 0xB4:
            return 0x017D;
        case 0xB8:
            return 0x017E;
        case 0xBC:
            return 0x0152;
        case 0xBD:
            return 0x0153;
        case 0xBE:
            return 0x0178;
        default:
            return b;
        }
    default:
        return b;
    }
}

// Only a is raised to capitals, so b has to be in capitals already, as the names in charsetByName
// are.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

} // namespace

// An unknown name leaves charset as it was, so a default set beforehand survives.
bool charsetByName(std::string_view name, Charset& charset) {
    static constexpr struct {
        const char* name;
        Charset charset;
    } Names[] = {{"UTF-8", Charset::Utf8},
                 {"UTF8", Charset::Utf8},
                 {"US-ASCII", Charset::Utf8},
                 {"ASCII", Charset::Utf8},
                 {"ISO-8859-1", Charset::Latin1},
                 {"LATIN1", Charset::Latin1},
                 {"ISO-8859-15", Charset::Latin9},
                 {"LATIN9", Charset::Latin9},
                 {"WINDOWS-1252", Charset::Windows1252},
                 {"CP1252", Charset::Windows1252},
                 {"IBM437", Charset::Cp437},
                 {"CP437", Charset::Cp437}};
    for (const auto& entry : Names) {
        if (sameName(name, entry.name)) {
            charset = entry.charset;
            return true;
        }
    }
    return false;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t start = at;
        if (nextUtf8(bytes, at) == Replacement && bytes.substr(start, at - start) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

std::string toUtf8(std::string_view bytes, Charset from) {
    std::string out;
    // A first guess only: byte 80h of Windows-1252 grows to three bytes.
    out.reserve(bytes.size());
    if (from == Charset::Utf8) {
        for (std::size_t at = 0; at < bytes.size();)
            appendUtf8(out, nextUtf8(bytes, at));
        return out;
    }
    for (char b : bytes)
        appendUtf8(out, fromSingleByte(static_cast<unsigned char>(b), from));
    return out;
}

// lost is set but never cleared, so one flag can gather the result of several calls; the caller
// starts it at false.
std::string foldForCard(std::string_view utf8, bool& lost) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t c = nextUtf8(utf8, at);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const char* plain = nullptr;
        // U+00E9 gives index 41, "e". The null entries, such as U+00D7, stay null and end as "?".
        if (c >= 0xC0 && c < 0x180)
            plain = LatinFold[c - 0xC0];
        for (const Punctuation& p : PlainForms)
            if (p.code == c)
                plain = p.plain;
        if (plain == nullptr) {
            lost = true;
            plain = "?";
        }
        out += plain;
    }
    return out;
}

void foldUtf8Line(std::string& line) {
    bool high = std::any_of(line.begin(), line.end(), [](char c) { return (c & 0x80) != 0; });
    // One bad sequence keeps the whole line as it is; folding never applies to just a part of it.
    if (!high || !isValidUtf8(line))
        return;
    bool lost = false;
    line = foldForCard(line, lost);
}

// Has to run before foldUtf8Line, which would turn the mark into "?". Only a mark at the very
// start is removed.
void dropByteOrderMark(std::string& firstLine) {
    if (firstLine.rfind("\xEF\xBB\xBF", 0) == 0)
        firstLine.erase(0, 3);
}

} // namespace vok
