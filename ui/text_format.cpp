// Message formats interpreted against typed arguments.
#include "ui/text_format.h"

#include <cstdio>
#include <vector>

namespace vok {

namespace {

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

} // namespace

std::string formatText(const std::string& format, std::initializer_list<FormatArg> args) {
    std::vector<const FormatArg*> list;
    for (const FormatArg& a : args)
        list.push_back(&a);
    std::size_t next = 0;
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        std::size_t start = i++;
        bool left = false, zero = false;
        for (; i < format.size() && (format[i] == '-' || format[i] == '0' || format[i] == '+' ||
                                     format[i] == ' ' || format[i] == '#');
             ++i) {
            left = left || format[i] == '-';
            zero = zero || format[i] == '0';
        }
        int width = 0;
        for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
            width = width < 1000 ? width * 10 + (format[i] - '0') : width;
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            precision = 0;
            for (++i; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
                precision = precision < 1000 ? precision * 10 + (format[i] - '0') : precision;
        }
        while (i < format.size() && (format[i] == 'l' || format[i] == 'h'))
            ++i;
        if (i >= format.size()) {
            out += format.substr(start);
            break;
        }
        char conv = format[i];
        if (conv == '%') {
            out += '%';
            continue;
        }
        const FormatArg* arg = next < list.size() ? list[next] : nullptr;
        if (conv != 's' && conv != 'd' && conv != 'i' && conv != 'u' && conv != 'c' &&
            conv != 'x' && conv != 'X') {
            out += format.substr(start, i - start + 1);
            continue;
        }
        ++next;
        if (!arg)
            continue;
        std::string body;
        char buf[32];
        switch (conv) {
        case 's':
            if (arg->isText) {
                body = arg->text;
            } else {
                std::snprintf(buf, sizeof buf, "%ld", arg->number);
                body = buf;
            }
            if (precision >= 0 && static_cast<int>(body.size()) > precision)
                body.resize(static_cast<std::size_t>(precision));
            out += pad(body, width, left, false);
            continue;
        case 'c':
            body = std::string(1, arg->isText ? (arg->text.empty() ? ' ' : arg->text[0])
                                              : static_cast<char>(arg->number));
            out += pad(body, width, left, false);
            continue;
        default:
            break;
        }
        long v = arg->isText ? 0 : arg->number;
        if (conv == 'u')
            std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(v));
        else if (conv == 'x')
            std::snprintf(buf, sizeof buf, "%lx", static_cast<unsigned long>(v));
        else if (conv == 'X')
            std::snprintf(buf, sizeof buf, "%lX", static_cast<unsigned long>(v));
        else
            std::snprintf(buf, sizeof buf, "%ld", v);
        body = buf;
        if (precision >= 0) {
            bool neg = !body.empty() && body[0] == '-';
            std::size_t digits = body.size() - (neg ? 1 : 0);
            if (static_cast<int>(digits) < precision)
                body.insert(neg ? 1 : 0, static_cast<std::size_t>(precision) - digits, '0');
        }
        out += pad(body, width, left, zero && precision < 0);
    }
    return out;
}

} // namespace vok
