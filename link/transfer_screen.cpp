// Screen helpers of the transfer operations.
#include "link/transfer_screen.h"

#include "core/message_catalog.h"
#include "link/serial_port.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"

#include <algorithm>

namespace vok {

// Clears rows, asks about a retry and pauses after an operation, all in the current window; the
// one shared TransferScreen is created at the first call.
TransferScreen& transferScreen() {
    static TransferScreen instance;
    return instance;
}

void clearRowsFrom(int from, int to) {
    const Window& w = screen().window;
    // Window edges are inclusive: top 0 and bottom 24 give 25 rows, and a larger to is cut to
    // that.
    to = std::min(to, w.bottom - w.top + 1);
    for (int row = from; row <= to; ++row) {
        gotoXY(1, row);
        clearToEndOfLine();
    }
}

bool askRetry(const std::string& failure) {
    clearRowsFrom(TransferTitleRow + 1, ScreenRows);
    gotoXY(1, TransferTitleRow + 2);
    writeMarkup(formatText(message(MsgRetryFormat), {linkFailureText(failure)}));
    return askYesNo(message(MsgYesNoLetters)) == AnswerYes;
}

void finalPause(int ticks) {
    SerialPort& sp = serialPort();
    if (traceOn()) {
        checkTransferKey();
        return;
    }
    waitForKey(sp.linkTrace != LinkTrace::Absent ? WaitNoLimit : ticks);
}

} // namespace vok
