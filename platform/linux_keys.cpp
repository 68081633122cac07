// Terminal key and mouse decoding into BIOS key words.
#include "platform/linux_keys.h"

#include "platform/linux_codepage.h"

#include <vector>

namespace vok {

namespace {

constexpr char Esc = 0x1B;
// Longest run of bytes a CSI sequence may take before parseCsi gives up on it. Without a limit, a
// sequence that never ends would hold back all later typing while it waits for its final byte.
constexpr std::size_t MaxSequenceBytes = 64;

// Modifier bits as xterm numbers them (its parameter minus one); Meta counts
// as Alt.
constexpr std::uint8_t ModShift = 1;
constexpr std::uint8_t ModAlt = 2;
constexpr std::uint8_t ModCtrl = 4;
constexpr std::uint8_t ModMeta = 8;

// Button byte of xterm mouse reports.
constexpr int MouseButtonMask = 0x03;
constexpr int MouseNoButton = 3; // legacy form: a release of any button
constexpr int MouseMotionBit = 0x20;
constexpr int MouseWheelBit = 0x40;
// Legacy reports add 32 to the button byte and to both coordinates so that none of them is a
// control character; column 1 arrives as 33, the character "!".
constexpr int LegacyMouseOffset = 32;

// Keys without a character. Character keys are their ASCII code.
enum NamedKey : int {
    // The values start above any byte, so one int holds either a character or a named key and "key
    // >= NkUp" tells them apart. NkUp must stay the first and lowest.
    NkUp = 0x100,
    NkDown,
    NkLeft,
    NkRight,
    NkHome,
    NkEnd,
    NkPgUp,
    NkPgDn,
    NkIns,
    NkDel,
    NkCenter,
    // F1 to F12 must stay consecutive and in order: wordForPress tests them as a range, and
    // parseCsi computes the console's F1 to F5 as NkF1 plus an offset.
    NkF1,
    NkF2,
    NkF3,
    NkF4,
    NkF5,
    NkF6,
    NkF7,
    NkF8,
    NkF9,
    NkF10,
    NkF11,
    NkF12,
    NkTab,
    NkEnter,
    NkBackspace,
    NkEsc,
    NkPadEnter,
};

// The BIOS words of the keys without a character on an enhanced keyboard.
// A zero word means the BIOS has none for that combination.
// clang-format off
struct NamedRow { int key; std::uint16_t plain, shift, ctrl, alt; };
// The high byte is the scan code and the low byte the character, 0 where there is none. Rows are
// found by key, so their order is free, but a named key without a row yields no event at all.
constexpr NamedRow kNamedKeys[] = {
    // key          plain   shift   ctrl    alt
    {NkUp,          0x4800, 0x4800, 0x8D00, 0x9800},
    {NkDown,        0x5000, 0x5000, 0x9100, 0xA000},
    {NkLeft,        0x4B00, 0x4B00, 0x7300, 0x9B00},
    {NkRight,       0x4D00, 0x4D00, 0x7400, 0x9D00},
    {NkHome,        0x4700, 0x4700, 0x7700, 0x9700},
    {NkEnd,         0x4F00, 0x4F00, 0x7500, 0x9F00},
    {NkPgUp,        0x4900, 0x4900, 0x8400, 0x9900},
    {NkPgDn,        0x5100, 0x5100, 0x7600, 0xA100},
    {NkIns,         0x5200, 0x5200, 0x9200, 0xA200},
    {NkDel,         0x5300, 0x5300, 0x9300, 0xA300},
    {NkCenter,      0x4C00, 0x4C00, 0x8F00, 0x0000},
    {NkF1,          0x3B00, 0x5400, 0x5E00, 0x6800},
    {NkF2,          0x3C00, 0x5500, 0x5F00, 0x6900},
    {NkF3,          0x3D00, 0x5600, 0x6000, 0x6A00},
    {NkF4,          0x3E00, 0x5700, 0x6100, 0x6B00},
    {NkF5,          0x3F00, 0x5800, 0x6200, 0x6C00},
    {NkF6,          0x4000, 0x5900, 0x6300, 0x6D00},
    {NkF7,          0x4100, 0x5A00, 0x6400, 0x6E00},
    {NkF8,          0x4200, 0x5B00, 0x6500, 0x6F00},
    {NkF9,          0x4300, 0x5C00, 0x6600, 0x7000},
    {NkF10,         0x4400, 0x5D00, 0x6700, 0x7100},
    {NkF11,         0x8500, 0x8700, 0x8900, 0x8B00},
    {NkF12,         0x8600, 0x8800, 0x8A00, 0x8C00},
    {NkTab,         0x0F09, 0x0F00, 0x9400, 0xA500},
    {NkEnter,       0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {NkBackspace,   0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {NkEsc,         0x011B, 0x011B, 0x011B, 0x0100},
    {NkPadEnter,    0xE00D, 0xE00D, 0xE00A, 0xA600},
};

// US keyboard: the character of a key, with Shift, and its scan code.
struct CharRow { char plain, shifted; std::uint8_t scan; };
// The plain column must hold the lower-case letter: wordForPress recognises letters by it and
// computes Ctrl codes from it. Each character leads back to its key, so "!" finds the row of "1"
// with scan code 02h.
constexpr CharRow kCharKeys[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05},
    {'5', '%', 0x06}, {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09},
    {'9', '(', 0x0A}, {'0', ')', 0x0B}, {'-', '_', 0x0C}, {'=', '+', 0x0D},
    {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12}, {'r', 'R', 0x13},
    {'t', 'T', 0x14}, {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19}, {'[', '{', 0x1A}, {']', '}', 0x1B},
    {'a', 'A', 0x1E}, {'s', 'S', 0x1F}, {'d', 'D', 0x20}, {'f', 'F', 0x21},
    {'g', 'G', 0x22}, {'h', 'H', 0x23}, {'j', 'J', 0x24}, {'k', 'K', 0x25},
    {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29},
    {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30}, {'n', 'N', 0x31}, {'m', 'M', 0x32},
    {',', '<', 0x33}, {'.', '>', 0x34}, {'/', '?', 0x35}, {' ', ' ', 0x39},
};

// Ctrl with a key that is not a letter: the BIOS has only these.
struct CtrlRow { char plain; std::uint16_t word; };
// The lookup uses the plain character of the key, so a shifted one reaches the same row: Ctrl+@ is
// found through "2" and gives 0300h, Ctrl+^ through "6" and gives 071Eh.
constexpr CtrlRow kCtrlSymbols[] = {
    {'[', 0x1A1B}, {']', 0x1B1D}, {'\\', 0x2B1C}, {'-', 0x0C1F},
    {'2', 0x0300}, {'6', 0x071E}, {' ', 0x3920},
};

// Alt with a key whose BIOS word is not its scan code with character 0.
constexpr CtrlRow kAltSpecials[] = {
    {'1', 0x7800}, {'2', 0x7900}, {'3', 0x7A00}, {'4', 0x7B00}, {'5', 0x7C00},
    {'6', 0x7D00}, {'7', 0x7E00}, {'8', 0x7F00}, {'9', 0x8000}, {'0', 0x8100},
    {'-', 0x8200}, {'=', 0x8300}, {' ', 0x3920},
};

// Keys that a German keyboard has where the US one has [ ; ' and -: they
// keep those scan codes, and with Alt give character F0h.
struct LocalRow { std::uint8_t ch; std::uint8_t scan; };
// The characters are code page 437 bytes, as pressForCodePoint delivers them. A typed ü arrives as
// U+00FC, becomes 81h and gives the word 1A81h, or 1AF0h with Alt.
constexpr LocalRow kLocalLetters[] = {
    {0x81, 0x1A}, {0x9A, 0x1A},   // ü Ü
    {0x94, 0x27}, {0x99, 0x27},   // ö Ö
    {0x84, 0x28}, {0x8E, 0x28},   // ä Ä
    {0xE1, 0x0C},                 // ß
};
constexpr std::uint8_t AltLocalChar = 0xF0;

// Number keys of "CSI n ~" sequences (xterm, rxvt, Linux console).
struct TildeRow { int number; int key; };
// Terminals disagree on Home and End, so 1 and 7 both mean Home, and 4 and 8 both mean End.
// Numbers left out, such as 16 and 22, match no row and the sequence is dropped.
constexpr TildeRow kTildeKeys[] = {
    {1, NkHome}, {2, NkIns}, {3, NkDel}, {4, NkEnd}, {5, NkPgUp}, {6, NkPgDn},
    {7, NkHome}, {8, NkEnd}, {11, NkF1}, {12, NkF2}, {13, NkF3}, {14, NkF4},
    {15, NkF5}, {17, NkF6}, {18, NkF7}, {19, NkF8}, {20, NkF9}, {21, NkF10},
    {23, NkF11}, {24, NkF12},
};

// Final bytes of "CSI 1 ; m X" and "SS3 X" sequences.
struct FinalRow { char final; int key; std::uint8_t mods; };
// The modifiers here are added to those the sequence carries. Only Z needs one: CSI Z is Shift+Tab
// and has no parameter that says so.
constexpr FinalRow kFinalKeys[] = {
    {'A', NkUp, 0},   {'B', NkDown, 0}, {'C', NkRight, 0}, {'D', NkLeft, 0},
    {'H', NkHome, 0}, {'F', NkEnd, 0},  {'E', NkCenter, 0}, {'G', NkCenter, 0},
    {'P', NkF1, 0},   {'Q', NkF2, 0},   {'R', NkF3, 0},    {'S', NkF4, 0},
    {'Z', NkTab, ModShift},
};

// Application keypad keys (SS3 x).
struct KeypadRow { char final; std::uint16_t word; };
// These are finished words because the character alone would lose the key: "1" on the keypad is
// 4F31h, while "1" in the top row is 0231h.
constexpr KeypadRow kKeypad[] = {
    {'p', 0x5230}, {'q', 0x4F31}, {'r', 0x5032}, {'s', 0x5133}, {'t', 0x4B34},
    {'u', 0x4C35}, {'v', 0x4D36}, {'w', 0x4737}, {'x', 0x4838}, {'y', 0x4939},
    {'n', 0x532E}, {'j', 0x372A}, {'k', 0x4E2B}, {'m', 0x4A2D}, {'o', 0xE02F},
    {'l', 0x4E2B}, {'X', 0x0D3D},
};

// The keypad in the kitty keyboard protocol: its own code points, which
// come as the keypad's word (digits and signs) or as a key with modifiers.
struct KittyKeypadRow { int code; int key; std::uint16_t word; };
// Each row has either a key or a word, the other being 0. A row with a key goes through
// wordForPress and keeps its modifiers; a row with a word is delivered as it stands, without them.
constexpr KittyKeypadRow kKittyKeypad[] = {
    // code  key          word
    {57399, 0,            0x5230},   // 0
    {57400, 0,            0x4F31},   // 1
    {57401, 0,            0x5032},
    {57402, 0,            0x5133},
    {57403, 0,            0x4B34},
    {57404, 0,            0x4C35},
    {57405, 0,            0x4D36},
    {57406, 0,            0x4737},
    {57407, 0,            0x4838},
    {57408, 0,            0x4939},   // 9
    {57409, 0,            0x532E},   // decimal point
    {57410, 0,            0xE02F},   // divide
    {57411, 0,            0x372A},   // multiply
    {57412, 0,            0x4A2D},   // subtract
    {57413, 0,            0x4E2B},   // add
    {57414, NkPadEnter,   0},
    {57415, 0,            0x0D3D},   // equal
    {57416, 0,            0x4E2B},   // separator
    {57417, NkLeft,       0},
    {57418, NkRight,      0},
    {57419, NkUp,         0},
    {57420, NkDown,       0},
    {57421, NkPgUp,       0},
    {57422, NkPgDn,       0},
    {57423, NkHome,       0},
    {57424, NkEnd,        0},
    {57425, NkIns,        0},
    {57426, NkDel,        0},
    {57427, NkCenter,     0},
};
// clang-format on

// A key as the decoder first sees it: which key, which modifiers.
struct Press {
    // Three ranges: ASCII below 80h, code page 437 bytes from 80h to FFh, and NamedKey values from
    // 100h. wordForPress treats each range differently.
    int key = 0;
    std::uint8_t mods = 0;
};

// The result of the parse functions, before any BIOS meaning is given. The kind says which of the
// other members counts: press, word or mouse.
struct Parsed {
    enum Kind { KeyPress, Word, Mouse } kind = KeyPress;
    Press press;
    std::uint16_t word = 0;
    MouseEvent mouse;
};

// Alt and Meta end in the same flag. Shift is reported as the left Shift key, since the modifier
// bits do not tell which of the two was held.
std::uint8_t shiftFlagsFor(std::uint8_t mods) {
    std::uint8_t flags = 0;
    if (mods & ModShift)
        flags |= ShiftLeft;
    if (mods & ModCtrl)
        flags |= ShiftCtrl;
    if (mods & (ModAlt | ModMeta))
        flags |= ShiftAlt;
    return flags;
}

// xterm sends modifier m as 1 + bits.
std::uint8_t modsFromParameter(int m) {
    // A missing or zero parameter means no modifiers. 5 becomes 4, which is Ctrl; 6 becomes 5,
    // Ctrl with Shift. The mask drops higher bits, so the Num Lock bit of the kitty protocol (129
    // becomes 128) does not disturb a key.
    return m > 1 ? static_cast<std::uint8_t>((m - 1) & 0x0F) : 0;
}

// Finds the key that types a character and tells whether Shift was needed for it. When no key
// matches, the result is null and the shifted argument is left as it was.
const CharRow* charRowFor(char c, bool& shifted) {
    for (const CharRow& row : kCharKeys) {
        if (row.plain == c) {
            shifted = false;
            return &row;
        }
        if (row.shifted == c) {
            shifted = c != ' ';
            return &row;
        }
    }
    return nullptr;
}

// The BIOS word of a press; false when the BIOS has none.
bool wordForPress(const Press& p, TerminalEvent& ev) {
    // Alt outranks Ctrl, and Ctrl outranks Shift, in every branch below. A press with several
    // modifiers therefore takes the word of the strongest one, apart from the function key case.
    bool alt = p.mods & (ModAlt | ModMeta);
    bool ctrl = p.mods & ModCtrl;
    bool shift = p.mods & ModShift;
    ev.kind = InputKind::Key;
    ev.shiftFlags = shiftFlagsFor(p.mods);
    if (p.key >= NkUp) {
        for (const NamedRow& row : kNamedKeys) {
            if (row.key != p.key)
                continue;
            // Terminals and desktops keep Alt with function keys for
            // themselves; Ctrl+Shift stands in for it.
            bool function = p.key >= NkF1 && p.key <= NkF12;
            // Ctrl+Shift+F1 gives 6800h, the word of Alt+F1. The shift flags are replaced too, so
            // that a program that checks them along with the word sees Alt held and nothing else.
            if (function && ctrl && shift && !alt) {
                ev.keyWord = row.alt;
                ev.shiftFlags = ShiftAlt;
            } else {
                ev.keyWord = alt ? row.alt : ctrl ? row.ctrl : shift ? row.shift : row.plain;
            }
            // A zero in the table, as for Alt with the centre key, turns into "no event". This
            // also keeps 0 free for takeKey to mean an empty queue.
            return ev.keyWord != 0;
        }
        return false;
    }
    if (p.key >= 0x80) {
        for (const LocalRow& row : kLocalLetters) {
            if (row.ch == p.key) {
                ev.keyWord =
                    static_cast<std::uint16_t>(row.scan << 8 | (alt ? AltLocalChar : row.ch));
                return true;
            }
        }
        // A character that is on neither keyboard layout here has no scan code, so no Alt or Ctrl
        // word can be built for it. Without them it goes out as the bare byte with scan code 0: é
        // becomes 0082h.
        if (alt || ctrl)
            return false;
        ev.keyWord = static_cast<std::uint8_t>(p.key);
        return true;
    }
    bool shiftedChar = false;
    const CharRow* row = charRowFor(static_cast<char>(p.key), shiftedChar);
    if (row == nullptr)
        return false;
    // A plain terminal sends "A" or "!" without any modifier, so the Shift that must have been
    // held is worked out from the character.
    if (shiftedChar)
        ev.shiftFlags |= ShiftLeft;
    bool letter = row->plain >= 'a' && row->plain <= 'z';
    if (alt) {
        // Most Alt words are the scan code with character 0: Alt+A is 1E00h. The loop then
        // overwrites this for the keys that differ, so Alt+1 becomes 7800h instead of 0200h.
        ev.keyWord = static_cast<std::uint16_t>(row->scan << 8);
        for (const CtrlRow& special : kAltSpecials) {
            if (special.plain == row->plain)
                ev.keyWord = special.word;
        }
        return true;
    }
    if (ctrl) {
        if (letter) {
            // The character is the letter's place in the alphabet: Ctrl+A gives 1E01h and Ctrl+Z
            // gives 2C1Ah.
            ev.keyWord = static_cast<std::uint16_t>(row->scan << 8 | (row->plain - 'a' + 1));
            return true;
        }
        for (const CtrlRow& special : kCtrlSymbols) {
            if (special.plain == row->plain) {
                ev.keyWord = special.word;
                return true;
            }
        }
        return false;
    }
    // A keyboard protocol may report the unshifted letter with a Shift modifier, so "a" with Shift
    // has to become "A" here and gives 1E41h. A letter that arrives as "A" already is unchanged.
    char ch = static_cast<char>(p.key);
    if (shift && letter)
        ch = row->shifted;
    ev.keyWord = static_cast<std::uint16_t>(row->scan << 8 | static_cast<std::uint8_t>(ch));
    return true;
}

// Declared ahead of its body because eventForParsed calls it first.
Press pressForControl(unsigned char b);

// Turns a parsed press into the event: Ctrl+C is Ctrl-Break, Ctrl+\ the
// Shift variant of it (a terminal cannot send Shift with Ctrl+C).
bool eventForParsed(const Parsed& parsed, TerminalEvent& ev) {
    if (parsed.kind == Parsed::Mouse) {
        ev.kind = InputKind::Mouse;
        ev.mouse = parsed.mouse;
        return true;
    }
    if (parsed.kind == Parsed::Word) {
        // Keypad words bypass wordForPress, which would look the character up in the main block of
        // the keyboard and give the wrong scan code.
        ev.kind = InputKind::Key;
        ev.keyWord = parsed.word;
        ev.shiftFlags = 0;
        return true;
    }
    Press p = parsed.press;
    bool alt = p.mods & (ModAlt | ModMeta);
    // Keyboard modes that report Ctrl+J, Ctrl+H, Ctrl+I and Ctrl+M as
    // themselves keep them the keys their control bytes are elsewhere, so
    // the stand-ins (Ctrl+J for Ctrl+Enter) work in every terminal.
    if (p.mods == ModCtrl && p.key >= 'a' && p.key <= 'z') {
        // The letter is turned into its control byte and read back as a key. Ctrl+J is byte 10 and
        // becomes Ctrl+Enter, 1C0Ah; Ctrl+A is byte 1, which comes back as the same letter, so the
        // press stays as it is. With another modifier held, the letter is kept.
        Press plain = pressForControl(static_cast<unsigned char>(p.key - 'a' + 1));
        if (plain.key >= NkUp)
            p = plain;
    }
    // The raw byte 03h arrives here as "c" with Ctrl, so old and new keyboard modes share this
    // test. With Alt held it is no break: Ctrl+Alt+C falls through to the Alt word 2E00h.
    if ((p.mods & ModCtrl) && !alt) {
        if (p.key == 'c' || p.key == 'C') {
            ev.kind = InputKind::Break;
            ev.shiftFlags = static_cast<std::uint8_t>(
                ShiftCtrl | ((p.mods & ModShift) || p.key == 'C' ? ShiftLeft : 0));
            return true;
        }
        if (p.key == '\\' || p.key == '|') {
            ev.kind = InputKind::Break;
            ev.shiftFlags = ShiftCtrl | ShiftLeft;
            return true;
        }
    }
    return wordForPress(p, ev);
}

// A control byte or DEL as the key a terminal sends it for.
Press pressForControl(unsigned char b) {
    switch (b) {
    case 0x00:
        return {'2', ModCtrl};
    case 0x08:
    case 0x7F:
        return {NkBackspace, 0};
    case 0x09:
        return {NkTab, 0};
    case 0x0A:
        return {NkEnter, ModCtrl};
    case 0x0D:
        return {NkEnter, 0};
    case 0x1B:
        return {NkEsc, 0};
    case 0x1C:
        return {'\\', ModCtrl};
    case 0x1D:
        return {']', ModCtrl};
    case 0x1E:
        return {'6', ModCtrl};
    case 0x1F:
        return {'-', ModCtrl};
    default:
        // Reached by the remaining bytes 01h to 1Ah, which map to Ctrl with "a" to "z". The caller
        // must pass only control bytes or 7Fh, since a printable byte would give a meaningless
        // key.
        return {'a' + b - 1, ModCtrl};
    }
}

// A press for a Unicode code point from a CSI u or modifyOtherKeys report.
bool pressForCodePoint(int cp, std::uint8_t mods, Press& out) {
    // Tab, Enter, Esc and Backspace are taken out first because they have control codes as code
    // points but need named keys to get their modified words, such as 0F00h for Shift+Tab.
    switch (cp) {
    case 9:
        out = {NkTab, mods};
        return true;
    case 13:
        out = {NkEnter, mods};
        return true;
    case 27:
        out = {NkEsc, mods};
        return true;
    case 8:
    case 127:
        out = {NkBackspace, mods};
        return true;
    default:
        break;
    }
    if (cp >= 0x20 && cp < 0x7F) {
        out = {cp, mods};
        return true;
    }
    // Beyond ASCII, only characters of code page 437 can be passed on, since a key word has just
    // one byte for the character.
    int b = unicodeToCp437(static_cast<char32_t>(cp));
    if (b < 0)
        return false;
    out = {b, mods};
    return true;
}

// Reads one character from its lead byte and returns it with the given modifiers. An unfinished
// character is Partial until the input is settled, and then it is dropped whole.
DecodeResult parseUtf8(std::string_view s, std::size_t at, bool settled, std::uint8_t mods,
                       Parsed& out, std::size_t& consumed) {
    auto lead = static_cast<unsigned char>(s[at]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead >= 0xF8) {
        consumed = at + 1;
        return DecodeResult::NotMine;
    }
    // The mask keeps the payload bits of the lead byte: 1Fh, 0Fh or 07h for two, three or four
    // bytes. For C3h BCh this leaves 3, and the loop adds 3Ch to make U+00FC.
    char32_t cp = lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= s.size()) {
            consumed = s.size();
            return settled ? DecodeResult::NotMine : DecodeResult::Partial;
        }
        auto c = static_cast<unsigned char>(s[at + i]);
        if ((c & 0xC0) != 0x80) {
            // The byte that does not fit is left for the next call, as it may start a key of its
            // own: C3h followed by "A" loses only C3h.
            consumed = at + i;
            return DecodeResult::NotMine;
        }
        cp = cp << 6 | (c & 0x3F);
    }
    consumed = at + length;
    if (!pressForCodePoint(static_cast<int>(cp), mods, out.press))
        return DecodeResult::NotMine;
    out.kind = Parsed::KeyPress;
    return DecodeResult::Complete;
}

// Splits at semicolons and marks an empty field as -1, so the result has at least one element:
// "1;5" gives 1 and 5, ";5" gives -1 and 5. Whatever follows a colon within a field is skipped, so
// "97:65;5" reads as 97 and 5.
std::vector<int> parameters(std::string_view text) {
    std::vector<int> out;
    int value = -1;
    bool sub = false;
    for (char c : text) {
        if (c == ';') {
            out.push_back(value);
            value = -1;
            sub = false;
        } else if (c == ':') {
            sub = true;
        } else if (c >= '0' && c <= '9' && !sub) {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            // Capping after each digit keeps the next multiplication by ten within an int, however
            // many digits arrive.
            if (value > 0xFFFFF)
                value = 0xFFFFF;
        }
    }
    out.push_back(value);
    return out;
}

int parameterOr(const std::vector<int>& p, std::size_t i, int fallback) {
    return i < p.size() && p[i] >= 0 ? p[i] : fallback;
}

// Takes the parameters with their leading "<". "<0;10;5" with final M is the left button pressed
// at column 10, row 5; with final m it is released. Unlike the legacy form, a release here names
// its button.
DecodeResult mouseFromSgr(std::string_view params, char final, Parsed& out) {
    std::vector<int> p = parameters(params.substr(1));
    if (p.size() != 3 || p[0] < 0 || p[1] < 1 || p[2] < 1)
        return DecodeResult::NotMine;
    int b = p[0];
    out.kind = Parsed::Mouse;
    out.mouse.column = p[1];
    out.mouse.row = p[2];
    out.mouse.wheel = (b & MouseWheelBit) != 0;
    out.mouse.motion = (b & MouseMotionBit) != 0;
    out.mouse.button = b & MouseButtonMask;
    out.mouse.pressed = final == 'M';
    return DecodeResult::Complete;
}

// CSI code ; modifiers u: the kitty keyboard protocol, and xterm's
// modifyOtherKeys in its other format.
DecodeResult codePointKey(const std::vector<int>& p, Parsed& out) {
    // A missing code stays -1, which matches no key and ends as NotMine.
    int code = parameterOr(p, 0, -1);
    std::uint8_t mods = modsFromParameter(parameterOr(p, 1, 1));
    for (const KittyKeypadRow& row : kKittyKeypad) {
        if (row.code != code)
            continue;
        if (row.key != 0) {
            out.kind = Parsed::KeyPress;
            out.press = {row.key, mods};
        } else {
            out.kind = Parsed::Word;
            out.word = row.word;
        }
        return DecodeResult::Complete;
    }
    if (!pressForCodePoint(code, mods, out.press))
        return DecodeResult::NotMine;
    out.kind = Parsed::KeyPress;
    return DecodeResult::Complete;
}

DecodeResult tildeKey(const std::vector<int>& p, char final, Parsed& out) {
    int number = parameterOr(p, 0, 0);
    std::uint8_t mods = modsFromParameter(parameterOr(p, 1, 1));
    // rxvt marks the modifiers with the final byte instead.
    if (final == '^')
        mods |= ModCtrl;
    else if (final == '$')
        mods |= ModShift;
    else if (final == '@')
        mods |= ModCtrl | ModShift;
    // The modifyOtherKeys form carries the character third: "CSI 27;5;99~" is code 99 with Ctrl,
    // thus Ctrl+C. It has to be caught before the table, where 27 is no key.
    if (number == 27 && final == '~') {
        if (!pressForCodePoint(parameterOr(p, 2, -1), modsFromParameter(parameterOr(p, 1, 1)),
                               out.press))
            return DecodeResult::NotMine;
        out.kind = Parsed::KeyPress;
        return DecodeResult::Complete;
    }
    for (const TildeRow& row : kTildeKeys) {
        if (row.number == number) {
            out.kind = Parsed::KeyPress;
            out.press = {row.key, mods};
            return DecodeResult::Complete;
        }
    }
    return DecodeResult::NotMine;
}

DecodeResult finalKey(char final, std::uint8_t mods, Parsed& out) {
    for (const FinalRow& row : kFinalKeys) {
        if (row.final == final) {
            out.kind = Parsed::KeyPress;
            out.press = {row.key, static_cast<std::uint8_t>(mods | row.mods)};
            return DecodeResult::Complete;
        }
    }
    return DecodeResult::NotMine;
}

// ESC [ ... : control sequences.
DecodeResult parseCsi(std::string_view s, std::size_t at, bool settled, Parsed& out,
                      std::size_t& consumed) {
    // Skips ESC and "[". From here on, consumed is set on every way out, also for sequences that
    // are not understood, so that their bytes are not typed into the program.
    std::size_t i = at + 2;
    if (i >= s.size()) {
        if (!settled) {
            consumed = s.size();
            return DecodeResult::Partial;
        }
        // ESC [ and nothing more: Alt+[.
        consumed = i;
        out.kind = Parsed::KeyPress;
        out.press = {'[', ModAlt};
        return DecodeResult::Complete;
    }
    // Linux console F1..F5: ESC [ [ A..E.
    if (s[i] == '[') {
        if (i + 1 >= s.size()) {
            consumed = s.size();
            return settled ? DecodeResult::NotMine : DecodeResult::Partial;
        }
        consumed = i + 2;
        char c = s[i + 1];
        if (c < 'A' || c > 'E')
            return DecodeResult::NotMine;
        out.kind = Parsed::KeyPress;
        out.press = {NkF1 + (c - 'A'), 0};
        return DecodeResult::Complete;
    }
    // Legacy mouse report: ESC [ M and three bytes.
    if (s[i] == 'M') {
        // The three bytes after M must be collected here, ahead of the general loop, which would
        // take M as the final byte and leave the report's data to be read as typed characters.
        if (s.size() < i + 4) {
            consumed = s.size();
            return settled ? DecodeResult::NotMine : DecodeResult::Partial;
        }
        consumed = i + 4;
        int b = static_cast<unsigned char>(s[i + 1]) - LegacyMouseOffset;
        int x = static_cast<unsigned char>(s[i + 2]) - LegacyMouseOffset;
        int y = static_cast<unsigned char>(s[i + 3]) - LegacyMouseOffset;
        if (b < 0 || x < 1 || y < 1)
            return DecodeResult::NotMine;
        out.kind = Parsed::Mouse;
        out.mouse.column = x;
        out.mouse.row = y;
        int button = b & MouseButtonMask;
        out.mouse.wheel = (b & MouseWheelBit) != 0;
        out.mouse.motion = (b & MouseMotionBit) != 0;
        // The legacy form does not say which button was released, so -1 stands for "unknown" and
        // applyMouseEvent then clears all buttons.
        out.mouse.button = button == MouseNoButton ? -1 : button;
        out.mouse.pressed = button != MouseNoButton;
        return DecodeResult::Complete;
    }
    std::size_t paramStart = i;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (i - at > MaxSequenceBytes) {
            consumed = i;
            return DecodeResult::NotMine;
        }
        // The dollar sign lies below the range of final bytes, yet rxvt ends Shift sequences with
        // it: "CSI 3$" is Shift+Del. It counts only after at least one parameter byte.
        bool rxvtDollar = c == '$' && i > paramStart;
        if ((c >= 0x40 && c <= 0x7E) || rxvtDollar) {
            consumed = i + 1;
            std::string_view params = s.substr(paramStart, i - paramStart);
            char final = static_cast<char>(c);
            if (!params.empty() && params[0] == '<') {
                if (final != 'M' && final != 'm')
                    return DecodeResult::NotMine;
                return mouseFromSgr(params, final, out);
            }
            // Sequences with another private marker, such as a terminal's reply "CSI ?1;2c", are
            // answers and not keys. They are consumed whole and reported as NotMine.
            if (!params.empty() && (params[0] < '0' || params[0] > ';'))
                return DecodeResult::NotMine;
            std::vector<int> p = parameters(params);
            if (final == '~' || final == '^' || final == '$' || final == '@')
                return tildeKey(p, final, out);
            if (final == 'u')
                return codePointKey(p, out);
            // rxvt: Shift with the arrows as lower-case finals.
            if (final >= 'a' && final <= 'd' && params.empty())
                return finalKey(static_cast<char>(final - 'a' + 'A'), ModShift, out);
            // The modifier is the second parameter: "CSI 1;5C" is Ctrl+Right, 7400h. A bare "CSI
            // C" falls back to 1, which means no modifiers.
            return finalKey(final, modsFromParameter(parameterOr(p, 1, 1)), out);
        }
        if (c < 0x20 || c > 0x7E) {
            // A broken sequence: drop what came before the stray byte.
            consumed = i;
            return DecodeResult::NotMine;
        }
        ++i;
    }
    consumed = s.size();
    return settled ? DecodeResult::NotMine : DecodeResult::Partial;
}

// ESC O x: single shift three (cursor keys, F1..F4, keypad).
DecodeResult parseSs3(std::string_view s, std::size_t at, bool settled, Parsed& out,
                      std::size_t& consumed) {
    std::size_t i = at + 2;
    if (i >= s.size()) {
        if (!settled) {
            consumed = s.size();
            return DecodeResult::Partial;
        }
        // Nothing followed in time, so the two bytes were Alt with a capital O. wordForPress gives
        // 1800h for it.
        consumed = i;
        out.kind = Parsed::KeyPress;
        out.press = {'O', ModAlt};
        return DecodeResult::Complete;
    }
    // Some terminals put the modifier between O and the final byte: "ESC O 5 P" is Ctrl+F1. The
    // length test lets through six digits at most, so the number cannot overflow.
    int modifier = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - at < 8)
        modifier = modifier * 10 + (s[i++] - '0');
    if (i >= s.size()) {
        consumed = s.size();
        return settled ? DecodeResult::NotMine : DecodeResult::Partial;
    }
    char final = s[i];
    consumed = i + 1;
    std::uint8_t mods = modsFromParameter(modifier);
    if (final == 'M') {
        out.kind = Parsed::KeyPress;
        out.press = {NkPadEnter, mods};
        return DecodeResult::Complete;
    }
    // rxvt: Ctrl with the arrows.
    if (final >= 'a' && final <= 'd')
        return finalKey(static_cast<char>(final - 'a' + 'A'), ModCtrl, out);
    // Tried before the general finals, and the keypad words ignore any modifier read above.
    for (const KeypadRow& row : kKeypad) {
        if (row.final == final) {
            out.kind = Parsed::Word;
            out.word = row.word;
            return DecodeResult::Complete;
        }
    }
    return finalKey(final, mods, out);
}

// Picks the parser by the first one or two bytes. The position stays an index into the whole view,
// so consumed counts from its start even when a nested call begins one byte further on.
DecodeResult parseAt(std::string_view s, std::size_t at, bool settled, Parsed& out,
                     std::size_t& consumed) {
    auto b = static_cast<unsigned char>(s[at]);
    if (b >= 0x80)
        return parseUtf8(s, at, settled, 0, out, consumed);
    if (b != Esc) {
        consumed = at + 1;
        out.kind = Parsed::KeyPress;
        out.press = (b < 0x20 || b == 0x7F) ? pressForControl(b) : Press{b, 0};
        return DecodeResult::Complete;
    }
    // A lone ESC may be the Esc key or the start of a sequence still on its way; only the settled
    // flag, which stands for elapsed time, can decide.
    if (at + 1 >= s.size()) {
        consumed = s.size();
        if (!settled)
            return DecodeResult::Partial;
        out.kind = Parsed::KeyPress;
        out.press = {NkEsc, 0};
        return DecodeResult::Complete;
    }
    auto next = static_cast<unsigned char>(s[at + 1]);
    if (next == '[')
        return parseCsi(s, at, settled, out, consumed);
    if (next == 'O')
        return parseSs3(s, at, settled, out, consumed);
    if (next == Esc) {
        // ESC ESC [ ... is Alt with a key sequence (rxvt); a doubled ESC on
        // its own is two presses of Esc.
        if (at + 2 >= s.size() && !settled) {
            consumed = s.size();
            return DecodeResult::Partial;
        }
        if (at + 2 < s.size() && (s[at + 2] == '[' || s[at + 2] == 'O')) {
            // The nested call starts at the second ESC, which is followed by "[" or "O", so it
            // goes no deeper than once. "ESC ESC [ A" becomes Alt+Up, 9800h; keypad words and
            // mouse reports have no place for the modifier and stay unchanged.
            DecodeResult r = parseAt(s, at + 1, settled, out, consumed);
            if (r == DecodeResult::Complete && out.kind == Parsed::KeyPress)
                out.press.mods |= ModAlt;
            return r;
        }
        // Only the first ESC is used up. The second is looked at afresh and may still turn out to
        // begin an Alt combination.
        consumed = at + 1;
        out.kind = Parsed::KeyPress;
        out.press = {NkEsc, 0};
        return DecodeResult::Complete;
    }
    // Alt with a plain key arrives as ESC and the key.
    if (next >= 0x80)
        return parseUtf8(s, at + 1, settled, ModAlt, out, consumed);
    consumed = at + 2;
    out.kind = Parsed::KeyPress;
    if (next < 0x20 || next == 0x7F) {
        out.press = pressForControl(next);
        out.press.mods |= ModAlt;
    } else {
        out.press = {next, ModAlt};
    }
    return DecodeResult::Complete;
}

} // namespace

// Decodes the one event at the front of the bytes. On Partial the caller keeps the bytes and tries
// again with more of them; on NotMine it skips the consumed bytes. The event is meaningful only on
// Complete.
DecodeResult decodeTerminalInput(std::string_view bytes, bool settled, TerminalEvent& event,
                                 std::size_t& consumed) {
    consumed = 0;
    if (bytes.empty())
        return DecodeResult::Partial;
    Parsed parsed;
    DecodeResult r = parseAt(bytes, 0, settled, parsed, consumed);
    // The caller moves on by this count after anything but Partial, so a zero would make its loop
    // run forever.
    if (consumed == 0)
        consumed = 1;
    if (r != DecodeResult::Complete)
        return r;
    event = TerminalEvent{};
    return eventForParsed(parsed, event) ? DecodeResult::Complete : DecodeResult::NotMine;
}

void applyMouseEvent(MouseReport& state, const MouseEvent& event) {
    if (event.wheel)
        return;
    // Positions off the screen are pulled to its edge, so a drag that leaves the screen stays at
    // the border.
    int column = event.column < 1 ? 1 : event.column > ScreenColumns ? ScreenColumns : event.column;
    int row = event.row < 1 ? 1 : event.row > ScreenRows ? ScreenRows : event.row;
    // The report counts in pixels of 8 by 8 character cells from 0: column 10 becomes 72.
    state.xPixels = (column - 1) * 8;
    state.yPixels = (row - 1) * 8;
    // Motion changes the position only. Its button field does not describe a press or release, so
    // the held buttons must stay as they are.
    if (event.motion)
        return;
    // Terminals number the buttons left, middle, right, while the mouse state has left as bit 0,
    // right as bit 1 and middle as bit 2.
    static constexpr int kButtonBits[] = {1, 4, 2};
    if (event.button < 0 || event.button > 2) {
        if (!event.pressed)
            state.buttons = 0;
        return;
    }
    if (event.pressed)
        state.buttons |= kButtonBits[event.button];
    else
        state.buttons &= ~kButtonBits[event.button];
}

void KeyboardBuffer::feed(std::string_view bytes, std::int64_t nowMs) {
    if (bytes.empty())
        return;
    // What waited the escape time alone is settled before the new bytes
    // join it, even when nobody asked in between: an Esc followed by
    // nothing in time is the Esc key, never the start of a sequence.
    settle(nowMs);
    pending_.append(bytes);
    // The escape time runs from the newest byte, so a sequence that arrives slowly in pieces stays
    // open as long as no gap reaches the limit.
    lastByteMs_ = nowMs;
    decodePending(false);
}

void KeyboardBuffer::settle(std::int64_t nowMs) {
    // A settled decode does not answer Partial, so it empties the pending bytes, and one timeout
    // resolves everything that waited.
    if (!pending_.empty() && nowMs - lastByteMs_ >= escapeDelayMs_)
        decodePending(true);
}

int KeyboardBuffer::msUntilSettle(std::int64_t nowMs) const {
    // -1 means that nothing is waiting, 0 that the time is up and settle will act now. With a
    // delay of 50 ms and the last byte 20 ms ago, the answer is 30.
    if (pending_.empty())
        return -1;
    std::int64_t left = escapeDelayMs_ - (nowMs - lastByteMs_);
    return left < 0 ? 0 : static_cast<int>(left);
}

// Decodes as many events as the bytes hold and files them as keys, break or mouse changes. An
// unfinished tail remains for the next feed or settle.
void KeyboardBuffer::decodePending(bool settled) {
    std::size_t at = 0;
    while (at < pending_.size()) {
        TerminalEvent ev;
        std::size_t used = 0;
        DecodeResult r =
            decodeTerminalInput(std::string_view(pending_).substr(at), settled, ev, used);
        if (r == DecodeResult::Partial)
            break;
        at += used;
        if (r == DecodeResult::NotMine) {
            ++dropped_;
            continue;
        }
        switch (ev.kind) {
        case InputKind::Key:
            // A full queue refuses the new key and keeps the older ones, so what was typed first
            // is still read first.
            if (keys_.size() < MaxQueuedKeys)
                keys_.push_back({ev.keyWord, ev.shiftFlags});
            else
                ++dropped_;
            break;
        case InputKind::Break:
            // A break is a flag beside the key queue, so it can be seen before the keys typed
            // ahead of it are read. Several breaks before takeBreak count as one, with the flags
            // of the last.
            break_ = true;
            breakFlags_ = ev.shiftFlags;
            break;
        case InputKind::Mouse: {
            MouseEvent event = ev.mouse;
            // Reports count from the terminal's corner, the program from its own screen. With an
            // origin of 10, terminal column 11 is column 1.
            event.column -= originColumn_;
            event.row -= originRow_;
            if (event.wheel) {
                // Button 0 of a wheel report is one step up and button 1 one step down; others add
                // nothing. The steps add up until mouse() hands them over.
                wheelSteps_ += event.button == 0 ? -1 : event.button == 1 ? 1 : 0;
                break;
            }
            bool beside = event.column < 1 || event.column > ScreenColumns || event.row < 1 ||
                          event.row > ScreenRows;
            // A click next to the screen is not for the program. Releases and motion still pass,
            // otherwise a button pressed inside and let go outside would seem held forever.
            if (beside && event.pressed && !event.motion)
                break;
            // The newest known state is the last queued one, or the current one when nothing is
            // queued. It is a reference, so a mere move overwrites it in place and does not fill
            // the queue.
            MouseReport& latest = mouseChanges_.empty() ? mouseNow_ : mouseChanges_.back();
            MouseReport next = latest;
            applyMouseEvent(next, event);
            if (next.buttons == latest.buttons) {
                latest = next;
                break;
            }
            // Nobody is asking: the oldest change is forgotten.
            if (mouseChanges_.size() >= MaxQueuedMouseChanges) {
                // The oldest state becomes the current one, just as if mouse() had taken it, so
                // the remaining changes still follow on from it.
                mouseNow_ = mouseChanges_.front();
                mouseChanges_.pop_front();
            }
            mouseChanges_.push_back(next);
            break;
        }
        }
    }
    // Removed once after the loop, because each decode works on a view into this string and the
    // position counts from its start.
    pending_.erase(0, at);
}

std::uint16_t KeyboardBuffer::takeKey() {
    if (keys_.empty())
        return 0;
    QueuedKey k = keys_.front();
    keys_.pop_front();
    // The shift state changes when a key is taken, not when it is typed, so it belongs to the key
    // the program has just read.
    shift_ = k.flags;
    return k.word;
}

MouseReport KeyboardBuffer::mouse() {
    // Each call moves on by one button change at most. A quick press and release that arrived
    // together are thus seen in two calls, and the click is not lost.
    if (!mouseChanges_.empty()) {
        mouseNow_ = mouseChanges_.front();
        mouseChanges_.pop_front();
    }
    MouseReport out = mouseNow_;
    out.wheelSteps = wheelSteps_;
    // Wheel steps are handed out once; the next call reports only those that came since.
    wheelSteps_ = 0;
    return out;
}

bool KeyboardBuffer::takeBreak() {
    if (!break_)
        return false;
    break_ = false;
    // The flags of the break become the shift state, which lets the caller tell Ctrl+C from the
    // variant with Shift.
    shift_ = breakFlags_;
    return true;
}

} // namespace vok
