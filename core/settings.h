// Persistent settings as empty marker files in the program directory: one
// family of names per setting, a missing marker meaning the default. The
// settings dialog shows the six settings with their current values, lets the
// user change each one (typed or clicked), writes and removes the markers,
// and its seventh row hands control to an outside set-up step (exit code
// 201). Each setting is read afresh from the markers whenever it is needed.
#pragma once

#include "core/message_numbers.h"
#include <string>

namespace vok {

// Rows of the dialog, in display order (keys F2 to F8).
enum SettingRow {
    RowPort,
    RowSpeed,
    RowDisplay,
    RowDialLimit,
    RowRemote,
    RowPrinter,
    RowHandOff,
    SettingRowCount
};

// Choice indexes of the rows, in the order of their messages.
constexpr int PortChoiceAutomatic = 2;
constexpr int SpeedChoice115200 = 4;
constexpr int DisplayChoiceColour = 0;
constexpr int DisplayChoiceMono = 1;
constexpr int DisplayChoiceLcd = 2;
constexpr int DialLimitChoiceDefault = 2;

// chooseSetting results besides a choice index.
constexpr int ChoiceEmpty = -1;
constexpr int ChoiceCancelled = -2;
constexpr int ChoiceNoMatch = -3;

// A change handler's choice argument: 0 asks the user, ChoiceClicked + n
// takes choice n.
constexpr int ChoiceAsk = 0;
constexpr int ChoiceClicked = 0x100;

// Click-zone keys of the choices: SettingZoneKey + zone number.
constexpr unsigned SettingZoneKey = 0xC100;

// The dialog's state: per row its first and last click zone, its current
// choice and the row's change handler. Rebuilt at every drawing.
struct SettingRowState {
    int firstZone = -1;
    int lastZone = -1;
    int current = 0;
};

struct Settings {
    SettingRowState rows[SettingRowCount];
    int zoneCount = 0; // choice zones numbered so far
};

Settings& settings();

// The current choice of each setting, read from the marker files.
int readPortSetting();      // 0..3 COM1..COM4 (choice 0, 1, 3, 4), 4 automatic (choice 2)
int readSpeedSetting();     // 0..3 9600..57600, 4 115200
int readDisplaySetting();   // 0 colour, 1 monochrome, 2 LCD
int readDialLimitSetting(); // 0..5 for 7, 8, 9, 10, 20, 30; 2 without a marker
int readRemoteSetting();    // 0 off, 1 on
int readPrinterSetting();   // 0..2 LPT1..LPT3

// The row's choice as the port table of the serial layer counts it (the
// port reader's index mapped onto the message's choice order).
int portChoiceOfIndex(int portIndex);

// Change handlers: current choice, and ChoiceAsk or ChoiceClicked + n.
// Each writes or deletes the row's markers and sets the run's state.
void changePort(int current, int choice);
void changeSpeed(int current, int choice);
void changeDisplay(int current, int choice);
void changeDialLimit(int current, int choice);
void changeRemote(int current, int choice);
void changePrinter(int current, int choice);

// Asks for one of the choices of a setting message (label '=' then the
// choices between FEh bytes): the chosen index, ChoiceEmpty, ChoiceCancelled
// or ChoiceNoMatch (after telling the user).
int chooseSetting(const char* text, int current, int helpTopic);

// The dialog; enableMouse (the start-up mouse state) shows the pointer
// before the first key. Returns 0; the hand-off row ends the program.
int settingsDialog(int enableMouse);

// The hand-off row's text: message 365 with the first line of VOK_$PN.DAT
// (current directory) between its braces.
std::string handOffRowText();

// Forgets the row table; every drawing of the dialog builds it afresh.
void resetOptionRows();

} // namespace vok
