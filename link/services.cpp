// The link's entries in the core, the exit path, the toolkit and the tick.
#include "link/services.h"

#include "core/options.h"
#include "core/timer.h"
#include "link/batch_dial.h"
#include "link/dial_out.h"
#include "link/serial_port.h"
#include "ui/keyboard.h"

namespace vok {

namespace {

// Plugs link functions into the key reader's call table and the tick's hooks, and turns the trace
// option into the state kept in the shared SerialPort. The port helpers look the port up at each
// call, so a port selected after wiring is used too.
bool portDataReady() {
    return readLineStatus() & LsrDataReady;
}

std::uint8_t portReadByte() {
    SerialPort& sp = serialPort();
    return sp.device ? sp.device->readByte() : 0;
}

// Switching off gives Absent, not Off, so finalPause goes back to its time limit.
void setTrace(bool on) {
    serialPort().linkTrace = on ? LinkTrace::On : LinkTrace::Absent;
}

} // namespace

void wireLinkServices() {
    KeyReaderCalls& keys = keyReaderCalls();
    keys.remoteLoginPoll = [] { remoteLoginPoll(); };
    keys.endAbandonedDial = endAbandonedDial;
    keys.idleScreen = [] { idleScreen(false); };
    keys.sendEscape = sendEscape;
    keys.setLinkTrace = setTrace;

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
