// The link's entries in the core, the exit path, the toolkit and the tick.
#include "link/services.h"

#include "core/exit.h"
#include "core/options.h"
#include "core/timer.h"
#include "link/serial_port.h"
#include "ui/hooks.h"

namespace vok {

namespace {

bool portDataReady() { return readLineStatus() & LsrDataReady; }

std::uint8_t portReadByte() {
    SerialPort& sp = serialPort();
    return sp.device ? sp.device->readByte() : 0;
}

void setTrace(bool on) { serialPort().linkTrace = on ? LinkTrace::On : LinkTrace::Absent; }

} // namespace

void wireLinkServices() {
    ExitHooks& exits = exitHooks();
    exits.closeLink = closeLink;
    exits.sendEscape = sendEscape;

    UiHooks& ui = uiHooks();
    ui.sendEscape = sendEscape;
    ui.setLinkTrace = setTrace;

    setTickLinkHooks({portDataReady, portReadByte, sendEscape});
}

void applyLinkOptions() {
    const auto& trace = optionValue(Option::Trace);
    SerialPort& sp = serialPort();
    if (!trace)
        sp.linkTrace = LinkTrace::Absent;
    else
        sp.linkTrace = !trace->empty() && (*trace)[0] == '1' ? LinkTrace::On : LinkTrace::Off;
}

} // namespace vok
