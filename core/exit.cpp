// The single exit path.
#include "core/exit.h"

#include "core/message_catalog.h"
#include "core/process.h"
#include "core/recovery.h"
#include "core/timer.h"
#include "platform/platform.h"

namespace vok {

ExitHooks& exitHooks() {
    static ExitHooks hooks;
    return hooks;
}

void exitProgram(int code) {
    ExitHooks& hooks = exitHooks();
    if (code != ExitError && hooks.closeLink)
        hooks.closeLink();
    if (hooks.sendEscape)
        hooks.sendEscape();
    removeTimerHandler();
    Platform& p = platform();
    if (code != ExitPrintHandOff) {
        p.setCursorShape(CursorShape::Normal);
        p.setVideoMode(process().initialVideoMode);
        for (Cell& c : p.videoMemory())
            c = makeCell(' ', 0x07);
        p.setCursorPosition(0, 2);
        p.render();
        if (hooks.writeFinalLogLine)
            hooks.writeFinalLogLine();
        p.suspendScreen();
        if (code == ExitCardsHandOff)
            p.consoleWrite(std::string("\n") + message(MsgHandOffDone) + "\n\n");
    } else {
        p.suspendScreen();
    }
    throw ProgramExit{code};
}

} // namespace vok
