// Start-up, the main menu loop, the records menu, quit and the hand-off item.
#include "core/program.h"

#include "core/critical_error.h"
#include "core/exit.h"
#include "core/help_viewer.h"
#include "core/hot_keys.h"
#include "core/last_file.h"
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/recovery.h"
#include "core/settings.h"
#include "core/start_picture.h"
#include "core/timer.h"
#include "core/wiring.h"
#include "files/card_files.h"
#include "link/batch_dial.h"
#include "link/dial_out.h"
#include "link/erase.h"
#include "link/link_log.h"
#include "link/link_menu.h"
#include "link/passwords.h"
#include "link/send_cards.h"
#include "link/serial_port.h"
#include "link/services.h"
#include "platform/platform.h"
#include "print/print_dialog.h"
#include "store/list_line.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/menu.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"
#include "views/card_editor.h"
#include "views/index_browser.h"

#include <cstring>
#include <new>

namespace vok {

namespace {

constexpr std::uint32_t MinimumFreeMemory = 300000;
constexpr std::uint32_t DefaultStoreSize = 0x30000;
constexpr int BitRateUnit = 100;
constexpr int ParkedPrintWaitTicks = 90;

constexpr int MainMenuTitleRow = 2;
constexpr int MainMenuFirstRow = 6;
constexpr int RecordsMenuFirstRow = 7;
// Four editor items, then F6 (or the fifth letter) for the file menu.
constexpr int RecordsMenuPositions = 5;
constexpr int HelpTopicMainMenu = 1;
constexpr int HelpTopicRecordsMenu = 6;
constexpr int HelpTopicNone = 0;
constexpr int HelpTopicNoCards = 12;
constexpr int QuitTitleRow = 3;
constexpr int QuitQuestionRow = 5;

// The F-key positions of the main menu (F2 ... F9), the hand-off's among
// them even when the catalog has no hand-off item.
constexpr int MainMenuPositions = 8;
constexpr int MainPositionSettings = 5;
constexpr KeyCode KeyBrowserItem = KeyF3;

bool catalogHasHandOff() {
    return catalog().has(MsgHandOffItem);
}

[[noreturn]] void failStartup(const std::string& name) {
    platform().consoleWrite(formatText(message(MsgCannotAllocate), {name}) + "\n");
    throw ProgramExit{ExitError};
}

// Keeps what DOS would have refused: a record store larger than the free
// memory cannot be allocated.
std::uint32_t storeSizeFromOption() {
    const auto& value = optionValue(Option::BufferKb);
    if (!value)
        return DefaultStoreSize;
    long kb = decimalValue(*value);
    long long bytes = static_cast<long long>(kb) * 1024;
    if (bytes < 0 || bytes > static_cast<long long>(platform().freeMemoryBytes()))
        failStartup(message(MsgBlockRecordStore));
    return static_cast<std::uint32_t>(bytes);
}

constexpr int PortAutomatic = 4; // no port marker

void selectStartingPort() {
    SerialPort& sp = serialPort();
    int index = readPortSetting();
    if (index == PortAutomatic)
        index = 0;
    else
        sp.tryOtherPort = false;
    if (const auto& p = optionValue(Option::Port); p && !p->empty())
        index = static_cast<unsigned char>((*p)[0]) & 3;
    if (!selectPort(index))
        selectPort(0);
}

// The starting speed code; ends the program for a bit rate it cannot use.
void chooseStartingSpeed() {
    SerialPort& sp = serialPort();
    // The speed setting's choices 0..4 are 9600..115200, speed codes 7..11.
    sp.linkSpeedCode = SpeedCode9600 + readSpeedSetting();
    const auto& b = optionValue(Option::BitRate);
    if (!b)
        return;
    long rate = decimalValue(*b);
    if (rate % BitRateUnit != 0)
        rate *= BitRateUnit;
    if (int code = linkSpeedCodeOf(rate); code >= 0) {
        sp.linkSpeedCode = code;
        return;
    }
    drawStandardScreen(1, 25);
    showTitle(message(MsgBadBitRate), whereY() + 2);
    waitForKey(WaitNoLimit);
    exitProgram(ExitError);
}

void emptyRecords() {
    resetStore();
    RecordStore& rs = recordStore();
    rs.count = 0;
    rs.savedCount = 0;
    rs.changeCount = 0;
    process().currentFileName.clear();
    process().deviceTag.clear();
}

void splitNamedFile(const std::string& named) {
    ProcessState& ps = process();
    PathParts parts = splitPath(upcaseText(named));
    ps.currentFileDrive =
        !parts.drive.empty() ? parts.drive : std::string(1, platform().currentDrive()) + ":";
    if (!parts.dir.empty() && parts.dir[0] == '\\') {
        ps.currentFileDir = parts.dir;
    } else {
        // A relative directory counts from the directory the program was
        // started in, as every other relative path does.
        std::string dir = platform().currentDirectory(ps.currentFileDrive[0]);
        if (dir.empty() || dir[0] != '\\')
            dir = "\\" + dir;
        if (dir.back() != '\\')
            dir += '\\';
        ps.currentFileDir = dir + parts.dir;
    }
    ps.currentFileName = parts.name;
    // The browse directory is a directory of the file's drive.
    ps.browseDrive = ps.currentFileDrive;
    ps.browseDir = ps.currentFileDir;
}

// Chooses the first card file and loads it (start-up step 22).
void loadFirstCardFile() {
    ProcessState& ps = process();
    bool fileNamed = optionGiven(Option::File);
    if (!fileNamed && (optionGiven(Option::DialSource) || optionGiven(Option::Message)))
        commandLineDialOut(BatchStart::BeforeLoad);

    char drive = platform().currentDrive();
    std::string dir = platform().currentDirectory(drive);
    ps.currentDir = std::string(1, drive) + ":" + (dir.empty() ? "\\" : dir);
    if (ps.currentDir.size() > 79)
        ps.currentDir.resize(79);
    if (ps.currentDir.size() == 3)
        ps.currentDir.pop_back();

    if (fileNamed) {
        splitNamedFile(*optionValue(Option::File));
    } else if (!ps.rememberedFile.empty() && platform().fileExists(ps.rememberedFile)) {
        PathParts parts = splitPath(ps.rememberedFile);
        ps.currentFileDrive = parts.drive;
        ps.currentFileDir = parts.dir;
        ps.currentFileName = parts.name;
        ps.browseDrive = ps.currentFileDrive;
        ps.browseDir = ps.currentFileDir;
    } else if (!platform().findFiles(ps.currentDir + "\\*.VOK", false).empty()) {
        ps.currentFileDrive = ps.currentDir.substr(0, 2);
        ps.currentFileDir = ps.currentDir.substr(2) + "\\";
        ps.browseDrive = ps.currentFileDrive;
        ps.browseDir = ps.currentFileDir;
    }

    process().unattended = false;
    int result = loadCardFile(SourceStart, false);
    while (result == LoadRetry)
        result = loadCardFile(SourceAsk, false);
    if (recordStore().count == 0 && result != LoadNoFiles) {
        fileMenu(FileMenuPlain, nullptr);
    } else if ((recordStore().count > 0 && optionGiven(Option::DialUser) &&
                !optionValue(Option::DialUser)->empty()) ||
               optionGiven(Option::DialSource) || optionGiven(Option::Message)) {
        commandLineDialOut(BatchStart::AfterLoad);
    }
}

void showLoadFailure() {
    openScreen(HelpTopicNone);
    if (!process().operationTitle.empty())
        showScreenTitle(process().operationTitle, 4);
    showTitle(message(MsgLoadFailed), whereY() + 4);
    waitForKey(WaitNoLimit);
}

void startUp(const std::vector<std::string>& words) {
    Platform& p = platform();
    ProcessState& ps = process();
    ps.initialVideoMode = p.videoMode();
    serialPort().tryOtherPort = p.serialPortExists(1);

    parseCommandLine(words);
    applyLinkOptions();
    ps.countryCode = p.countryCode();
    loadCatalog();

    // Help comes in the language of the messages, also when the country
    // chose it, so a German screen never opens an English help page.
    std::string language = catalog().languageText.empty() ? languageCode(catalog().languageIndex)
                                                          : catalog().languageText;
    ps.helpPathPrefix = ps.programDrive + ps.programDir + "HELP-" + language + "\\HELP.";

    if (p.freeMemoryBytes() < MinimumFreeMemory) {
        p.consoleWrite(formatText(message(MsgCannotAllocate), {message(MsgProgramTitle)}) + "\n");
        throw ProgramExit{ExitError};
    }
    initMouse();
    // Blocks 1 to 7 are the fixed-size buffers of the screen, the link and
    // the store; on this host they cannot fail where the store's can.
    installBreakHandler();
    setBreakChecking(true);

    try {
        std::uint32_t size = storeSizeFromOption();
        if (!initStore(size))
            failStartup(message(MsgBlockRecordStore));
        installListLineHandlers();

        ps.monoDisplay = p.videoMode() == 7;
        if (!ps.monoDisplay)
            p.setVideoMode(3);

        selectStartingPort();
        installTimerHandler();
        chooseStartingSpeed();
        serialPort().simulatedLink = optionGiven(Option::Simulated);
        serialPort().sendDelayTicks = options().sendDelayTicks;

        if (const auto& h = optionValue(Option::Help); h && !h->empty() && (*h)[0] == ':') {
            showText(static_cast<int>(decimalValue(h->substr(1))));
            exitProgram(ExitError);
        }
        showStartPicture();
        installCriticalErrorHandler();
        emptyRecords();
        lastFileNote(NoteRead);
        if (optionGiven(Option::Erase))
            eraseOrganiser();
    } catch (const RecoveryPoint&) {
        exitProgram(ExitError);
    }
}

// An unattended run is asked for on the command line.
bool unattendedStart() {
    const auto& user = optionValue(Option::DialUser);
    return optionGiven(Option::DialSource) || optionGiven(Option::Message) ||
           (user && !user->empty()) || optionGiven(Option::RemoteRun) || optionGiven(Option::Erase);
}

void startWithCards() {
    bool parked = optionGiven(Option::StartSettings) || optionGiven(Option::StartPrint) ||
                  optionGiven(Option::StartMenu);
    if (parked) {
        // The parked file goes only once its cards are in the store, so a
        // file that cannot be read is still there for another try.
        if (readParkedCards())
            platform().deleteFile(programFile("VOK_$BF.DAT"));
        if (optionGiven(Option::StartPrint)) {
            waitForKey(ParkedPrintWaitTicks);
            printDialog();
        } else if (optionGiven(Option::StartSettings)) {
            settingsDialog(keyboard().mouseState);
        }
        return;
    }
    // Cards a dial-out from the menu had put aside when the program was
    // ended come back first; an unattended run leaves them for the user.
    if (!unattendedStart() && takeBackRunCards())
        return;
    // The first card file is chosen on the program's own screen, with the
    // help of the file dialogue while no cards are loaded.
    openScreen(HelpTopicNoCards);
    try {
        loadFirstCardFile();
    } catch (const LoadAbortPoint&) {
        showLoadFailure();
    } catch (const StoreFullError&) {
        showLoadFailure();
    }
}

// One row a main-menu item, in display order; the hand-off item only when
// the catalog has its text.
struct MainMenuRow {
    int message;
    void (*run)();
};

// clang-format off
// message               what it runs
const MainMenuRow kMainMenu[] = {
    {MsgMainItemFirst,     [] { recordsMenu(nullptr); }},
    {MsgMainItemFirst + 1, [] { while (runIndexBrowser() != 0) {} }},
    {MsgMainItemFirst + 2, [] { while (printDialog() != 0) {} }},
    {MsgMainItemFirst + 3, [] { linkMenu(0); }},
    {MsgMainItemFirst + 4, [] { fileMenu(FileMenuPlain, nullptr); }},
    {MsgMainItemFirst + 5, [] { settingsDialog(0); }},
    {MsgHandOffItem,       handOff},
    {MsgMainQuitItem,      [] { quit(nullptr); }},
};
// clang-format on
static_assert(std::size(kMainMenu) == MainMenuPositions);

void drawMainMenu() {
    openScreen(HelpTopicMainMenu);
    showFileLine();
    showRecordCounts();
    setCursorShape(0);
    openMenu(message(MsgMainTitle), MainMenuTitleRow, MainMenuFirstRow, false);
    for (const MainMenuRow& row : kMainMenu) {
        if (row.message == MsgHandOffItem && !catalogHasHandOff())
            continue;
        addMenuItem(message(row.message));
    }
}

// Reads keys until one selects an item position; -1 when a hot key ran
// instead.
int readMainSelection(bool& browserAtStart) {
    for (;;) {
        KeyCode key;
        if (browserAtStart) {
            browserAtStart = false;
            key = KeyBrowserItem;
        } else {
            key = waitKey();
        }
        if (key == KeyIns)
            keyboard().pendingHotKey = hotKeyLetter(HotKeyNewCard);
        else if (key == KeyDel && recordStore().count > 0)
            keyboard().pendingHotKey = hotKeyLetter(HotKeyDeleteCard);
        if (dispatchHotKey(2) != 2)
            return -1;
        if (int item = menuItemOfKey(key, message(MsgMainLetters), MainMenuPositions); item >= 0)
            return item;
        platform().beep();
    }
}

// Runs the item at a menu position; without the hand-off item the
// positions after the settings move up by one.
void runSelection(int position) {
    int row = position;
    if (!catalogHasHandOff() && position > MainPositionSettings)
        ++row;
    if (row >= static_cast<int>(std::size(kMainMenu))) {
        platform().beep();
        return;
    }
    kMainMenu[row].run();
}

[[noreturn]] void mainMenuLoop() {
    bool firstDrawing = true;
    bool browserAtStart = optionGiven(Option::StartBrowser);
    setOptionValue(Option::StartBrowser, std::nullopt);
    process().mainLoopRunning = true;
    for (;;) {
        if (process().currentPosition < 0)
            process().currentPosition = 0;
        try {
            process().operationTitle.clear();
            process().monoDisplay = platform().videoMode() == 7;
            screen().slots[0].state = 0;
            screen().outputSuppressed = false;
            // An operation that was interrupted must not leave the log silenced.
            linkLog().logSuppressed = false;
            closeSecondaryList();

            if (optionGiven(Option::RemoteRun))
                unattendedRemoteRun();
            if (dispatchHotKey(0) != 0)
                continue;
            drawMainMenu();
            setBreakChecking(true);
            if (firstDrawing && keyboard().mouseState != MouseNone)
                showPointer();
            firstDrawing = false;

            int selection = readMainSelection(browserAtStart);
            if (selection < 0)
                continue;
            runSelection(selection);
        } catch (const ShiftAbortPoint&) {
        } catch (const AbortPoint&) {
        } catch (const LoadAbortPoint&) {
            showLoadFailure();
        } catch (const StoreFullError&) {
            showLoadFailure();
        }
    }
}

void storeFull() {
    raiseLoadAbort(RaisedByBreak);
}

} // namespace

void recordsMenu(const char* title) {
    for (;;) {
        openScreen(HelpTopicRecordsMenu);
        setWindow(WindowContent);
        clearWindow();
        setCursorShape(0);
        showFileLine();
        openMenu(title ? title : message(MsgRecordsTitle), MainMenuTitleRow, RecordsMenuFirstRow,
                 true);
        for (int i = 0; i < 4; ++i)
            addMenuItem(message(MsgRecordsItemFirst + i));

        int item = -1;
        while (item < 0) {
            KeyCode key = waitKey();
            auto ch = static_cast<char>(upcaseChar(static_cast<std::uint8_t>(key & 0xFF)));
            if (key == KeyIns) {
                item = 0;
            } else if (key == KeyDel) {
                item = 2;
            } else if (keyboard().pendingHotKey != 0 &&
                       (keyboard().pendingHotKey & 0xFF) == hotKeyLetter(HotKeyRecordsMenu)) {
                keyboard().pendingHotKey = 0;
                item = 1;
            } else if ((key & 0xFF) == CharEsc || ch == ' ') {
                return;
            } else {
                item = menuItemOfKey(key, message(MsgRecordsLetters), RecordsMenuPositions);
                if (item < 0)
                    platform().beep();
            }
        }

        // clang-format off
        // item:              0  1  2   3
        constexpr EditorMode kEditorModes[] = {EditorNew, EditorView, EditorDelete, EditorTemplate};
        // clang-format on
        if (item < 4)
            runCardEditor(kEditorModes[item], EditorFromMenu);
        else if (item == 4)
            fileMenu(FileMenuPlain, nullptr);
        if (keyboard().keyShift == ShiftEscape)
            return;
        title = nullptr;
    }
}

bool cardsNeedSaving() {
    const RecordStore& rs = recordStore();
    if (rs.changeCount + rs.flaggedCount == 0)
        return false;
    return rs.count != 0 || !passwordsEmpty() || rs.hasTemplate;
}

void endForLostTerminal() {
    // Nobody can answer a question now: every further disk error fails at
    // once, and a second loss on the way out ends without more ado.
    if (criticalPromptClosed())
        exitProgram(ExitError);
    criticalPromptClosed() = true;
    bool parked = false;
    if (cardsNeedSaving()) {
        try {
            parked = writeParkedCards();
        } catch (const RecoveryPoint&) {
            parked = false;
        }
    }
    exitProgram(parked ? ExitCardsHandOff : ExitError);
}

void quit(const char* title) {
    // A card changed in the editor is not in the store yet.
    if (title == nullptr && !settleOpenCard())
        return;
    ProcessState& ps = process();
    const bool nothingToSave = !cardsNeedSaving();

    if (!nothingToSave) {
        bool saved = false;
        if (title == nullptr) {
            saveScreen(0);
            saved = true;
            drawStandardScreen(1, 25);
        } else {
            // The caller's dialogue gives way: its title is shown again here.
            setWindow(WindowContent);
            clearWindow();
        }
        showFileLine();
        showRecordCounts();
        normalisePasswords(false);
        setBreakChecking(false);
        showScreenTitle(title ? title : message(MsgQuitTitle), QuitTitleRow);
        offerUnsentCards(0);
        // Below the title, inside the frame.
        setWindow(WindowContent);
        gotoXY(1, QuitQuestionRow);

        // Asked whenever the store differs from its file: an earlier "no"
        // (the parked flag) does not answer for changes made since.
        writeMarkup(message(MsgQuitQuestion));
        int answer = askYesNo(message(MsgYesNoLetters));
        if (answer == AnswerEsc) {
            if (saved)
                restoreScreen(0);
            return;
        }
        if (answer == AnswerYes) {
            saveCardFile(false);
            // A save that was left or failed keeps the program running, so
            // the changes are not lost.
            if (recordStore().changeCount != 0) {
                if (saved)
                    restoreScreen(0);
                return;
            }
        } else {
            ps.savedStateFlags |= SavedStateParked;
            if (title == nullptr)
                writeParkedCards();
        }
    }
    if (title == nullptr)
        exitProgram(ExitNormal);
}

void handOff() {
    if (!catalogHasHandOff() || !settleOpenCard())
        return;
    writeParkedCards();
    exitProgram(ExitCardsHandOff);
}

int runProgram(const std::vector<std::string>& words) {
    wireSubsystems();
    try {
        setStoreFullHandler(storeFull);
        startUp(words);
        try {
            startWithCards();
        } catch (const RecoveryPoint&) {
            // Ctrl-Break or a cancelled critical error before the menu.
        }
        mainMenuLoop();
    } catch (const ProgramExit& e) {
        return e.code;
    }
}

} // namespace vok
