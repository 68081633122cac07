// --help and --version, answered before a program reads its own words: the
// DOS-style options all begin with '/' and file names rarely with "--", so
// the two cannot clash with them.
#pragma once

#include "vokpc_version.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace vok {

enum class StandardOption { Help, Version };

// The first --help or --version before a "--" word.
inline std::optional<StandardOption> standardOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--help") == 0)
            return StandardOption::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            return StandardOption::Version;
    }
    return std::nullopt;
}

// Prints the answer on stdout; the exit status is then 0, or 1 when stdout
// could not take it.
inline int answerStandardOption(StandardOption option, const char* program, const char* help) {
    if (option == StandardOption::Version)
        std::printf("%s (VOKPC) %s\n", program, VokpcVersion);
    else
        std::fputs(help, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

} // namespace vok
