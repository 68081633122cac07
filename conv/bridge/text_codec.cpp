/*
 * Decodes text in several byte encodings to UTF-8 and reduces UTF-8 to plain ASCII. Both jobs pass
 * through a single code point: nextUtf8 or fromSingleByte turns input bytes into one, then
 * appendUtf8 writes it out or foldForCard looks it up in the fold tables. Malformed input does not
 * stop a conversion, since it becomes Replacement and reading goes on; isValidUtf8 is the function
 * that reports it. The tables are constant and no state is kept between calls.
 */
#include "conv/bridge/text_codec.h"

#include <array>
#include <cstdint>

namespace vokconv {
namespace {

// Doubles as the error value of nextUtf8, although U+FFFD can also stand in valid text;
// isValidUtf8 tells the two apart by their bytes.
constexpr char32_t Replacement = 0xFFFD;

constexpr std::array<char16_t, 128> Cp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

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
// The whole list is scanned, so its order does not matter while each code appears once. A form may
// be longer than one character.
constexpr Punctuation PlainForms[] = {
    {0x00A0, " "},  {0x2007, " "},  {0x2009, " "},  {0x202F, " "},   {0x2010, "-"}, {0x2011, "-"},
    {0x2012, "-"},  {0x2013, "-"},  {0x2014, "-"},  {0x2018, "'"},   {0x2019, "'"}, {0x201A, "'"},
    {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x2026, "..."}, {0x00B7, "."}};

// Does no checking: a surrogate would be written as it stands, so callers pass what nextUtf8 or
// fromSingleByte produced. U+20AC takes the three-byte branch: 20ACh >> 12 is 2, giving E2, then
// 82 and AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point at bytes[at], advancing at; Replacement for a bad sequence.
char32_t nextUtf8(std::string_view bytes, std::size_t& at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(at++);
    if (lead < 0x80)
        return lead;
    // Bytes 80h to C1h cannot start a sequence: they are continuation bytes or would begin an
    // overlong form. F5h and above get 2 here, which is why the next test names them again.
    int more = lead >= 0xF0 && lead < 0xF5   ? 3
               : lead >= 0xE0                ? 2
               : lead >= 0xC2 && lead < 0xE0 ? 1
                                             : -1;
    if (more < 0 || lead >= 0xF5)
        return Replacement;
    // The mask keeps the payload bits of the lead byte: 1Fh, 0Fh or 07h for one, two or three
    // further bytes. E2 82 AC gives 2, then 82h, then 20ACh.
    char32_t c = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        // The byte that breaks the sequence is not consumed, so the next call starts with it and a
        // valid character after a truncated one survives.
        if (at >= bytes.size() || (byte(at) & 0xC0) != 0x80)
            return Replacement;
        c = (c << 6) | (byte(at++) & 0x3F);
    }
    static constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};
    // Least rejects overlong forms, such as E0 80 80 for zero; surrogates and values past 10FFFFh
    // are no characters either. Here the whole sequence has been consumed.
    if (c < Least[more] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return Replacement;
    return c;
}

char32_t fromSingleByte(unsigned char b, Charset from) {
    if (b < 0x80)
        return b;
    switch (from) {
    case Charset::Cp437:
        return Cp437High[b - 0x80];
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

// Only a is raised to upper case, so b must already be; a Names entry with lower-case letters
// would never match. The locale plays no part.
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

// Leaves charset untouched when the name is unknown, so a caller can preset a default. The ASCII
// names map to UTF-8, of which ASCII is a subset.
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
        // A genuine U+FFFD in the input is the three bytes EF BF BD and passes; any other sequence
        // that returns Replacement is malformed.
        if (nextUtf8(bytes, at) == Replacement && bytes.substr(start, at - start) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

std::string toUtf8(std::string_view bytes, Charset from) {
    std::string out;
    out.reserve(bytes.size());
    if (from == Charset::Utf8) {
        // UTF-8 input is re-encoded rather than copied, so bad sequences come out as U+FFFD and
        // the result is valid UTF-8.
        for (std::size_t at = 0; at < bytes.size();)
            appendUtf8(out, nextUtf8(bytes, at));
        return out;
    }
    for (char b : bytes)
        appendUtf8(out, fromSingleByte(static_cast<unsigned char>(b), from));
    return out;
}

// Sets lost to true but never to false, so the caller must clear it first and may gather the
// outcome of several calls.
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
        // A null entry, such as index 23 for U+00D7, leaves plain unset, and the character counts
        // as lost unless PlainForms has it.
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

} // namespace vokconv
