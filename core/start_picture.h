// The start-up picture: the outside viewer VOKPIC.COM shows VOKPIC.DAT
// while the program starts, run from the program directory and waited for.
// Also the current directory of a drive as start-up uses it.
#pragma once

#include <string>

namespace vok {

// Start-up step: runs the picture viewer when it and its data exist, unless
// the display is monochrome, an unattended or picture-less option is given
// or the program was started from a diskette drive. The current drive and
// directory are the same afterwards.
void showStartPicture();

// The current directory of a drive: "\DIR\SUB" below the root, for the
// root "" (or "\" with rootAsBackslash).
std::string driveCurrentDir(char drive, bool rootAsBackslash);

} // namespace vok
