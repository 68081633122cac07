// printf-style formatting of message texts. The formats come from the
// message file, so they are interpreted here against typed arguments
// instead of being handed to the C library: a conversion without a matching
// argument prints nothing, a number where a text is expected prints the
// number, and nothing reads outside the arguments given.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace vok {

struct FormatArg {
    FormatArg(long v) : number(v) {}
    FormatArg(int v) : number(v) {}
    FormatArg(unsigned v) : number(static_cast<long>(v)) {}
    FormatArg(std::uint16_t v) : number(v) {}
    FormatArg(const char* t) : text(t ? t : ""), isText(true) {}
    FormatArg(const std::string& t) : text(t), isText(true) {}
    long number = 0;
    std::string text;
    bool isText = false;
};

// Supports %s %d %i %u %c %x %X %% with flags '-' '0', width, precision
// and the length letters l and h (ignored).
std::string formatText(const std::string& format, std::initializer_list<FormatArg> args);

} // namespace vok
