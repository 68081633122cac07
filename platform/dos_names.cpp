// DOS 8.3 names.
#include "platform/dos_names.h"

#include <cstring>

namespace vok {

// Splits the name at its first dot, checks the lengths of both fields, then tests each character.
bool isDosName(const std::string& name) {
    static constexpr char kSpecials[] = "!#$%&'()-@^_`{}~";
    std::size_t dot = name.find('.');
    std::size_t base = dot == std::string::npos ? name.size() : dot;
    if (base == 0 || base > 8)
        return false;
    if (dot != std::string::npos) {
        // "AB.TXT" has size 6 and dot 2, so ext is 3; a trailing dot gives 0 and is refused.
        std::size_t ext = name.size() - dot - 1;
        if (ext == 0 || ext > 3 || name.find('.', dot + 1) != std::string::npos)
            return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == dot)
            continue;
        // strchr would match a zero byte to the end of the list, hence the separate test for 0.
        auto c = static_cast<unsigned char>(name[i]);
        // Bytes from 80h are the code page's letters, as DOS allows them.
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c >= 0x80 || (c != 0 && std::strchr(kSpecials, c) != nullptr);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace vok
