// Running the start-up picture viewer.
#include "core/start_picture.h"

#include "core/exit.h"
#include "core/options.h"
#include "core/process.h"
#include "core/timer.h"
#include "platform/platform.h"
#include "ui/keyboard.h"

#include <cctype>

namespace vok {

namespace {

constexpr const char* ViewerName = "VOKPIC.COM";
constexpr const char* ViewerData = "VOKPIC.DAT";
constexpr const char* ViewerArgument = "/k:\x7F";
constexpr int PictureVideoMode = 0x12;
constexpr std::uint16_t PictureTicks = 73; // 4 seconds
constexpr std::uint16_t CharMask = 0x7F;

// clang-format off
// Options under which no picture is shown: a monochrome start, no picture
// wanted, or a start that goes straight to work.
constexpr Option kNoPictureOptions[] = {
    Option::Mono, Option::NoPicture, Option::StartSettings, Option::StartPrint,
    Option::StartMenu, Option::StartBrowser, Option::Erase, Option::RemoteRun,
};
// clang-format on

bool pictureWanted() {
    if (process().monoDisplay)
        return false;
    for (Option o : kNoPictureOptions)
        if (optionGiven(o))
            return false;
    char drive =
        static_cast<char>(std::toupper(static_cast<unsigned char>(platform().currentDrive())));
    return drive != 'A' && drive != 'B';
}

// While the picture is still up, the user gets a few seconds to look at it
// (or leave the program with Esc).
void holdPicture(int textMode) {
    Platform& p = platform();
    if (p.videoMode() != PictureVideoMode)
        return;
    TimerState& t = timer();
    t.waitTicks = PictureTicks;
    while (t.waitTicks != 0 && !p.keyWaiting())
        idlePoint();
    if (!p.keyWaiting())
        return;
    std::uint16_t key = p.takeKey();
    if ((key & CharMask) == CharEsc) {
        p.setVideoMode(textMode);
        exitProgram(ExitError);
    }
}

} // namespace

std::string driveCurrentDir(char drive, bool rootAsBackslash) {
    std::string dir = platform().currentDirectory(drive);
    if (dir.empty() || dir == "\\")
        return rootAsBackslash ? "\\" : "";
    if (dir[0] != '\\')
        dir.insert(dir.begin(), '\\');
    return dir;
}

void showStartPicture() {
    if (!pictureWanted())
        return;
    Platform& p = platform();
    ProcessState& ps = process();
    const int mode = p.videoMode();
    const char drive = p.currentDrive();
    const std::string driveDir = p.currentDirectory(drive);
    const char programDrive = ps.programDrive.empty() ? drive : ps.programDrive[0];
    const std::string programDriveDir = driveCurrentDir(programDrive, true);

    std::string home = ps.programDrive + ps.programDir;
    if (home.size() > 3 && home.back() == '\\')
        home.pop_back();
    p.setCurrentDirectory(home);
    if (p.fileExists(programFile(ViewerName)) && p.fileExists(programFile(ViewerData)) &&
        !keyboard().windowsEnhanced) {
        p.runProgram(programFile(ViewerName), {ViewerArgument});
        holdPicture(mode);
    }
    p.setVideoMode(mode);
    p.setCurrentDirectory(std::string{programDrive, ':'} + programDriveDir);
    p.setCurrentDirectory(std::string{drive, ':'} + driveDir);
}

} // namespace vok
