// Every piece of process-wide state back to its start, so that each test
// (or fuzz input) begins like a fresh program run.
#pragma once

#include "core/critical_error.h"
#include "core/exit.h"
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/timer.h"
#include "files/file_state.h"
#include "link/dial_out.h"
#include "link/frames.h"
#include "link/link_log.h"
#include "link/serial_port.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/screen.h"

namespace vok::test {

inline void resetProcessState() {
    process() = ProcessState{};
    catalog() = MessageCatalog{};
    settings() = Settings{};
    frameState() = FrameState{};
    timer() = TimerState{};
    keyboard() = KeyboardState{};
    lineEditor() = LineEditorState{};
    screen() = ScreenState{};
    keyReaderCalls() = KeyReaderCalls{};
    setTickLinkHooks({});
    SerialPort& sp = serialPort();
    sp.device.reset();
    sp = SerialPort{};
    options() = Options{};
    fileState() = FileState{};
    linkLog() = LinkLogState{};
    dialOutState() = DialOutState{};
    criticalErrorCount() = 0;
    criticalPromptClosed() = false;
}

} // namespace vok::test
