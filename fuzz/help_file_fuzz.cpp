// Help files and the link log in the text viewer on any bytes: the first
// byte picks a help topic or the log (shown from its first or its last
// page), the next three bytes the keys pressed before Esc (paging, Home,
// End, printing the log); the rest is the file. The viewer always returns,
// puts the keyboard and click zones back, never changes the file, and
// shows and prints the text as plain characters only (the writer's
// markup aside).
#include "fuzz_support.h"

#include "core/help_viewer.h"
#include "link/link_log.h"

#include <vector>

namespace {

using namespace vok;
using vok::fuzz::check;

constexpr std::size_t KeyBytes = 3;
constexpr std::uint8_t Arrow = 0x1A; // the writer's '~'
constexpr KeyCode kKeys[] = {KeyPgDn,  KeyPgUp,   KeyHome, KeyEnd,
                             KeySpace, KeyAltF10, KeyPgDn, KeyEnd};

bool plainCells(TestPlatform& tp) {
    for (Cell cell : tp.videoMemory()) {
        const std::uint8_t c = cellChar(cell);
        if (c < ' ' && c != Arrow)
            return false;
    }
    return true;
}

bool plainPrint(const std::string& printed) {
    for (std::size_t i = 0; i < printed.size(); ++i) {
        auto b = static_cast<std::uint8_t>(printed[i]);
        if (b == '\r' && i + 1 < printed.size() && printed[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (b < ' ')
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size <= KeyBytes)
        return 0;
    TestPlatform& tp = fuzz::platformWithKeys();
    fuzz::startOnce([] { fuzz::loadMessages({{MsgViewerKeyBar, "Home End PgUp PgDn Esc"}}); });
    // Each key is given once the viewer waits for it, so that every page
    // it showed is looked at.
    static std::vector<KeyCode> keys;
    static bool pagesPlain = true;
    keys.clear();
    pagesPlain = true;
    tp.onKeysExhausted = [](TestPlatform& p) {
        pagesPlain = pagesPlain && plainCells(p);
        p.pushKey(keys.empty() ? KeyEsc : keys.back());
        if (!keys.empty())
            keys.pop_back();
    };
    fuzz::resetProgramState();
    ProcessState& ps = process();
    ps.programDrive = "C:";
    ps.programDir = "\\PROG\\";
    ps.helpPathPrefix = "C:\\PROG\\HELP.";
    linkLog().linkLogPath = "C:\\PROG\\CARDS.LOG";
    tp.printerOutput.clear();
    tp.printerSetUp = true;

    const int topics[] = {7, TopicLinkLog, TopicLinkLogEnd, 7};
    const int topic = topics[data[0] & 3];
    for (std::size_t i = KeyBytes; i >= 1; --i)
        keys.push_back(kKeys[data[i] % std::size(kKeys)]);
    const std::string bytes(reinterpret_cast<const char*>(data + 1 + KeyBytes),
                            size - 1 - KeyBytes);
    const std::string path = helpFilePath(topic);
    tp.writeHostFile(path, bytes);

    const KeyCode rightButton = keyboard().rightButtonKey;
    const int zones = screen().zoneCount;
    check(showText(topic) == 0);
    check(keyboard().inHelp == 0 && keyboard().rightButtonKey == rightButton);
    check(screen().zoneCount == zones);
    check(tp.readHostFile(path) == bytes);
    check(plainPrint(tp.printerOutput));
    check(pagesPlain);
    return 0;
}
