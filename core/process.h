// Process-wide state that many subsystems read: where the program and the
// current card file live, the shared text buffers, the display and country.
// One instance, created by start-up.
#pragma once

#include <cstdint>
#include <string>

namespace vok {

struct ProcessState {
    int initialVideoMode = 3;
    bool monoDisplay = false;
    bool lcdDisplay = false;
    bool oldDos = false;
    int countryCode = 44;

    std::string programDrive; // "C:"
    std::string programDir;   // "\PROG\" (leading and trailing backslash)
    std::string helpPathPrefix;

    std::string currentFileDrive; // "C:"
    std::string currentFileDir;   // "\DATA\"
    std::string currentFileName;  // name without extension
    std::string browseDrive;
    std::string browseDir;
    std::string rememberedFile;
    std::string deviceTag;

    // Shared text buffers ("Message Buffers").
    std::string errorText;
    std::string driveText;
    std::string workText;
    std::string titleText;
    std::string currentDir;

    // The card the views stand on (list position); raised to 0 by the main
    // menu loop when negative.
    int currentPosition = 0;

    // Title of the operation in progress (shown after an aborted load).
    std::string operationTitle;
    // Saved-state flags kept by the snapshot; bit 0 (SavedStateParked): the
    // user declined to save these cards, which went to VOK_$BF.DAT.
    std::uint16_t savedStateFlags = 0;
    // Set once the main menu loop has armed its recovery points.
    bool mainLoopRunning = false;
    // An unattended link run: message boxes and the loader ask nothing.
    bool unattended = false;
    // The link's choice of a full transfer; every key read and every menu
    // that opens clears it.
    int fullMode = 0;
};

constexpr std::uint16_t SavedStateParked = 0x01;

ProcessState& process();

// programDrive + programDir + name: a file in the program directory.
std::string programFile(const std::string& name);

// Upper-cases one character: ASCII directly, 80h and up through the
// country case map.
std::uint8_t upcaseChar(std::uint8_t ch);
std::string upcaseText(const std::string& text);

// Leading-digits decimal reading of option values: blanks and a sign are
// accepted, reading stops at the first non-digit, no digits gives 0.
long decimalValue(const std::string& text);

} // namespace vok
