// Where the program directory lies on the host: $VOKPC_HOME; else the
// directory of the executable when it holds the message files (a build
// directory, or a copy laid out by hand); else, for an installed program,
// $XDG_DATA_HOME/vokpc (default ~/.local/share/vokpc), made on first run
// with mode 0700, where the read-only message and help files of the
// install's share directory appear as links.
#pragma once

#include <string>

namespace vok {

struct ProgramHomeInputs {
    std::string vokpcHome; // $VOKPC_HOME, may be empty
    std::string executableDir;
    std::string shareDir;    // the install's share/vokpc, may be missing
    std::string xdgDataHome; // $XDG_DATA_HOME, may be empty
    std::string home;        // $HOME
};

struct ProgramHome {
    std::string dir;
    std::string error; // set when the directory could not be made ready
};

ProgramHome findProgramHome(const ProgramHomeInputs& in);

// Links each entry of shareDir that dir lacks, and drops links of ours whose
// target has gone. Files of the user's own with the same names win.
bool linkSharedFiles(const std::string& dir, const std::string& shareDir, std::string& error);

// Inputs from the environment and /proc/self/exe.
ProgramHomeInputs programHomeInputsFromHost(const char* shareFromExecutable);

} // namespace vok
