// The settings dialog and the option marker files behind it.
#include "core/settings.h"

#include "core/exit.h"
#include "core/message_catalog.h"
#include "core/message_numbers.h"
#include "core/options.h"
#include "core/process.h"
#include "files/card_files.h"
#include "link/serial_port.h"
#include "platform/platform.h"
#include "store/record_store.h"
#include "ui/file_picker.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/menu.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"
#include "views/card_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace vok {

namespace {

constexpr int HelpTopicSettings = 46;
constexpr int TitleRow = 2;
constexpr int FirstItemRow = 7;
constexpr int FirstFunctionKey = 2;
constexpr int ChooserTitleRow = 2;
constexpr int ChooserListRow = 6;
constexpr int ChooserPromptColumn = 5;
constexpr int ChooserPromptRow = 4;
constexpr int ChooserNoMatchRow = 4;
constexpr int ChooserFieldLength = 8;
constexpr int ChooserEditFlags =
    EditListMode | EditAutoSearch | EditOfferAndSearch | EditKeepList; // 1441h
constexpr std::uint8_t ScanZoneKey = 0xC1;
constexpr std::size_t HandOffTextLimit = 39;
constexpr std::size_t HandOffReadBytes = 512;
constexpr int MonoVideoMode = 7;
constexpr int ColourVideoMode = 3;
constexpr const char* HandOffFileName = "VOK_$PN.DAT";
constexpr const char* HandOffOpen = "{|";
constexpr const char* HandOffClose = "|}";

// clang-format off
// Marker names of each setting, in the order of the row's choices; null
// where the choice has no marker (the default).
constexpr const char* kPortMarkers[]      = {"OPT_C0", "OPT_C1", "OPT_C2", "OPT_C3"};
constexpr int         kPortOfChoice[]     = {0, 1, -1, 2, 3};   // choice -> port index
constexpr int         kChoiceOfPort[]     = {0, 1, 3, 4, PortChoiceAutomatic}; // index -> choice
constexpr const char* kDisplayMarkers[]   = {nullptr, "OPT_MONO", "OPT_LCD"};
constexpr const char* kDialLimitValues[]  = {"7", "8", "9", "10", "20", "30"};
constexpr const char* kRemoteMarker       = "OPT_REM";
constexpr int         PrinterChoices      = 3;
// clang-format on

using ReadSetting = int (*)();
using ChangeSetting = void (*)(int current, int choice);

// One row of the dialog: its text, help, and how it reads and changes its
// setting.
struct SettingRow {
    int message;
    int helpTopic;
    ReadSetting read;     // current choice in message order
    ChangeSetting change; // null for the hand-off row
};

int currentPortChoice() {
    return portChoiceOfIndex(readPortSetting());
}

// clang-format off
// message              help  current choice        change handler
constexpr SettingRow kSettingRows[SettingRowCount] = {
    {MsgSettingPort,      47,  currentPortChoice,    changePort},
    {MsgSettingSpeed,     48,  readSpeedSetting,     changeSpeed},
    {MsgSettingDisplay,   49,  readDisplaySetting,   changeDisplay},
    {MsgSettingDialLimit, 50,  readDialLimitSetting, changeDialLimit},
    {MsgSettingRemote,    51,  readRemoteSetting,    changeRemote},
    {MsgSettingPrinter,   52,  readPrinterSetting,   changePrinter},
    {MsgSettingHandOff,    0,  nullptr,              nullptr},
};
// clang-format on
static_assert(std::size(kSettingRows) == SettingRowCount);

bool markerExists(const std::string& name) {
    return platform().fileExists(programFile(name));
}

// Creating or deleting a marker that fails is passed over: the setting then
// reads as before at the next drawing.
void createMarker(const std::string& name) {
    if (auto file = platform().openFile(programFile(name), OpenMode::Write))
        file->close();
}

void deleteMarker(const std::string& name) {
    if (markerExists(name))
        platform().deleteFile(programFile(name));
}

// Every marker of a family goes, so that a stray second marker cannot make
// the new choice read as something else.
void deleteMarkers(const std::string& pattern) {
    for (const DirEntry& e : platform().findFiles(programFile(pattern), false))
        platform().deleteFile(programFile(e.name));
}

std::string speedMarker(int choice) {
    // The markers name the bit rates 9600 ... 57600 in hundreds.
    return formatText("OPT_B%d", {bitRateOfCode(SpeedCode9600 + choice) / 100});
}

std::string dialLimitMarker(int choice) {
    return formatText("OPT_DT%s", {kDialLimitValues[choice]});
}

std::string printerMarker(int choice) {
    return formatText("OPT_LPT%d", {choice + 1});
}

// The choice of a change: asked (ChoiceAsk) or clicked; ChoiceCancelled
// when the user left the chooser.
int obtainChoice(int row, int current, int choice) {
    if (choice >= ChoiceClicked)
        return choice - ChoiceClicked;
    int chosen;
    do {
        chosen =
            chooseSetting(message(kSettingRows[row].message), current, kSettingRows[row].helpTopic);
    } while (chosen == ChoiceNoMatch);
    return chosen;
}

// The choice texts of a setting message, in text order.
std::vector<std::string> choicesOf(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        std::size_t open = text.find(static_cast<char>(ChoiceDelimiter), from);
        if (open == std::string::npos)
            break;
        std::size_t close = text.find(static_cast<char>(ChoiceDelimiter), open + 1);
        if (close == std::string::npos)
            break;
        out.push_back(text.substr(open + 1, close - open - 1));
        from = close + 1;
    }
    return out;
}

// Cells that the mark-up writer puts on the screen for a text, and where
// each choice's characters lie among them.
struct ChoiceSpan {
    int from = 0, to = 0; // visible offsets, to exclusive
};

int visibleLength(const std::string& text, std::vector<ChoiceSpan>* spans) {
    int cells = 0;
    bool inChoice = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<std::uint8_t>(text[i]);
        if (b == '^') {
            ++i;
            continue;
        }
        // The current choice is bracketed by '|' instead of FEh: both are
        // delimiters that the writer does not show.
        bool delimiter = b == ChoiceDelimiter || b == '|';
        if (delimiter && spans) {
            if (!inChoice)
                spans->push_back({cells, cells});
            else
                spans->back().to = cells;
            inChoice = !inChoice;
        }
        if (!delimiter)
            ++cells;
    }
    return cells;
}

// The row's message with the current choice highlighted.
std::string rowText(int row, int current) {
    std::string text = message(kSettingRows[row].message);
    int pair = 0;
    bool open = false;
    for (char& c : text) {
        if (static_cast<std::uint8_t>(c) != ChoiceDelimiter)
            continue;
        if (pair == current)
            c = '|';
        if (open)
            ++pair;
        open = !open;
    }
    return text;
}

// Moves the click zone at index |at| behind every later one, so that the
// choice zones on the same row are found first.
void moveZoneToEnd(int at) {
    ScreenState& s = screen();
    if (at < 0 || at >= s.zoneCount)
        return;
    std::rotate(s.zones + at, s.zones + at + 1, s.zones + s.zoneCount);
}

void addSettingRow(int row) {
    Settings& st = settings();
    SettingRowState& rs = st.rows[row];
    if (row == RowHandOff) {
        addMenuItem(handOffRowText());
        return;
    }
    rs.current = kSettingRows[row].read();
    const std::string text = rowText(row, rs.current);
    const int itemZone = zoneCount();
    const int functionKeyNumber = screen().nextFunctionKey;
    addMenuItem(text);
    const bool itemZoneAdded = zoneCount() > itemZone;

    // The item was written as "[Fn] - text"; its choices are found back
    // from where the writer left the cursor.
    const std::string item = formatText("[F%d] - %s", {functionKeyNumber, text});
    std::vector<ChoiceSpan> spans;
    const int prefix = visibleLength(formatText("[F%d] - ", {functionKeyNumber}), nullptr);
    const int length = visibleLength(item, nullptr);
    visibleLength(text, &spans);
    const int base = cursorScreenColumn() - length;
    const int y = cursorScreenRow();
    rs.firstZone = st.zoneCount;
    for (const ChoiceSpan& span : spans) {
        int key = static_cast<int>(SettingZoneKey) + st.zoneCount++;
        if (span.to > span.from)
            addClickZone(base + prefix + span.from, y, base + prefix + span.to - 1, y,
                         static_cast<std::uint16_t>(key));
    }
    rs.lastZone = st.zoneCount - 1;
    if (itemZoneAdded)
        moveZoneToEnd(itemZone);
}

void addSettingRows() {
    for (int row = 0; row < SettingRowCount; ++row)
        addSettingRow(row);
}

void drawDialog(int& menuZones) {
    openScreen(HelpTopicSettings);
    setWindow(WindowContent);
    clearWindow();
    setCursorShape(0);
    showFileLine();
    std::string title = message(MsgSettingsTitle);
    title.erase(std::remove(title.begin(), title.end(), '|'), title.end());
    openMenu(title, TitleRow, FirstItemRow, true);
    menuZones = zoneCount();
    resetOptionRows();
    addSettingRows();
}

void rebuildRows(int menuZones) {
    ScreenState& s = screen();
    setZoneCount(menuZones);
    s.nextMenuRow = FirstItemRow;
    s.nextFunctionKey = FirstFunctionKey;
    settings() = Settings{};
    addSettingRows();
}

// The row of a choice zone key, with the choice; false when none holds it.
bool rowOfZone(int zone, int& row, int& choice) {
    const Settings& st = settings();
    for (int r = 0; r < SettingRowCount; ++r) {
        const SettingRowState& rs = st.rows[r];
        if (rs.firstZone >= 0 && zone >= rs.firstZone && zone <= rs.lastZone) {
            row = r;
            choice = zone - rs.firstZone;
            return true;
        }
    }
    return false;
}

// The cards are parked before the hand-off so that the outside step's
// restart ("/so") finds them; a park that fails keeps the program running.
void handOffToSetup() {
    if (recordStore().count > 0 && !writeParkedCards()) {
        clearWindow();
        showTitle(formatText(message(MsgFileNotWritten), {programFile("VOK_$BF.DAT")}), 4);
        waitForKey(WaitNoLimit);
        return;
    }
    exitProgram(ExitSettingsHandOff);
}

// Reads keys until one picks a row (or a click changed a row in place);
// -1 ends the dialog.
int readRow(int menuZones, bool& redraw) {
    for (;;) {
        KeyCode key = waitKey();
        auto ch = static_cast<std::uint8_t>(upcaseChar(static_cast<std::uint8_t>(key & 0xFF)));
        auto scan = static_cast<std::uint8_t>(key >> 8);
        if (scan == ScanZoneKey) {
            int row = 0, choice = 0;
            if (!rowOfZone(key & 0xFF, row, choice))
                continue;
            SettingRowState& rs = settings().rows[row];
            if (choice == rs.current)
                continue;
            kSettingRows[row].change(rs.current, ChoiceClicked + choice);
            closeSecondaryList();
            if (row == RowDisplay) {
                redraw = true;
                return -1;
            }
            rebuildRows(menuZones);
            continue;
        }
        if (ch == CharEsc || ch == ' ')
            return -1;
        if (int row = menuItemOfKey(key, message(MsgSettingLetters), SettingRowCount); row >= 0)
            return row;
        platform().beep();
    }
}

} // namespace

Settings& settings() {
    static Settings instance;
    return instance;
}

void resetOptionRows() {
    settings() = Settings{};
}

int readPortSetting() {
    for (int i = 0; i < 4; ++i)
        if (markerExists(kPortMarkers[i]))
            return i;
    return 4;
}

int portChoiceOfIndex(int portIndex) {
    return kChoiceOfPort[std::clamp(portIndex, 0, 4)];
}

int readSpeedSetting() {
    for (int i = 0; i < 4; ++i)
        if (markerExists(speedMarker(i)))
            return i;
    return SpeedChoice115200;
}

int readDisplaySetting() {
    if (markerExists(kDisplayMarkers[DisplayChoiceMono]))
        return DisplayChoiceMono;
    if (markerExists(kDisplayMarkers[DisplayChoiceLcd]))
        return DisplayChoiceLcd;
    return DisplayChoiceColour;
}

int readDialLimitSetting() {
    for (int i = 0; i < static_cast<int>(std::size(kDialLimitValues)); ++i)
        if (markerExists(dialLimitMarker(i)))
            return i;
    return DialLimitChoiceDefault;
}

int readRemoteSetting() {
    return markerExists(kRemoteMarker) ? 1 : 0;
}

int readPrinterSetting() {
    for (int c = 1; c < PrinterChoices; ++c)
        if (markerExists(printerMarker(c)))
            return c;
    return 0;
}

void changePort(int current, int choice) {
    int c = obtainChoice(RowPort, current, choice);
    if (c < 0 || c == current || c >= static_cast<int>(std::size(kPortOfChoice)))
        return;
    if (c == PortChoiceAutomatic) {
        deleteMarkers("OPT_C?");
        return;
    }
    SerialPort& sp = serialPort();
    const int previous = sp.portIndex;
    const int port = kPortOfChoice[c];
    if (!selectPort(port)) {
        selectPort(previous);
        platform().beep();
        return;
    }
    deleteMarkers("OPT_C?");
    createMarker(kPortMarkers[port]);
    sp.tryOtherPort = false;
}

void changeSpeed(int current, int choice) {
    int c = obtainChoice(RowSpeed, current, choice);
    if (c < 0 || c == current || c > SpeedChoice115200)
        return;
    for (int i = 0; i < 4; ++i)
        deleteMarker(speedMarker(i));
    serialPort().linkSpeedCode = SpeedCode9600 + c;
    if (c < SpeedChoice115200)
        createMarker(speedMarker(c));
}

void changeDisplay(int current, int choice) {
    int c = obtainChoice(RowDisplay, current, choice);
    if (c < 0 || c == current || c > DisplayChoiceLcd)
        return;
    Platform& p = platform();
    ProcessState& ps = process();
    for (const char* marker : kDisplayMarkers)
        if (marker)
            deleteMarker(marker);
    ps.lcdDisplay = c == DisplayChoiceLcd;
    // The pointer is taken down and put back at its place, as a reset of
    // the driver after a mode change would.
    KeyboardState& kb = keyboard();
    if (kb.mouseState != MouseNone) {
        hidePointer();
        showPointer();
    }
    if (c != DisplayChoiceColour) {
        createMarker(kDisplayMarkers[c]);
        if (p.videoMode() != MonoVideoMode) {
            int previous = p.videoMode();
            p.setVideoMode(MonoVideoMode);
            if (!p.monochromeAdapter() || p.videoMode() != MonoVideoMode) {
                p.setVideoMode(previous);
                deleteMarker(kDisplayMarkers[c]);
            }
        }
    } else {
        p.setVideoMode(ColourVideoMode);
    }
    ps.monoDisplay = p.videoMode() == MonoVideoMode;
    ps.lcdDisplay = c == DisplayChoiceLcd && ps.monoDisplay;
}

void changeDialLimit(int current, int choice) {
    int c = obtainChoice(RowDialLimit, current, choice);
    if (c < 0 || c == current || c >= static_cast<int>(std::size(kDialLimitValues)))
        return;
    deleteMarkers("OPT_DT*");
    setOptionValue(Option::DialLimit, std::nullopt);
    if (c != DialLimitChoiceDefault) {
        createMarker(dialLimitMarker(c));
        setOptionValue(Option::DialLimit, std::string(kDialLimitValues[c]));
    }
}

void changeRemote(int current, int choice) {
    int c = obtainChoice(RowRemote, current, choice);
    if (c < 0 || c == current || c > 1)
        return;
    deleteMarker(kRemoteMarker);
    if (c == 1)
        createMarker(kRemoteMarker);
}

void changePrinter(int current, int choice) {
    int c = obtainChoice(RowPrinter, current, choice);
    if (c < 0 || c == current || c >= PrinterChoices)
        return;
    for (int i = 1; i < PrinterChoices; ++i)
        deleteMarker(printerMarker(i));
    if (c != 0)
        createMarker(printerMarker(c));
}

int chooseSetting(const char* text, int current, int helpTopic) {
    const std::string setting = text ? text : "";
    setWindow(WindowContent);
    clearWindow();
    keyboard().helpTopic = helpTopic;
    refreshScreen(0);
    std::size_t equals = setting.find('=');
    if (equals == std::string::npos)
        return ChoiceCancelled;
    std::string label = setting.substr(0, equals);
    trimTrailingBlanks(label);
    showScreenTitle(label, ChooserTitleRow);

    const std::vector<std::string> choices = choicesOf(setting);
    showChoiceList(setting, ChooserListRow);
    gotoXY(ChooserPromptColumn, ChooserPromptRow);
    writeMarkup(message(MsgChoicePrompt));
    std::string answer;
    if (current >= 0 && current < static_cast<int>(choices.size()))
        answer = choices[static_cast<std::size_t>(current)];
    EditContext context;
    context.searchList = searchCards;
    int result = editLine(answer, EditFileName, ChooserFieldLength, ChooserEditFlags, context);
    closeSecondaryList();
    if (result == EditCancelled)
        return ChoiceCancelled;
    if (answer.empty())
        return ChoiceEmpty;
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i] == answer)
            return static_cast<int>(i);

    clearWindow();
    showTitle(message(MsgChoiceUnknown), ChooserNoMatchRow);
    waitForKey(WaitNoLimit);
    return ChoiceNoMatch;
}

std::string handOffRowText() {
    std::string text = message(MsgSettingHandOff);
    std::size_t at = text.find(HandOffOpen);
    if (at == std::string::npos)
        return text;
    Platform& p = platform();
    char drive = p.currentDrive();
    std::string dir = p.currentDirectory(drive);
    if (dir.empty() || dir.back() != '\\')
        dir += '\\';
    auto file = p.openFile(std::string{drive, ':'} + dir + HandOffFileName, OpenMode::Read);
    if (!file)
        return text;
    // Only the start of the first line matters; whatever the outside step
    // wrote, it is shown as plain characters.
    std::array<char, HandOffReadBytes> bytes{};
    std::size_t n = file->read(bytes.data(), bytes.size());
    file->close();
    std::string line;
    for (std::size_t i = 0; i < n && line.size() < HandOffTextLimit; ++i) {
        auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b == '\r' || b == '\n' || b == 0 || b == 0x1A)
            break;
        bool markup =
            b == '^' || b == '|' || b == '[' || b == ']' || b == '~' || b == ChoiceDelimiter;
        line += (b < ' ' || markup) ? ' ' : static_cast<char>(b);
    }
    return text.substr(0, at + std::strlen(HandOffOpen)) + line + HandOffClose;
}

int settingsDialog(int enableMouse) {
    bool showPointerFirst = enableMouse != 0;
    for (;;) {
        int menuZones = 0;
        drawDialog(menuZones);
        if (showPointerFirst) {
            showPointer();
            showPointerFirst = false;
        }
        bool redraw = false;
        int row = readRow(menuZones, redraw);
        if (redraw)
            continue;
        if (row < 0)
            break;
        if (row == RowHandOff) {
            handOffToSetup();
        } else {
            kSettingRows[row].change(settings().rows[row].current, ChoiceAsk);
        }
        closeSecondaryList();
        if (keyboard().keyShift == ShiftEscape)
            break;
    }
    closeSecondaryList();
    return 0;
}

} // namespace vok
