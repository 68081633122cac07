// Code page 437 on a Unicode terminal: the glyph of every byte as the PC
// screen shows it, the way back from typed characters, and the country
// upper-case map for the bytes from 80h.
#pragma once

#include <cstdint>
#include <string>

namespace vok {

// The Unicode glyph of a screen byte (00h shows blank, 01h..1Fh and 7Fh as
// the PC's symbols, FFh as a no-break space).
char32_t cp437ToUnicode(std::uint8_t ch);
// The code page 437 byte (80h..FFh) of a typed character; -1 when it has none.
int unicodeToCp437(char32_t cp);
// Upper case of a byte from 80h up; other bytes come back unchanged.
std::uint8_t cp437UpcaseHigh(std::uint8_t ch);
// Appends the UTF-8 bytes of a character.
void appendUtf8(std::string& out, char32_t cp);

} // namespace vok
