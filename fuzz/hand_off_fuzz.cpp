// The hand-off file VOK_$PN.DAT on any bytes: the settings row shows the
// start of its first line between the message's braces, at most 39
// characters, as plain text (no control bytes, no markup of the writer),
// and the file is left as it was.
#include "fuzz_support.h"

#include "core/settings.h"
#include "ui/file_picker.h"

#include <cstring>

namespace {

using vok::fuzz::check;

constexpr char RowText[] = "Hand off: {|   |}";
constexpr std::size_t Prefix = 12; // up to and with "{|"

bool plain(std::uint8_t b) {
    return b >= ' ' && std::strchr("^|[]~", b) == nullptr && b != vok::ChoiceDelimiter;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vok;
    TestPlatform& tp = fuzz::platformWithKeys();
    fuzz::startOnce([] { fuzz::loadMessages({{MsgSettingHandOff, RowText}}); });
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = "C:\\VOK_$PN.DAT";
    tp.writeHostFile(path, bytes);
    const std::string row = handOffRowText();
    check(tp.readHostFile(path) == bytes);

    check(row.size() >= Prefix + 2 && row.compare(0, Prefix, RowText, Prefix) == 0);
    check(row.compare(row.size() - 2, 2, "|}") == 0);
    const std::string shown = row.substr(Prefix, row.size() - Prefix - 2);
    check(shown.size() <= 39);
    // Character by character the first line's start, markup and control
    // bytes as blanks, up to its end.
    std::size_t i = 0;
    for (; i < shown.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        const auto s = static_cast<std::uint8_t>(shown[i]);
        check(b != '\r' && b != '\n' && b != 0 && b != 0x1A);
        check(s == (plain(b) ? b : ' '));
        check(plain(s) || s == ' ');
    }
    if (shown.size() < 39 && i < bytes.size()) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        check(b == '\r' || b == '\n' || b == 0 || b == 0x1A || i >= 512);
    }
    return 0;
}
