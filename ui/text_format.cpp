// Message formats interpreted against typed arguments.
#include "ui/text_format.h"

#include <cstdio>
#include <vector>

namespace vok {

namespace {

// The body comes back uncut when it already fills the width. Left alignment wins over the zero
// flag, and zeros go in behind a minus sign: -5 in width 4 gives -005.
std::string pad(std::string body, int width, bool left, bool zero) {
    if (width <= 0 || static_cast<int>(body.size()) >= width)
        return body;
    std::size_t fill = static_cast<std::size_t>(width) - body.size();
    if (left)
        return body + std::string(fill, ' ');
    if (zero) {
        std::size_t at = (!body.empty() && body[0] == '-') ? 1 : 0;
        body.insert(at, fill, '0');
        return body;
    }
    return std::string(fill, ' ') + body;
}

// One conversion: its flags, width, precision and letter.
struct Conversion {
    bool left = false;
    bool zero = false;
    int width = 0;
    // -1 means that no precision was given; a bare '.' gives 0, which cuts a %s text to nothing.
    int precision = -1;
    char letter = 0;
};

// Digits are read to the end of their run, but the value stops growing once it reaches 1000:
// "12345" yields 1234, and a long run cannot overflow.
int readCount(const std::string& format, std::size_t& i, int start) {
    int n = start;
    for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
        n = n < 1000 ? n * 10 + (format[i] - '0') : n;
    return n;
}

// Reads a conversion from format[i] (behind its '%'); i ends on its
// letter. False when the format ends first.
bool readConversion(const std::string& format, std::size_t& i, Conversion& c) {
    // '+', ' ' and '#' are read over without effect. A '0' is a flag only here, before the width;
    // in "%10d" it belongs to the number.
    for (; i < format.size() && (format[i] == '-' || format[i] == '0' || format[i] == '+' ||
                                 format[i] == ' ' || format[i] == '#');
         ++i) {
        c.left = c.left || format[i] == '-';
        c.zero = c.zero || format[i] == '0';
    }
    c.width = readCount(format, i, 0);
    if (i < format.size() && format[i] == '.') {
        ++i;
        c.precision = readCount(format, i, 0);
    }
    while (i < format.size() && (format[i] == 'l' || format[i] == 'h'))
        ++i;
    if (i >= format.size())
        return false;
    c.letter = format[i];
    return true;
}

// A letter not listed here uses up no argument: formatText prints such a conversion as written.
bool takesArgument(char letter) {
    return letter == 's' || letter == 'd' || letter == 'i' || letter == 'u' || letter == 'c' ||
           letter == 'x' || letter == 'X';
}

// A negative value under u, x or X shows as its unsigned long counterpart.
std::string numberText(long v, char letter) {
    char buf[32];
    if (letter == 'u')
        std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(v));
    else if (letter == 'x')
        std::snprintf(buf, sizeof buf, "%lx", static_cast<unsigned long>(v));
    else if (letter == 'X')
        std::snprintf(buf, sizeof buf, "%lX", static_cast<unsigned long>(v));
    else
        std::snprintf(buf, sizeof buf, "%ld", v);
    return buf;
}

// The argument as the conversion shows it.
std::string convert(const FormatArg& arg, const Conversion& c) {
    if (c.letter == 's') {
        std::string body = arg.isText ? arg.text : numberText(arg.number, 'd');
        if (c.precision >= 0 && static_cast<int>(body.size()) > c.precision)
            body.resize(static_cast<std::size_t>(c.precision));
        return pad(body, c.width, c.left, false);
    }
    if (c.letter == 'c') {
        // An empty text gives a blank, so the conversion still fills one cell.
        std::string body(1, arg.isText ? (arg.text.empty() ? ' ' : arg.text[0])
                                       : static_cast<char>(arg.number));
        return pad(body, c.width, c.left, false);
    }
    // A text under a numeric letter counts as 0. Precision adds zeros behind the sign and switches
    // the zero flag off: -5 under "%05.3d" becomes -005 and is then padded with one blank.
    std::string body = numberText(arg.isText ? 0 : arg.number, c.letter);
    if (c.precision >= 0) {
        bool neg = !body.empty() && body[0] == '-';
        std::size_t digits = body.size() - (neg ? 1 : 0);
        if (static_cast<int>(digits) < c.precision)
            body.insert(neg ? 1 : 0, static_cast<std::size_t>(c.precision) - digits, '0');
    }
    return pad(body, c.width, c.left, c.zero && c.precision < 0);
}

} // namespace

std::string formatText(const std::string& format, std::initializer_list<FormatArg> args) {
    std::vector<const FormatArg*> list;
    for (const FormatArg& a : args)
        list.push_back(&a);
    std::size_t next = 0;
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        std::size_t start = i++;
        Conversion c;
        if (!readConversion(format, i, c)) {
            // A conversion cut off by the end of the format is printed as it stands.
            out += format.substr(start);
            break;
        }
        if (c.letter == '%') {
            out += '%';
        } else if (!takesArgument(c.letter)) {
            out += format.substr(start, i - start + 1);
        } else if (next++ < list.size()) {
            // The test above has already moved next on, so the argument wanted sits at next - 1.
            // Once the arguments have run out, further conversions that need one print nothing.
            out += convert(*list[next - 1], c);
        }
    }
    return out;
}

} // namespace vok
