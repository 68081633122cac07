/*
 * Puts the process-wide link state into a known condition for each test and supplies the message
 * texts and the clock that assertions rely on. SetUp comes first: it starts the program up to the
 * wired stage on the test platform, attaches COM1 and names a current card file, which decides
 * where the log goes. startTransfers builds on that, replacing the messages and resetting the
 * transfer state. TearDown closes the ports while the platform is still set and only then takes
 * the platform away.
 */
#include "link_fixture.h"

#include "core/message_catalog.h"
#include "core/message_numbers.h"
#include "core/options.h"
#include "core/process.h"
#include "core/timer.h"
#include "link/exchange.h"
#include "link/frames.h"
#include "link/link_log.h"
#include "link/link_menu.h"
#include "link/passwords.h"
#include "link/send_cards.h"
#include "link/serial_port.h"
#include "link/services.h"
#include "store/record_store.h"
#include "support/start_up.h"

#include <ctime>
#include <filesystem>

namespace vok::test {

std::map<int, std::string> linkMessages() {
    return {
        {4, "TIME-OUT"},
        {5, "FRAMING"},
        {6, "PARITY"},
        {7, "OVERRUN"},
        {8, "DATA READY"},
        {38, "Line error %04X %s"},
        {39, "Connecting"},
        {40, "Trying %ld bit/s"},
        {41, "Identifying"},
        {42, "Connected at %ld bit/s"},
        {43, "Sending %s %s"},
        {44, "Again %s %s"},
        {45, "Answer %d%s%s"},
        {46, "Rejected after retries"},
        {47, "Line error while sending: %s"},
        {48, "Not acknowledged %d%s%s"},
        {56, "Command"},
        {57, "Version"},
        {178, "Password"},
        {255, "Port COM%d"},
        {256, "New port:"},
        {257, "No answer on this port"},
        {258, "Organiser found on port %d"},
        {292, "TMDRE"},
        {322, "SBMPT"},
        {323, "ERROR: "},
        {MsgPortInUse, "COM%d (%s) is in use by %s (process %d)"},
        {MsgPortInUseUnknown, "COM%d (%s) is in use by another program"},
        {MsgPortCannotOpen, "COM%d (%s) cannot be opened: %s"},
        {MsgPortGroupFix, "Join the %s group: sudo usermod -aG %s $USER, then log in again"},
        {MsgPortGone, "COM%d (%s) has gone away: %s. Plug it in again, then try again"},
    };
}

DosDateTime ClockPlatform::localDateTime() {
    if (fixedTime)
        return now;
    if (!runningTime)
        return TestPlatform::localDateTime();
    std::tm t{};
    t.tm_year = now.year - 1900;
    t.tm_mon = now.month - 1;
    t.tm_mday = now.day;
    t.tm_hour = now.hour;
    t.tm_min = now.minute;
    // 18.2 ticks make a second, so 182 ticks give 10. The sum may pass 59: after 1092 ticks from
    // 09:05:07 it is 67, which the conversion below turns into 09:06:07.
    t.tm_sec = now.second + static_cast<int>(virtualTicks * 10 / 182);
    // timegm and gmtime_r work in UTC, so the host's time zone and summer time cannot shift the
    // clock.
    std::time_t seconds = timegm(&t);
    std::tm out{};
    gmtime_r(&seconds, &out);
    DosDateTime d = now;
    d.year = out.tm_year + 1900;
    d.month = out.tm_mon + 1;
    d.day = out.tm_mday;
    d.hour = out.tm_hour;
    d.minute = out.tm_min;
    d.second = out.tm_sec;
    return d;
}

void LinkTest::SetUp() {
    StartUp with{messageTexts(MessageTableSize - 1, linkMessages())};
    with.dataDir = "\\CARDS\\";
    startUpTo(Stage::Wired, tp, with);
    com1 = ports.add(0);
    selectPort(0);
    ProcessState& ps = process();
    ps.currentFileDrive = "C:";
    ps.currentFileDir = "\\CARDS\\";
    ps.currentFileName = "PHONES";
    std::filesystem::create_directories(tp.root() + "/CARDS");
}

void LinkTest::TearDown() {
    closePorts();
    // tp is a member and dies with the fixture, so the global platform pointer must be cleared
    // before that.
    setPlatform(nullptr);
}

void LinkTest::startTransfers(const std::map<int, std::string>& own) {
    auto texts = messageTexts(MessageTableSize - 1, linkMessages());
    for (const auto& [n, text] : own)
        texts[static_cast<std::size_t>(n)] = text;
    catalog().loadLines(texts);
    ProcessState& ps = process();
    ps.programDrive = "C:";
    ps.programDir = "\\PROG\\";
    std::filesystem::create_directories(tp.root() + "/PROG");
    // These states are global and outlive a test, so leftovers of an earlier transfer in the same
    // process must be cleared.
    passwords() = PasswordState{};
    transferState() = TransferState{};
    exchangeState() = ExchangeState{};
    ASSERT_TRUE(initStore(DefaultStoreSize));
    serialPort().linkSpeedCode = SpeedCode115200;
    ps.unattended = true;
}

std::string LinkTest::logText(const std::string& dosPath) {
    if (!tp.fileExists(dosPath))
        return {};
    return tp.readHostFile(dosPath);
}

} // namespace vok::test
