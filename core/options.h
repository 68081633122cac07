// Command-line options: 37 words that configure one run, matched in table
// order against the start of each word, plus a bare card-file name.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vok {

// In table order; the order decides which option a word matches.
enum class Option {
    StartTime,      // /t:
    LogFile,        // /lf:
    Port,           // /p:
    BitRate,        // /b:
    BufferKb,       // /buff:
    Trace,          // /w:
    ExtraDrrPause,  // /xw:
    File,           // /f:
    Message,        // /m:
    DialUser,       // /u:
    NoPicture,      // /np
    Mono,           // /mo
    Help,           // /h
    WalkUp,         // /up
    NoEffectCv,     // /cv: accepted, no effect
    BackupPassword, // /pc:
    AccessCode,     // /ac:
    NoEffectSp,     // /sp: accepted, no effect
    NoEffectMm,     // /mm: accepted, no effect
    Keys,           // /k:
    SendDelay,      // /x:
    NoEffectI,      // /i: accepted, no effect
    NoEffectA,      // /a: accepted, no effect
    DialSource,     // /sr:
    NoEffectV,      // /v: accepted, no effect
    BlankLines,     // /c
    DialLimit,      // /dt:
    Simulated,      // /t
    EightBits,      // /s8
    Language,       // /l:
    PrintArgs,      // /ps:
    StartSettings,  // /so
    StartPrint,     // /pr
    StartMenu,      // /dr
    StartBrowser,   // /l
    RemoteRun,      // /rs:
    Erase,          // /z
    Count
};

constexpr int OptionCount = static_cast<int>(Option::Count);

// The option's own letters, e.g. "/lf:".
const char* optionText(Option option);

struct Options {
    std::optional<std::string> values[OptionCount];
    std::string commandLineCopy;
    std::vector<std::string> messageWords;
    int sendDelayTicks = 1;
};

Options& options();

// Start-up step 2: records the option values, sets the program's drive and
// directory, applies the display markers.
void parseCommandLine(const std::vector<std::string>& words);

// The value of an option, absent when it was not given.
const std::optional<std::string>& optionValue(Option option);
inline bool optionGiven(Option option) {
    return optionValue(option).has_value();
}
void setOptionValue(Option option, std::optional<std::string> value);

// Splits a DOS path into drive ("C:" or ""), directory ("\A\" or ""),
// name and extension (".EXT" or "").
struct PathParts {
    std::string drive, dir, name, ext;
};
PathParts splitPath(const std::string& path);

} // namespace vok
