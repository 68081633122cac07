// Asking the user what to do when a disk or the printer fails.
#include "core/critical_error.h"

#include "core/exit.h"
#include "core/message_catalog.h"
#include "core/process.h"
#include "core/program.h"
#include "core/recovery.h"
#include "core/timer.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text_format.h"

namespace vok {

namespace {

// Turns a device failure into retry, abort or a counted failure. The platform calls
// criticalErrorHandler through the installed hook; while the shared count is 0 it asks the user,
// and afterwards it decides from the drive number alone. Retry leaves the count untouched, so the
// next failure asks again.
constexpr int HighestCriticalCode = 17;
constexpr int UnknownCriticalCode = 12;
constexpr int HighestDriveText = 6;
constexpr int FirstCountedDrive = 4;
constexpr int CountBeforeGivingUp = 64;

// Reads console keys until one answers: true for retry. A terminal that
// goes away meanwhile ends the program from here.
bool askRetry() {
    const char* letters = message(MsgYesNoLetters);
    for (;;) {
        while (!platform().keyWaiting()) {
            if (platform().terminalLost())
                endForLostTerminal();
            platform().render();
            platform().idle();
        }
        std::uint16_t word = platform().takeKey();
        // The character is in the low byte of the key word, and upper-casing lets either case
        // answer.
        auto ch = upcaseChar(static_cast<std::uint8_t>(word & 0xFF));
        // The tests against 0 keep an empty letter text from matching a key whose low byte is 0,
        // and keep letters[1] from being read past the terminator.
        if (letters[0] != 0 && ch == static_cast<std::uint8_t>(letters[0]))
            return true;
        if (ch == CharEsc ||
            (letters[0] != 0 && letters[1] != 0 && ch == static_cast<std::uint8_t>(letters[1])))
            return false;
    }
}

} // namespace

int& criticalErrorCount() {
    static int count = 0;
    return count;
}

bool& criticalPromptClosed() {
    static bool closed = false;
    return closed;
}

CriticalAnswer criticalErrorHandler(int errorCode, int deviceWord) {
    // Comes first so that no screen or keyboard work is started without a terminal.
    if (criticalPromptClosed())
        return CriticalAnswer::Fail;
    int drive = static_cast<std::int16_t>(deviceWord);
    if (criticalErrorCount() == 0) {
        setBreakChecking(false);
        int code = errorCode & 0xFF;
        // Codes without a text of their own share one: 31 is above 17 and becomes 12.
        if (code > HighestCriticalCode)
            code = UnknownCriticalCode;
        std::string errorTextPart = message(MsgCriticalErrorFirst + code);
        saveScreen(0);
        clearWindow();
        // The low byte picks the text, capped at the last one: 9 becomes 6. The capped value also
        // serves the test against FirstCountedDrive below.
        drive = deviceWord & 0xFF;
        if (drive > HighestDriveText)
            drive = HighestDriveText;
        std::string driveText = message(MsgDriveTextFirst + drive);
        process().errorText = formatText(message(MsgCriticalError), {errorTextPart, driveText});
        showTitle(process().errorText, whereY() + 5);
        showTitle(message(MsgCriticalPrompt), whereY() + 3);
        bool retry = askRetry();
        restoreScreen(0);
        setBreakChecking(true);
        if (retry)
            return CriticalAnswer::Retry;
    }
    if (drive < FirstCountedDrive)
        raiseAbort(RaisedByCriticalError);
    // Compares the count before raising it: old values 0 to 64 return Fail, and 65, the 66th
    // counted failure, ends the program.
    if (criticalErrorCount()++ > CountBeforeGivingUp)
        exitProgram(ExitLinkFailure);
    return CriticalAnswer::Fail;
}

void installCriticalErrorHandler() {
    platform().setCriticalErrorHook(criticalErrorHandler);
}

} // namespace vok
