// What the program core calls in the subsystems above it: the card files,
// the views, printing, settings, help and the link. Each entry starts empty
// (the call does nothing and reports nothing done) and is set by its owner
// when the program is wired together, so the core runs on its own in tests.
#pragma once

#include <string>

namespace vok {

struct CoreServices {
    // Card files, snapshots and the file menu.
    int (*loadCardFile)(int mode, int argument) = nullptr;
    int (*fileMenu)(int mode, const char* title) = nullptr;
    int (*saveCardFile)() = nullptr;
    void (*openOrMerge)(bool merge) = nullptr;
    bool (*readParkedCards)() = nullptr;   // VOK_$BF.DAT into the store
    bool (*writeParkedCards)() = nullptr;  // the store into VOK_$BF.DAT
    bool (*hasTemplate)() = nullptr;
    // Views.
    int (*indexBrowser)() = nullptr;
    int (*cardEditor)(int mode, int argument) = nullptr;
    // Printing, settings, help and the start-up picture.
    int (*printDialog)() = nullptr;
    int (*settingsDialog)(int mouseState) = nullptr;
    void (*showHelpTopic)(int topic) = nullptr;
    void (*showStartPicture)() = nullptr;
    void (*readLastFileNote)() = nullptr;
    // The link.
    void (*linkMenu)() = nullptr;
    void (*transferMenu)() = nullptr;
    void (*sendCards)(bool blankLines2To5) = nullptr;
    void (*offerSendChanged)() = nullptr;
    void (*receiveCards)() = nullptr; // repeats while the user says yes
    void (*passwordDialog)() = nullptr;
    bool (*passwordsEmpty)() = nullptr;
    void (*dropUnchangedNewPassword)() = nullptr;
    void (*restoreOrganiser)() = nullptr;
    void (*eraseOrganiser)() = nullptr;
    void (*unattendedErase)() = nullptr;
    void (*dialOut)() = nullptr;
    void (*cardFileDialOut)(int mode) = nullptr;
    void (*cardFileDialOutWithLog)() = nullptr;
    void (*remoteRun)(const std::string& file) = nullptr;
    void (*clearUnattendedFlag)() = nullptr;
};

CoreServices& coreServices();

} // namespace vok
