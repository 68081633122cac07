// The single exit path.
#include "core/exit.h"

#include "core/message_catalog.h"
#include "core/process.h"
#include "core/recovery.h"
#include "core/timer.h"
#include "link/link_log.h"
#include "link/serial_port.h"
#include "platform/platform.h"

namespace vok {

// Shuts down in a fixed order: link, ESC, timer, then screen. ExitError leaves the link unclosed
// here, and a print hand-off skips the clearing and the log line. The hand-off text follows
// suspendScreen because it goes to the plain console. Throwing ProgramExit lets destructors run
// during unwinding.
void exitProgram(int code) {
    if (code != ExitError)
        closeLink();
    sendEscape();
    removeTimerHandler();
    Platform& p = platform();
    if (code != ExitPrintHandOff) {
        p.setCursorShape(CursorShape::Normal);
        p.setVideoMode(process().initialVideoMode);
        for (Cell& c : p.videoMemory())
            c = makeCell(' ', 0x07);
        p.setCursorPosition(0, 2);
        p.render();
        if (!linkLog().exitText.empty())
            writeLog(linkLog().exitText);
        p.suspendScreen();
        if (code == ExitCardsHandOff)
            p.consoleWrite(std::string("\n") + message(MsgHandOffDone) + "\n\n");
    } else {
        p.suspendScreen();
    }
    throw ProgramExit{code};
}

} // namespace vok
