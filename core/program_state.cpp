// The list of the program's process-wide state. A subsystem that adds a
// state object adds its reset here.
#include "core/program_state.h"

#include "core/critical_error.h"
#include "core/last_file.h"
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/timer.h"
#include "files/file_state.h"
#include "link/batch_dial.h"
#include "link/dial_out.h"
#include "link/exchange.h"
#include "link/frames.h"
#include "link/link_log.h"
#include "link/passwords.h"
#include "link/send_cards.h"
#include "link/serial_port.h"
#include "link/transfer_screen.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/screen.h"

namespace vok {

void resetProgramState() {
    // The program core's floor.
    process() = ProcessState{};
    catalog() = MessageCatalog{};
    options() = Options{};
    resetTimer();
    criticalErrorCount() = 0;
    criticalPromptClosed() = false;
    settings() = Settings{};
    resetLastFileNote();
    // The record store and the handlers it calls.
    recordStore() = RecordStore{};
    setStoreFullHandler(nullptr);
    setFieldFormatErrorHandler(nullptr);
    setMarksChangedHandler(nullptr);
    // The toolkit.
    screen() = ScreenState{};
    keyboard() = KeyboardState{};
    keyReaderCalls() = KeyReaderCalls{};
    lineEditor() = LineEditorState{};
    // The card files.
    fileState() = FileState{};
    // The link: the port's device goes before the port.
    SerialPort& sp = serialPort();
    sp.device.reset();
    sp = SerialPort{};
    frameState() = FrameState{};
    linkLog() = LinkLogState{};
    exchangeState() = ExchangeState{};
    passwords() = PasswordState{};
    transferState() = TransferState{};
    transferScreen() = TransferScreen{};
    dialOutState() = DialOutState{};
    batchDialState() = BatchDialState{};
}

} // namespace vok
