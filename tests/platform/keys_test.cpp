// Terminal bytes to BIOS key words, mouse reports and breaks.
#include "platform/linux_keys.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>

using namespace std::literals;

namespace vok {
namespace {

// Short names keep the table columns narrow. The tests compare flags for equality, so a row fails
// on an extra flag bit as well as on a missing one.
constexpr std::uint8_t None = 0;
constexpr std::uint8_t Ctrl = ShiftCtrl;
constexpr std::uint8_t Alt = ShiftAlt;
// Terminal bytes do not tell the two Shift keys apart, so a shifted key is expected with the left
// Shift flag alone.
constexpr std::uint8_t Shift = ShiftLeft;

// One row: the bytes a terminal sends and what a single decode must make of them. The tests below
// walk the whole table, once with the rows complete and once cut short.
struct KeyCase {
    // A string_view made from a plain literal ends at the first zero byte, so "\0" would be empty.
    // That row needs the sv suffix, which keeps its length of 1.
    std::string_view bytes;
    // The high byte is the scan code and the low byte the character: 0x1E61 is key 0x1E with 'a'
    // (0x61). With Alt the character is 0, so Alt+A is 0x1E00. Cursor and function keys have a low
    // byte of 0 too.
    std::uint16_t word;
    std::uint8_t flags;
};

// clang-format off
constexpr KeyCase kKeyCases[] = {
    // bytes                     word    shift flags
    {"a",                        0x1E61, None},
    {"A",                        0x1E41, Shift},
    {"1",                        0x0231, None},
    {"!",                        0x0221, Shift},
    {" ",                        0x3920, None},
    {"/",                        0x352F, None},
    {"\r",                       0x1C0D, None},
    {"\n",                       0x1C0A, Ctrl},          // Ctrl+J stands in for Ctrl+Enter
    {"\t",                       0x0F09, None},
    {"\x7f",                     0x0E08, None},
    {"\x08",                     0x0E08, None},
    {"\x01",                     0x1E01, Ctrl},
    {"\x1a",                     0x2C1A, Ctrl},
    {"\0"sv,                     0x0300, Ctrl},
    {"\x1d",                     0x1B1D, Ctrl},
    {"\x1b" "a",                 0x1E00, Alt},
    {"\x1b" "A",                 0x1E00, Alt | Shift},
    {"\x1b" "q",                 0x1000, Alt},
    {"\x1b" "1",                 0x7800, Alt},
    {"\x1b" "5",                 0x7C00, Alt},
    {"\x1b" "9",                 0x8000, Alt},
    {"\x1b" "0",                 0x8100, Alt},
    {"\x1b/",                    0x3500, Alt},
    {"\x1b\r",                   0x1C00, Alt},
    {"\x1b\t",                   0xA500, Alt},
    {"\x1b\x7f",                 0x0E00, Alt},
    {"\x1b\x01",                 0x1E00, Ctrl | Alt},
    {"\x1b[Z",                   0x0F00, Shift},
    {"\x1b[A",                   0x4800, None},
    {"\x1bOA",                   0x4800, None},
    {"\x1b[B",                   0x5000, None},
    {"\x1b[C",                   0x4D00, None},
    {"\x1b[D",                   0x4B00, None},
    {"\x1b[H",                   0x4700, None},
    {"\x1b[F",                   0x4F00, None},
    {"\x1b[1~",                  0x4700, None},
    {"\x1b[4~",                  0x4F00, None},
    {"\x1b[7~",                  0x4700, None},
    {"\x1b[2~",                  0x5200, None},
    {"\x1b[3~",                  0x5300, None},
    {"\x1b[5~",                  0x4900, None},
    {"\x1b[6~",                  0x5100, None},
    {"\x1b[1;5C",                0x7400, Ctrl},
    {"\x1b[1;3C",                0x9D00, Alt},
    {"\x1b[1;2C",                0x4D00, Shift},
    {"\x1b[1;5D",                0x7300, Ctrl},
    {"\x1b[1;3D",                0x9B00, Alt},
    {"\x1b[1;5A",                0x8D00, Ctrl},
    {"\x1b[1;3A",                0x9800, Alt},
    {"\x1b[1;5B",                0x9100, Ctrl},
    {"\x1b[1;3B",                0xA000, Alt},
    {"\x1b[1;5H",                0x7700, Ctrl},
    {"\x1b[1;3H",                0x9700, Alt},
    {"\x1b[1;5F",                0x7500, Ctrl},
    {"\x1b[5;5~",                0x8400, Ctrl},
    {"\x1b[5;3~",                0x9900, Alt},
    {"\x1b[6;5~",                0x7600, Ctrl},
    {"\x1b[6;3~",                0xA100, Alt},
    {"\x1b[2;5~",                0x9200, Ctrl},
    {"\x1b[2;3~",                0xA200, Alt},
    {"\x1b[3;5~",                0x9300, Ctrl},
    {"\x1b[3;3~",                0xA300, Alt},
    {"\x1b\x1b[C",               0x9D00, Alt},           // rxvt: ESC before the sequence
    {"\x1bOc",                   0x7400, Ctrl},          // rxvt Ctrl+Right
    {"\x1b[c",                   0x4D00, Shift},         // rxvt Shift+Right
    {"\x1b[7^",                  0x7700, Ctrl},          // rxvt Ctrl+Home
    {"\x1bOP",                   0x3B00, None},
    {"\x1bOQ",                   0x3C00, None},
    {"\x1bOS",                   0x3E00, None},
    {"\x1b[11~",                 0x3B00, None},          // rxvt F1
    {"\x1b[[A",                  0x3B00, None},          // Linux console F1
    {"\x1b[[E",                  0x3F00, None},
    {"\x1b[15~",                 0x3F00, None},
    {"\x1b[21~",                 0x4400, None},
    {"\x1b[23~",                 0x8500, None},
    {"\x1b[24~",                 0x8600, None},
    {"\x1b[1;2P",                0x5400, Shift},
    {"\x1bO2P",                  0x5400, Shift},
    {"\x1b[1;5P",                0x5E00, Ctrl},
    {"\x1b[1;3P",                0x6800, Alt},
    {"\x1b[15;5~",               0x6200, Ctrl},
    {"\x1b[21;2~",               0x5D00, Shift},
    {"\x1b[21;3~",               0x7100, Alt},
    {"\x1b[21;6~",               0x7100, Alt},           // Ctrl+Shift+F10 stands in for Alt+F10
    {"\x1b[1;6S",                0x6B00, Alt},           // Ctrl+Shift+F4 for Alt+F4
    {"\x1b[19;6~",               0x6F00, Alt},           // Ctrl+Shift+F8 for Alt+F8
    {"\x1b[24;2~",               0x8800, Shift},
    {"\x1bOM",                   0xE00D, None},          // keypad Enter
    {"\x1bOp",                   0x5230, None},          // keypad 0
    {"\x1b[13;5u",               0x1C0A, Ctrl},
    {"\x1b[13;2u",               0x1C0D, Shift},
    {"\x1b[27;5;9~",             0x9400, Ctrl},          // Ctrl+Tab (modifyOtherKeys)
    {"\x1b[9;5u",                0x9400, Ctrl},
    {"\x1b[97;3u",               0x1E00, Alt},
    {"\xc3\xbc",                 0x1A81, None},          // ü
    {"\xc3\xa9",                 0x0082, None},          // é
    {"\xe2\x94\x80",             0x00C4, None},          // ─
    {"\x1b\xc3\xbc",             0x1AF0, Alt},           // Alt+ü
    // The kitty keyboard protocol ("disambiguate"): keys come as they are.
    {"\x1b[27u",                 0x011B, None},          // Esc at once
    {"\x1b[27;5u",               0x011B, Ctrl},
    {"\x1b[13;3u",               0x1C00, Alt},
    {"\x1b[13;5:1u",             0x1C0A, Ctrl},          // with an event type
    {"\x1b[9;2u",                0x0F00, Shift},
    {"\x1b[127;5u",              0x0E7F, Ctrl},
    {"\x1b[13~",                 0x3D00, None},          // F3
    {"\x1b[13;3~",               0x6A00, Alt},           // Alt+F3
    {"\x1b[15;3~",               0x6C00, Alt},           // Alt+F5
    {"\x1b[19;3~",               0x6F00, Alt},           // Alt+F8
    {"\x1b[1;3S",                0x6B00, Alt},           // Alt+F4
    {"\x1b[113;3u",              0x1000, Alt},           // Alt+Q
    {"\x1b[49;3u",               0x7800, Alt},           // Alt+1
    {"\x1b[97;5u",               0x1E01, Ctrl},          // Ctrl+A
    {"\x1b[252;3u",              0x1AF0, Alt},           // Alt+u umlaut
    {"\x1b[57414u",              0xE00D, None},          // keypad Enter
    {"\x1b[57414;5u",            0xE00A, Ctrl},
    {"\x1b[57399u",              0x5230, None},          // keypad 0
    {"\x1b[57413u",              0x4E2B, None},          // keypad +
    {"\x1b[57417;5u",            0x7300, Ctrl},          // Ctrl + keypad Left
    {"\x1b[57427u",              0x4C00, None},          // keypad 5 without Num Lock
    // The stand-ins stay what they are on a plain terminal.
    {"\x1b[106;5u",              0x1C0A, Ctrl},          // Ctrl+J: Ctrl+Enter
    {"\x1b[104;5u",              0x0E08, None},          // Ctrl+H: Backspace
    {"\x1b[105;5u",              0x0F09, None},          // Ctrl+I: Tab
    {"\x1b[109;5u",              0x1C0D, None},          // Ctrl+M: Enter
    {"\x1b[21;6~",               0x7100, Alt},           // Ctrl+Shift+F10: Alt+F10
    // modifyOtherKeys level 2 (xterm; tmux with extended-keys).
    {"\x1b[27;5;13~",            0x1C0A, Ctrl},          // Ctrl+Enter
    {"\x1b[27;3;13~",            0x1C00, Alt},
    {"\x1b[27;2;9~",             0x0F00, Shift},
    {"\x1b[27;5;27~",            0x011B, Ctrl},
    {"\x1b[27;3;97~",            0x1E00, Alt},
    {"\x1b[27;2;33~",            0x0221, Shift},         // !
    {"\x1b[27;5;32~",            0x3920, Ctrl},
    {"\x1b[27;5;106~",           0x1C0A, Ctrl},          // Ctrl+J: Ctrl+Enter
    {"\x1b[27;5;104~",           0x0E08, None},          // Ctrl+H: Backspace
};
// clang-format on

std::string caseName(std::string_view bytes) {
    // Makes a row readable in a failure message: printable ASCII stays, other bytes become \x and
    // two hex digits. Cursor Up, for example, shows as \x1b[A instead of moving the cursor of the
    // terminal that prints the report.
    std::string out;
    for (char c : bytes) {
        // Where char is signed, 0xC3 would be a negative number and would print as ffffffc3. The
        // cast keeps it within 0 to 255.
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F) {
            // The text is four characters and a closing zero, so five of the eight bytes are used.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Each row is decoded alone, with the flag for "escape time over" false. A complete sequence must
// therefore be recognised from its bytes, without waiting for the clock.
TEST(KeyDecoding, EachSequenceGivesItsBiosWordAndShiftFlags) {
    for (const KeyCase& c : kKeyCases) {
        TerminalEvent ev;
        std::size_t used = 0;
        DecodeResult r = decodeTerminalInput(c.bytes, false, ev, used);
        // Set before the first check, so that a failure names the row it belongs to.
        SCOPED_TRACE(caseName(c.bytes));
        // The fields of ev mean something only after Complete. A failure here leaves the whole
        // test, so the later rows are not tried in that run.
        ASSERT_EQ(r, DecodeResult::Complete);
        // A decoder that used fewer bytes would leave the tail of the sequence in the input, to be
        // read as further keys.
        EXPECT_EQ(used, c.bytes.size());
        EXPECT_EQ(ev.kind, InputKind::Key);
        // The streamed text adds the word in hex to the failure message, to compare with the
        // table.
        EXPECT_EQ(ev.keyWord, c.word) << std::hex << ev.keyWord;
        EXPECT_EQ(ev.shiftFlags, c.flags);
    }
}

// A read may end in the middle of a sequence, so each proper beginning of a row must give Partial.
// For "\x1b[1;5C" these are its first 1 to 5 bytes. Single byte rows have none. A new row may
// therefore not start with bytes that already form a complete key, such as "a".
TEST(KeyDecoding, EveryCutSequenceWaitsForMoreBytes) {
    for (const KeyCase& c : kKeyCases) {
        for (std::size_t n = 1; n < c.bytes.size(); ++n) {
            TerminalEvent ev;
            std::size_t used = 0;
            SCOPED_TRACE(caseName(c.bytes.substr(0, n)));
            EXPECT_EQ(decodeTerminalInput(c.bytes.substr(0, n), false, ev, used),
                      DecodeResult::Partial);
        }
    }
}

// Esc on its own is also the first byte of many other rows, so the bytes alone cannot decide. The
// third argument does: false gives Partial, true says that nothing more came in time and gives the
// Esc key, 0x011B.
TEST(KeyDecoding, LoneEscIsEscOnlyAfterTheEscapeTime) {
    TerminalEvent ev;
    std::size_t used = 0;
    EXPECT_EQ(decodeTerminalInput("\x1b", false, ev, used), DecodeResult::Partial);
    ASSERT_EQ(decodeTerminalInput("\x1b", true, ev, used), DecodeResult::Complete);
    EXPECT_EQ(ev.keyWord, 0x011B);
    EXPECT_EQ(used, 1u);
}

TEST(KeyDecoding, DoubledEscIsTwoEscKeys) {
    // The argument is the escape time in milliseconds. The second argument of feed and the
    // argument of settle are points on the same clock, which the tests set by hand instead of
    // sleeping.
    KeyboardBuffer kb(50);
    // Two Esc bytes may also begin the rxvt form of Alt and a cursor key, "\x1b\x1b[C", so they
    // stay undecided until the time is over.
    kb.feed("\x1b\x1b", 0);
    kb.settle(100);
    // At 100 the 50 ms have passed. Each byte must then become a plain Esc, not one Alt+Esc.
    EXPECT_EQ(kb.takeKey(), 0x011B);
    EXPECT_EQ(kb.takeKey(), 0x011B);
    // takeKey gives 0 when the queue is empty, so this checks that there is no third key.
    EXPECT_EQ(kb.takeKey(), 0);
}

// A break has no key word, so a row holds only the bytes and the expected flags.
struct BreakCase {
    std::string_view bytes;
    std::uint8_t flags;
};

// A break can come as a control byte or in one of the longer forms. In "\x1b[99;5u" 99 is 'c' and
// 5 is Ctrl; in "\x1b[27;6;67~" 67 is 'C' and 6 is Ctrl+Shift. All must give the Break kind, or a
// program would stop on one terminal and not on another.
TEST(KeyDecoding, CtrlCIsBreakAndCtrlBackslashItsShiftVariant) {
    // clang-format off
    constexpr BreakCase kBreaks[] = {
        {"\x03",            Ctrl},
        {"\x1c",            Ctrl | Shift},
        {"\x1b[99;5u",      Ctrl},
        {"\x1b[99;6u",      Ctrl | Shift},
        {"\x1b[27;6;67~",   Ctrl | Shift},
    };
    // clang-format on
    for (const BreakCase& c : kBreaks) {
        TerminalEvent ev;
        std::size_t used = 0;
        SCOPED_TRACE(caseName(c.bytes));
        ASSERT_EQ(decodeTerminalInput(c.bytes, false, ev, used), DecodeResult::Complete);
        EXPECT_EQ(ev.kind, InputKind::Break);
        EXPECT_EQ(ev.shiftFlags, c.flags);
    }
    // With Alt it is a key again.
    TerminalEvent ev;
    std::size_t used = 0;
    // The Esc before the byte adds Alt. The result is the scan code of C (0x2E) with no character,
    // as in the other Alt rows.
    ASSERT_EQ(decodeTerminalInput("\x1b\x03", false, ev, used), DecodeResult::Complete);
    EXPECT_EQ(ev.kind, InputKind::Key);
    EXPECT_EQ(ev.keyWord, 0x2E00);
}

// Input that is no key must vanish without leaving pieces that look like typing. The flag for
// "escape time over" is true here, so a row cannot pass as merely unfinished.
TEST(KeyDecoding, UnknownSequencesAreDroppedWhole) {
    // clang-format off
    constexpr std::string_view kUnknown[] = {
        "\x1b[?1;2c",          // a device attributes answer
        "\x1b[200~",           // a paste marker
        "\x1b[99~",
        "\x1b[1;5Y",
        "\x1bOz",
        "\x1b[[Z",
        "\xff",
        "\xc3(",
    };
    // clang-format on
    for (std::string_view bytes : kUnknown) {
        TerminalEvent ev;
        std::size_t used = 0;
        SCOPED_TRACE(caseName(bytes));
        EXPECT_EQ(decodeTerminalInput(bytes, true, ev, used), DecodeResult::NotMine);
        // NotMine must still use at least one byte. A caller that skips the used bytes and tries
        // again would otherwise stay on the same byte for ever.
        EXPECT_GE(used, 1u);
    }
    KeyboardBuffer kb;
    // The exact length dropped is checked through the buffer. If only the Esc were dropped,
    // "[?1;2c" would arrive as six typed keys before the x.
    kb.feed("\x1b[?1;2c"
            "x",
            0);
    // 0x2D78 is scan code 0x2D with 'x' (0x78), and it must be the first and only key.
    EXPECT_EQ(kb.takeKey(), 0x2D78);
    EXPECT_EQ(kb.takeKey(), 0);
}

// Covers a sequence whose end never comes, as when a connection breaks off. It must give no key
// and must not swallow what is typed later.
TEST(KeyboardBufferTest, CutSequenceIsDroppedAfterTheEscapeTime) {
    KeyboardBuffer kb(50);
    kb.feed("\x1b[1;5", 0);
    EXPECT_FALSE(kb.keyWaiting());
    // Fed at 0 with a limit of 50, so at 20 there are 30 ms left. A caller can use this as the
    // longest time to wait for input.
    EXPECT_EQ(kb.msUntilSettle(20), 30);
    kb.settle(20);
    EXPECT_FALSE(kb.keyWaiting());
    kb.settle(60);
    // -1 means that nothing is waiting for the clock. It differs from 0, which would mean that the
    // time is up now.
    EXPECT_EQ(kb.msUntilSettle(60), -1);
    // If the cut bytes were still there, this letter would be joined to them as "\x1b[1;5a" and
    // lost.
    kb.feed("a", 70);
    EXPECT_EQ(kb.takeKey(), 0x1E61);
    EXPECT_EQ(kb.takeKey(), 0);
}

// The second part comes 10 ms after the first, within the 50 ms, so the buffer must join them:
// "\x1b[1;3C" is Alt+Right.
TEST(KeyboardBufferTest, SequenceSplitAcrossReadsIsOneKey) {
    KeyboardBuffer kb(50);
    kb.feed("\x1b[1;", 0);
    kb.feed("3C", 10);
    EXPECT_EQ(kb.takeKey(), 0x9D00);
    // The flags belong to the key just taken, so they are read after takeKey.
    EXPECT_EQ(kb.shiftFlags(), ShiftAlt);
}

TEST(KeyboardBufferTest, LoneEscIsSettledEvenWhenNobodyAskedInTime) {
    // The program was busy past the escape time: the Esc read earlier is
    // still the Esc key, and the sequence after it is its own key.
    KeyboardBuffer kb(25);
    kb.feed("\x1b", 0);
    // No settle call came in between, so feed itself must compare the times before it adds the new
    // bytes. 200 ms is past the limit of 25, so the waiting Esc is finished first. Joined to it,
    // "[A" would be cursor Up.
    kb.feed("[A", 200);
    EXPECT_EQ(kb.takeKey(), 0x011B);
    // Without their Esc the two bytes are plain typing: '[' is 0x1A5B and 'A' is 0x1E41.
    EXPECT_EQ(kb.takeKey(), 0x1A5B);
    EXPECT_EQ(kb.takeKey(), 0x1E41);
    EXPECT_EQ(kb.takeKey(), 0);
    // Within the time it is still one key.
    kb.feed("\x1b", 300);
    // 10 ms after the Esc is within the limit of 25, so here the bytes do join to cursor Up.
    kb.feed("[A", 310);
    EXPECT_EQ(kb.takeKey(), 0x4800);
}

// The same two bytes mean two keys or one, depending on the time between them. This is the price
// of terminals that send Alt as a leading Esc.
TEST(KeyboardBufferTest, EscThenLetterIsAltOnlyWhenTheyComeTogether) {
    KeyboardBuffer kb(50);
    kb.feed("\x1b", 0);
    // At 60 the limit of 50 is over and the Esc becomes a key of its own, so the letter at 70 has
    // nothing to join.
    kb.settle(60);
    kb.feed("a", 70);
    EXPECT_EQ(kb.takeKey(), 0x011B);
    EXPECT_EQ(kb.takeKey(), 0x1E61);
    // The literal is in two parts because a hex escape takes every hex digit that follows: "\x1ba"
    // would be read as one number. The table splits its Alt rows before hex digits for the same
    // reason.
    kb.feed("\x1b"
            "a",
            100);
    EXPECT_EQ(kb.takeKey(), 0x1E00);
    EXPECT_EQ(kb.shiftFlags(), ShiftAlt);
}

TEST(KeyboardBufferTest, GarbageBurstNeverHangsAndInputGoesOn) {
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(1234);
    std::string garbage;
    for (int i = 0; i < 200000; ++i)
        garbage += static_cast<char>(random() & 0xFF);
    // A sequence with 500 digits in its parameter checks that neither a very long sequence nor a
    // huge number upsets the decoder.
    std::string overlong = "\x1b[" + std::string(500, '1') + "A";
    KeyboardBuffer kb(50);
    // Blocks of 977 bytes cut sequences at arbitrary places, as reads do. The last block is
    // shorter, which substr allows. All have time 0, so no wait runs out between them.
    for (std::size_t at = 0; at < garbage.size(); at += 977)
        kb.feed(std::string_view(garbage).substr(at, 977), 0);
    kb.feed(overlong, 0);
    kb.settle(1000);
    // After the settle nothing may be left waiting, whatever the garbage ended with.
    EXPECT_EQ(kb.msUntilSettle(1000), -1);
    // Empties the queue. Which keys the garbage made does not matter, only that the loop comes to
    // an end.
    while (kb.takeKey() != 0) {
    }
    // The garbage can contain the byte 0x03, so a break may be pending. It is taken and ignored.
    kb.takeBreak();
    kb.feed("q", 2000);
    kb.settle(3000);
    // Only the last key is compared. It must be the q typed after the garbage, 0x1071: scan code
    // 0x10 with 'q' (0x71).
    std::uint16_t last = 0;
    for (std::uint16_t k; (k = kb.takeKey()) != 0;)
        last = k;
    EXPECT_EQ(last, 0x1071);
}

// A break does not go through the key queue: keyWaiting stays false, and takeBreak reports it
// once. The byte 0x1C stands for the Shift variant, so both flags are expected.
TEST(KeyboardBufferTest, BreakCarriesItsShiftFlags) {
    KeyboardBuffer kb;
    kb.feed("\x1c", 0);
    EXPECT_FALSE(kb.keyWaiting());
    EXPECT_TRUE(kb.takeBreak());
    EXPECT_EQ(kb.shiftFlags(), ShiftCtrl | ShiftLeft);
    EXPECT_FALSE(kb.takeBreak());
}

// Expected result of one mouse report. Column and row count from 1, as the terminal sends them.
// Button -1 means that the report does not say which button it was.
struct MouseCase {
    std::string_view bytes;
    int column, row, button;
    bool pressed, motion, wheel;
};

// In the "<" form the first number holds the button in its low two bits, plus 16 for Ctrl, 32 for
// motion and 64 for the wheel; a final M is a press and m a release. The legacy form sends three
// bytes, each 32 too high: '#', '+' and '&' are 35, 43 and 38, so 3, 11 and 6. There 3 is a
// release without a button, at column 11, row 6.
TEST(MouseDecoding, ReportsGiveCellButtonAndAction) {
    // clang-format off
    constexpr MouseCase kCases[] = {
        // bytes                  col row btn  pressed motion wheel
        {"\x1b[<0;10;5M",         10, 5,  0,   true,   false, false},
        {"\x1b[<0;10;5m",         10, 5,  0,   false,  false, false},
        {"\x1b[<2;80;25M",        80, 25, 2,   true,   false, false},
        {"\x1b[<32;3;4M",         3,  4,  0,   true,   true,  false},
        {"\x1b[<64;1;1M",         1,  1,  0,   true,   false, true },
        {"\x1b[<16;7;8M",         7,  8,  0,   true,   false, false},  // with Ctrl
        {"\x1b[M !!",             1,  1,  0,   true,   false, false},  // legacy form
        {"\x1b[M#+&",             11, 6,  -1,  false,  false, false},
    };
    // clang-format on
    for (const MouseCase& c : kCases) {
        TerminalEvent ev;
        std::size_t used = 0;
        SCOPED_TRACE(caseName(c.bytes));
        ASSERT_EQ(decodeTerminalInput(c.bytes, false, ev, used), DecodeResult::Complete);
        EXPECT_EQ(used, c.bytes.size());
        // The mouse fields mean something only for this kind, so the test stops here if it is
        // another.
        ASSERT_EQ(ev.kind, InputKind::Mouse);
        EXPECT_EQ(ev.mouse.column, c.column);
        EXPECT_EQ(ev.mouse.row, c.row);
        EXPECT_EQ(ev.mouse.button, c.button);
        EXPECT_EQ(ev.mouse.pressed, c.pressed);
        EXPECT_EQ(ev.mouse.motion, c.motion);
        EXPECT_EQ(ev.mouse.wheel, c.wheel);
    }
}

// The events are applied one after another to the same state, so each step depends on those before
// it. The values in braces are column, row, button, pressed, motion and wheel.
TEST(MouseDecoding, StateIsInPixelsInsideTheScreen) {
    MouseReport state;
    applyMouseEvent(state, {10, 5, 0, true, false, false});
    // Cells count from 1 and are 8 pixels wide and high: (10 - 1) * 8 = 72 and (5 - 1) * 8 = 32.
    EXPECT_EQ(state.xPixels, 72);
    EXPECT_EQ(state.yPixels, 32);
    EXPECT_EQ(state.buttons, 1);
    // Cell 120, 40 lies outside 80 x 25 and is held to the last cell, 79 and 24 counted from 0.
    // Button 2 sets bit 2 beside the bit 1 still held, which makes 3.
    applyMouseEvent(state, {120, 40, 2, true, false, false});
    EXPECT_EQ(state.xPixels, 79 * 8);
    EXPECT_EQ(state.yPixels, 24 * 8);
    EXPECT_EQ(state.buttons, 3);
    // Releasing button 0 clears only its own bit, so 3 becomes 2.
    applyMouseEvent(state, {1, 1, 0, false, false, false});
    EXPECT_EQ(state.buttons, 2);
    // A wheel event counts as pressed but changes neither buttons nor position: x stays 0 from the
    // event before and does not become 32.
    applyMouseEvent(state, {5, 5, 0, true, false, true});
    EXPECT_EQ(state.buttons, 2) << "the wheel is no button";
    EXPECT_EQ(state.xPixels, 0);
    // A release without a button number cannot say which bit to clear, so all are cleared.
    applyMouseEvent(state, {5, 5, -1, false, false, false});
    EXPECT_EQ(state.buttons, 0);
}

// Press and release arrive in one read, before the program asks. If mouse gave only the newest
// state, the click would never be seen. So the first call gives the press and the second the
// release.
TEST(MouseDecoding, QuickClickIsSeenPressedThenReleased) {
    KeyboardBuffer kb;
    kb.feed("\x1b[<0;4;3M\x1b[<0;4;3m", 0);
    MouseReport first = kb.mouse();
    EXPECT_EQ(first.buttons, 1);
    EXPECT_EQ(first.xPixels, 24);
    EXPECT_EQ(first.yPixels, 16);
    EXPECT_EQ(kb.mouse().buttons, 0);
    // With no events left the last state is simply repeated.
    EXPECT_EQ(kb.mouse().buttons, 0);
    EXPECT_FALSE(kb.keyWaiting());
}

TEST(MouseDecoding, MotionMovesWithoutAnEvent) {
    KeyboardBuffer kb;
    // 35 is 32 for motion plus 3 for no button. The position must follow, (9 - 1) * 8 = 64 and (2
    // - 1) * 8 = 8, with no button shown as pressed.
    kb.feed("\x1b[<35;9;2M", 0);
    MouseReport r = kb.mouse();
    EXPECT_EQ(r.buttons, 0);
    EXPECT_EQ(r.xPixels, 64);
    EXPECT_EQ(r.yPixels, 8);
}

TEST(MouseDecoding, ClicksAreTakenWhereTheScreenIsDrawn) {
    // clang-format off
    constexpr struct {
        // Counted from 0. The screen cell is the terminal cell minus 1 minus the origin. With
        // origin row -1, terminal row 9 gives 9 - 1 + 1 = 9. With origin column 10, terminal
        // column 90 gives 79, the last one, and 91 gives 80, which is outside.
        int originColumn, originRow;  // the screen's top left on the terminal
        std::string_view bytes;
        int xPixels, yPixels, buttons;
    } kCases[] = {
        // 80 x 24, top row left out: terminal row 9 is screen row 9 (1-based 10).
        {0,  -1, "\x1b[<0;10;9M",   9 * 8,  9 * 8,  1},
        {0,  -1, "\x1b[<0;1;1M",    0,      1 * 8,  1},
        {0,  -1, "\x1b[<0;80;24M",  79 * 8, 24 * 8, 1},
        // 100 x 31, centred: the screen starts at column 10, row 3.
        {10, 3,  "\x1b[<0;11;4M",   0,      0,      1},
        {10, 3,  "\x1b[<0;90;28M",  79 * 8, 24 * 8, 1},
        // Beside the screen a press is no click.
        {10, 3,  "\x1b[<0;5;10M",   0,      0,      0},
        {10, 3,  "\x1b[<0;91;10M",  0,      0,      0},
        {10, 3,  "\x1b[<0;20;29M",  0,      0,      0},
    };
    // clang-format on
    for (const auto& c : kCases) {
        SCOPED_TRACE(caseName(c.bytes));
        // A new buffer for each row, so that a button left pressed by one row is not seen in the
        // next.
        KeyboardBuffer kb;
        kb.setScreenOrigin(c.originColumn, c.originRow);
        kb.feed(c.bytes, 0);
        MouseReport m = kb.mouse();
        EXPECT_EQ(m.buttons, c.buttons);
        // Where no click is expected, the zeros in the pixel columns only fill the row and are not
        // compared.
        if (c.buttons != 0) {
            EXPECT_EQ(m.xPixels, c.xPixels);
            EXPECT_EQ(m.yPixels, c.yPixels);
        }
    }
}

// Code 65 counts one step up and code 64 one step down, so three of the first and one of the
// second make 2. Asking takes the sum, and the next call starts again from 0.
TEST(MouseDecoding, WheelNotchesAreCountedUntilAsked) {
    KeyboardBuffer kb;
    kb.setScreenOrigin(0, -1);
    kb.feed("\x1b[<65;10;9M\x1b[<65;10;9M\x1b[<65;10;9M\x1b[<64;10;9M", 0);
    MouseReport m = kb.mouse();
    EXPECT_EQ(m.wheelSteps, 2);
    EXPECT_EQ(m.buttons, 0) << "the wheel is no button";
    EXPECT_EQ(kb.mouse().wheelSteps, 0);
    kb.feed("\x1b[<64;1;1M\x1b[<0;4;3M\x1b[<0;4;3m\x1b[<64;1;1M", 10);
    // The first call stops at the press, as for a quick click, but already carries the notches
    // from before and after it: -1 and -1 make -2.
    m = kb.mouse();
    EXPECT_EQ(m.buttons, 1);
    EXPECT_EQ(m.wheelSteps, -2);
    EXPECT_FALSE(kb.keyWaiting());
}

} // namespace
} // namespace vok
