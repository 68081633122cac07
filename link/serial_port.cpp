// Port selection.
#include "link/serial_port.h"

namespace vok {

SerialPort& serialPort() {
    static SerialPort instance;
    return instance;
}

bool portExists(int index) { return platform().serialPortExists(index & 3); }

bool selectPort(int index) {
    SerialPort& sp = serialPort();
    sp.portIndex = index & 3;
    sp.device.reset();
    if (!portExists(sp.portIndex))
        return false;
    sp.device = platform().openSerial(sp.portIndex);
    return sp.device != nullptr;
}

} // namespace vok
