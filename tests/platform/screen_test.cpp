// Code page 437 glyphs, the case map, console text and attribute colours.
#include "core/message_catalog.h"
#include "platform/linux_codepage.h"
#include "platform/linux_platform.h"
#include "platform/linux_terminal.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <set>

namespace vok {
namespace {

// Curses colour numbers.
constexpr int Black = 0, Red = 1, Yellow = 3, Blue = 4, Cyan = 6, White = 7;
// Added to one of the colours above for its bright form on sixteen colours: Yellow + Bright is 3 +
// 8 = 11.
constexpr int Bright = 8;

// Bytes below 20h are glyphs here and not control codes. The two ends of the table are blanks: 00h
// shows as a space and FFh as a no-break space.
TEST(CodePage, GlyphsOfTheScreenBytes) {
    // clang-format off
    constexpr struct { std::uint8_t byte; char32_t glyph; } kGlyphs[] = {
        {0x00, U' '}, {0x01, U'☺'}, {0x02, U'☻'}, {0x03, U'♥'}, {0x0F, U'☼'},
        {0x10, U'►'}, {0x18, U'↑'}, {0x1A, U'→'}, {0x1F, U'▼'}, {'A', U'A'},
        {'~', U'~'},  {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x81, U'ü'}, {0x9A, U'Ü'},
        {0xB3, U'│'}, {0xBA, U'║'}, {0xBB, U'╗'}, {0xC4, U'─'}, {0xC7, U'╟'},
        {0xC8, U'╚'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xB6, U'╢'}, {0xBC, U'╝'},
        {0xDB, U'█'}, {0xE1, U'ß'}, {0xE3, U'π'}, {0xF8, U'°'}, {0xFE, U'■'},
        {0xFF, U'\u00A0'},
    };
    // clang-format on
    for (const auto& g : kGlyphs)
        EXPECT_EQ(cp437ToUnicode(g.byte), g.glyph) << std::hex << int(g.byte);
}

// Two glyphs that were the same could not be told apart when typed text is turned back into bytes.
// The loop starts at 1 because 00h shows the same space as 20h.
TEST(CodePage, EveryByteHasItsOwnGlyphAndTypedOnesComeBack) {
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b)
        EXPECT_TRUE(seen.insert(cp437ToUnicode(static_cast<std::uint8_t>(b))).second)
            << "duplicate glyph at " << std::hex << b;
    // The way back is checked for the upper half only, where a byte and its Unicode value differ
    // in meaning from ASCII.
    for (int b = 0x80; b < 256; ++b)
        EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(b))), b);
    // The result is an int so that -1, for a character the code page lacks, stays distinct from
    // all 256 bytes.
    EXPECT_EQ(unicodeToCp437(U'€'), -1);
}

// Three kinds of result appear in the table: a capital from the code page (81h to 9Ah), a plain
// letter where the accented capital is missing (85h to 'A'), and bytes that stay, such as
// capitals, the sharp s at E1h and the box corner at C9h.
TEST(CodePage, CountryCaseMapFrom80h) {
    // clang-format off
    constexpr struct { std::uint8_t lower, upper; } kCases[] = {
        {0x81, 0x9A}, {0x84, 0x8E}, {0x94, 0x99}, {0x82, 0x90}, {0x87, 0x80},
        {0x86, 0x8F}, {0x91, 0x92}, {0xA4, 0xA5}, {0x85, 'A'},  {0x8A, 'E'},
        {0x9A, 0x9A}, {0x8E, 0x8E}, {0xE1, 0xE1}, {0xC9, 0xC9}, {0xFF, 0xFF},
    };
    // clang-format on
    LinuxPlatform p;
    // The free function and the platform's method must agree, so each row is put to both.
    for (const auto& c : kCases) {
        EXPECT_EQ(cp437UpcaseHigh(c.lower), c.upper) << std::hex << int(c.lower);
        EXPECT_EQ(p.upcaseHigh(c.lower), c.upper);
    }
}

TEST(CodePage, CaseMapGivesEveryCountrysLettersTheirCapital) {
    // Every accented small letter of code page 437, whichever country's it
    // is, becomes its own capital where the code page has one and the plain
    // capital where it has none; letters without a capital (sharp s) and
    // everything else (Greek and currency signs included) stay.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // Counted so that the test cannot pass by treating each byte as something other than a small
    // letter.
    int small = 0;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const auto glyph = static_cast<wint_t>(cp437ToUnicode(byte));
        const std::uint8_t upper = cp437UpcaseHigh(byte);
        const auto upperGlyph = static_cast<wint_t>(cp437ToUnicode(upper));
        // The Unicode range C0h to FFh holds the accented Latin letters, apart from the
        // multiplication sign at D7h and the division sign at F7h. Greek letters, box lines and
        // currency signs fall outside it.
        const bool latinLetter = glyph >= 0xC0 && glyph <= 0xFF && glyph != 0xD7 && glyph != 0xF7;
        // A letter that towupper leaves alone is either a capital already or has no single
        // capital, like the sharp s. The answer depends on LC_CTYPE, which is why the locale is
        // set and asserted first.
        if (!latinLetter || std::towupper(glyph) == glyph) {
            EXPECT_EQ(upper, byte) << std::hex << b << " is no small letter and stays";
            continue;
        }
        ++small;
        // For 81h the glyph is U+00FC, its capital U+00DC is in the code page, and `own` is 9Ah.
        // For 85h the glyph is U+00E0, its capital U+00C0 is not there, `own` is -1, and a letter
        // from A to Z is expected instead.
        const int own = unicodeToCp437(static_cast<char32_t>(std::towupper(glyph)));
        if (own >= 0)
            EXPECT_EQ(upper, own) << std::hex << b << " has its capital in the code page";
        else
            EXPECT_TRUE(upper >= 'A' && upper <= 'Z' && std::towlower(upperGlyph) != upperGlyph)
                << std::hex << b << " becomes a plain capital";
    }
    // Code page 437 has exactly 25 of them: twenty from 81h to 98h and five from A0h to A4h, so
    // losing one fails here.
    EXPECT_GE(small, 25); // the accented letters of GR, FR, SP, IT, NL
}

TEST(ConsoleText, CodePageBytesBecomeUtf8AndLineEndsStay) {
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
    // the "e" would join \xE1. Carriage return and line feed must come through as themselves and
    // not as the glyphs their bytes have on the screen.
    EXPECT_EQ(consoleText("Gr\x81\xE1"
                          "e\r\n"),
              "Grüße\r\n");
    EXPECT_EQ(consoleText("\xC9\xCD\xBB"), "╔═╗");
    EXPECT_EQ(consoleText("plain"), "plain");
}

// An attribute byte holds the foreground in bits 0 to 2, bright in bit 3, the background in bits 4
// to 6 and blink in bit 7. Its colour order differs from that of curses: 1Eh has foreground 6,
// which is Yellow (3) in curses, and background 1, which is Blue (4). With 16 colours the bright
// bit adds 8 to the foreground, giving 11; with 8 colours the foreground stays 3 and bold stands
// in for it.
struct StyleCase {
    std::uint8_t attribute;
    int colours;
    int foreground, background;
    bool bold, blink;
};

TEST(AttributeStyle, ColoursOnSixteenAndEightColourTerminals) {
    // clang-format off
    constexpr StyleCase kCases[] = {
        // attr  colours fg               bg      bold   blink
        {0x1F,   16,     White + Bright,  Blue,   false, false},
        {0x1F,   8,      White,           Blue,   true,  false},
        {0x1B,   16,     Cyan + Bright,   Blue,   false, false},
        {0x1C,   16,     Red + Bright,    Blue,   false, false},
        {0x1E,   16,     Yellow + Bright, Blue,   false, false},
        {0x1E,   8,      Yellow,          Blue,   true,  false},
        {0x17,   16,     White,           Blue,   false, false},
        {0x4E,   16,     Yellow + Bright, Red,    false, false},
        {0xF1,   16,     Blue,            White,  false, true },
        {0x07,   8,      White,           Black,  false, false},
        {0x70,   16,     Black,           White,  false, false},
    };
    // clang-format on
    for (const StyleCase& c : kCases) {
        // The second argument selects monochrome. For F1h the top bit has to give blink, with the
        // background staying plain White.
        CellStyle s = styleForAttribute(c.attribute, false, c.colours);
        SCOPED_TRACE(testing::Message()
                     << std::hex << int(c.attribute) << " on " << std::dec << c.colours);
        EXPECT_EQ(s.foreground, c.foreground);
        EXPECT_EQ(s.background, c.background);
        EXPECT_EQ(s.bold, c.bold);
        EXPECT_EQ(s.blink, c.blink);
        EXPECT_FALSE(s.reverse || s.underline || s.hidden);
    }
}

// On a monochrome screen the attribute selects effects and not colours. A foreground of 1 means
// underline, 70h reverse and 00h hidden, while bits 3 and 7 still add bold and blink: 09h is
// underlined and bold. Other colour pairs such as 1Fh show as ordinary text, here bold.
struct MonoCase {
    std::uint8_t attribute;
    bool bold, underline, reverse, hidden, blink;
};

TEST(AttributeStyle, MonochromeAttributes) {
    // clang-format off
    constexpr MonoCase kCases[] = {
        // attr  bold   under  reverse hidden blink
        {0x07,   false, false, false,  false, false},
        {0x0F,   true,  false, false,  false, false},
        {0x70,   false, false, true,   false, false},
        {0x01,   false, true,  false,  false, false},
        {0x09,   true,  true,  false,  false, false},
        {0x00,   false, false, false,  true,  false},
        {0x08,   true,  false, false,  true,  false},
        {0xF0,   false, false, true,   false, true },
        {0x87,   false, false, false,  false, true },
        {0x1F,   true,  false, false,  false, false},
    };
    // clang-format on
    for (const MonoCase& c : kCases) {
        // Sixteen colours are offered on purpose: the pair must stay White on Black even on a
        // terminal that could show more.
        CellStyle s = styleForAttribute(c.attribute, true, 16);
        SCOPED_TRACE(testing::Message() << std::hex << int(c.attribute));
        EXPECT_EQ(s.bold, c.bold);
        EXPECT_EQ(s.underline, c.underline);
        EXPECT_EQ(s.reverse, c.reverse);
        EXPECT_EQ(s.hidden, c.hidden);
        EXPECT_EQ(s.blink, c.blink);
        EXPECT_EQ(s.foreground, White);
        EXPECT_EQ(s.background, Black);
    }
}

// With no colours to show, bold carries the bright bit and reverse a light background. A dark
// background such as the blue of 1Fh or 17h is dropped, since reversing it would make it look
// light.
TEST(AttributeStyle, TerminalWithoutColoursKeepsBrightAndLightBackgrounds) {
    EXPECT_TRUE(styleForAttribute(0x1F, false, 0).bold);
    EXPECT_FALSE(styleForAttribute(0x1F, false, 0).reverse);
    EXPECT_TRUE(styleForAttribute(0x70, false, 0).reverse);
    EXPECT_FALSE(styleForAttribute(0x17, false, 0).bold);
}

// A null pointer is a variable that is not set, while "" is one that is set but empty.
struct CountryCase {
    const char* country;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    int code;
    const char* language; // the messages it chooses by default
};

// The territory decides where it is known, so en_AU gives 61; otherwise the language does, so
// de_AT gives 49 and en_NZ 44. Names of the wrong shape, such as dez_XX and en_USA, fall back to
// 44. "C" is a real choice and ends the search, so LANG is not asked after it.
TEST(Country, FromSettingOrLocaleChoosesTheDefaultLanguage) {
    // clang-format off
    // VOKPC_COUNTRY LC_ALL     LC_MESSAGES    LANG           code language
    constexpr CountryCase kCases[] = {
        {nullptr, nullptr,       nullptr,       "de_DE.UTF-8", 49, "GR"},
        {nullptr, nullptr,       nullptr,       "fr_FR",       33, "FR"},
        {nullptr, nullptr,       nullptr,       "es_ES.UTF-8", 34, "SP"},
        {nullptr, nullptr,       nullptr,       "it_IT",       39, "IT"},
        {nullptr, nullptr,       nullptr,       "nl_NL",       31, "NL"},
        {nullptr, nullptr,       nullptr,       "en_AU.UTF-8", 61, "AU"},
        {nullptr, nullptr,       nullptr,       "en_GB.UTF-8", 44, "UK"},
        {nullptr, nullptr,       nullptr,       "en_US.UTF-8",  1, "UK"},
        {nullptr, nullptr,       nullptr,       "de_AT.UTF-8", 49, "GR"},
        {nullptr, nullptr,       nullptr,       "nl_BE@euro",  31, "NL"},
        {nullptr, nullptr,       nullptr,       "en_NZ.UTF-8", 44, "UK"},
        {nullptr, nullptr,       nullptr,       "C",           44, "UK"},
        {nullptr, nullptr,       nullptr,       "C.UTF-8",     44, "UK"},
        {nullptr, nullptr,       nullptr,       "POSIX",       44, "UK"},
        {nullptr, nullptr,       nullptr,       nullptr,       44, "UK"},
        {nullptr, nullptr,       nullptr,       "de",          49, "GR"},
        {nullptr, nullptr,       nullptr,       "dez_XX",      44, "UK"},
        {nullptr, nullptr,       nullptr,       "en_USA",      44, "UK"},
        // LC_ALL before LC_MESSAGES before LANG; an empty one does not count
        {nullptr, "fr_FR.UTF-8", "it_IT",       "de_DE",       33, "FR"},
        {nullptr, nullptr,       "it_IT.UTF-8", "de_DE",       39, "IT"},
        {nullptr, "",            "",            "de_DE",       49, "GR"},
        {nullptr, "",            "nl_NL",       nullptr,       31, "NL"},
        {nullptr, nullptr,       "C",           "de_DE",       44, "UK"},
        // the program's own variable comes first, when it is a country code
        {"61",    "de_DE",       nullptr,       "de_DE",       61, "AU"},
        {"49",    nullptr,       nullptr,       "en_GB",       49, "GR"},
        {"305",   nullptr,       nullptr,       nullptr,      305, "GR"}, // low byte 49
        {"abc",   nullptr,       nullptr,       "it_IT",       39, "IT"},
        {"0",     nullptr,       nullptr,       "es_ES",       34, "SP"},
        {"1000",  nullptr,       nullptr,       "es_ES",       34, "SP"},
    };
    // clang-format on
    for (const CountryCase& c : kCases) {
        // Two steps are checked in turn: the environment gives a country code, and the code gives
        // a language. For 305 the whole number is kept as the code, and its low byte, 305 - 256 =
        // 49, picks GR.
        int code = countryCodeFromEnvironment(c.country, c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ(code, c.code) << (c.lang ? c.lang : "(none)");
        // Compares the text; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(languageCode(defaultLanguage(code)), c.language) << code;
    }
}

} // namespace
} // namespace vok
