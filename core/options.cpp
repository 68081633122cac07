// Parsing the command line into option values.
#include "core/options.h"

#include "core/process.h"
#include "platform/platform.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace vok {

namespace {

struct OptionRow {
    Option option;
    const char* text;
};

// clang-format off
// Table order decides the match: "/t:" before "/t", "/lf:" before "/l:" and
// "/l", "/xw:" before "/x:", "/cv" before "/c".
// option                    text
constexpr OptionRow kOptions[OptionCount] = {
    {Option::StartTime,      "/t:"},
    {Option::LogFile,        "/lf:"},
    {Option::Port,           "/p:"},
    {Option::BitRate,        "/b:"},
    {Option::BufferKb,       "/buff:"},
    {Option::Trace,          "/w:"},
    {Option::ExtraDrrPause,  "/xw:"},
    {Option::File,           "/f:"},
    {Option::Message,        "/m:"},
    {Option::DialUser,       "/u:"},
    {Option::NoPicture,      "/np"},
    {Option::Mono,           "/mo"},
    {Option::Help,           "/h"},
    {Option::WalkUp,         "/up"},
    {Option::NoEffectCv,     "/cv"},
    {Option::BackupPassword, "/pc:"},
    {Option::AccessCode,     "/ac:"},
    {Option::NoEffectSp,     "/sp"},
    {Option::NoEffectMm,     "/mm"},
    {Option::Keys,           "/k:"},
    {Option::SendDelay,      "/x:"},
    {Option::NoEffectI,      "/i"},
    {Option::NoEffectA,      "/a:"},
    {Option::DialSource,     "/sr:"},
    {Option::NoEffectV,      "/v"},
    {Option::BlankLines,     "/c"},
    {Option::DialLimit,      "/dt:"},
    {Option::Simulated,      "/t"},
    {Option::EightBits,      "/s8"},
    {Option::Language,       "/l:"},
    {Option::PrintArgs,      "/ps:"},
    {Option::StartSettings,  "/so"},
    {Option::StartPrint,     "/pr"},
    {Option::StartMenu,      "/dr"},
    {Option::StartBrowser,   "/l"},
    {Option::RemoteRun,      "/rs:"},
    {Option::Erase,          "/z"},
};
// clang-format on

// Each row stands at its option's place, so the enum indexes the table.
constexpr bool rowsInEnumOrder() {
    for (int i = 0; i < OptionCount; ++i)
        if (static_cast<int>(kOptions[i].option) != i)
            return false;
    return true;
}
static_assert(rowsInEnumOrder());

bool startsWithNoCase(const std::string& word, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    return word.size() >= n && strncasecmp(word.c_str(), prefix, n) == 0;
}

bool programFileExists(const char* name) {
    return platform().fileExists(programFile(name));
}

// The dial-limit markers "OPT_DT%s" in the program directory.
std::optional<std::string> dialLimitMarker() {
    auto found = platform().findFiles(programFile("OPT_DT*"), false);
    if (found.empty())
        return std::nullopt;
    return found.front().name.substr(6);
}

} // namespace

const char* optionText(Option option) {
    return kOptions[static_cast<int>(option)].text;
}

Options& options() {
    static Options instance;
    return instance;
}

const std::optional<std::string>& optionValue(Option option) {
    return options().values[static_cast<int>(option)];
}

void setOptionValue(Option option, std::optional<std::string> value) {
    options().values[static_cast<int>(option)] = std::move(value);
}

PathParts splitPath(const std::string& path) {
    PathParts parts;
    std::string rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        parts.drive = rest.substr(0, 2);
        rest = rest.substr(2);
    }
    std::size_t slash = rest.find_last_of("\\/");
    if (slash != std::string::npos) {
        parts.dir = rest.substr(0, slash + 1);
        rest = rest.substr(slash + 1);
    }
    std::size_t dot = rest.find('.');
    if (dot != std::string::npos) {
        parts.ext = rest.substr(dot);
        rest = rest.substr(0, dot);
    }
    parts.name = rest;
    return parts;
}

void parseCommandLine(const std::vector<std::string>& words) {
    Options& opts = options();
    opts = Options{};
    ProcessState& ps = process();

    std::string self = words.empty() ? platform().programPath() : words[0];
    PathParts own = splitPath(upcaseText(self));
    ps.programDrive = own.drive;
    ps.programDir = own.dir;
    ps.currentFileDrive = own.drive;
    ps.browseDrive = own.drive;
    ps.currentFileDir = own.dir;

    bool messageMode = false;
    int firstMessageWord = -1, lastMessageWord = -1;
    bool fileNamed = false;
    for (std::size_t w = 1; w < words.size(); ++w) {
        const std::string& word = words[w];
        int match = -1;
        for (int i = 0; i < OptionCount; ++i) {
            if (startsWithNoCase(word, kOptions[i].text)) {
                match = i;
                break;
            }
        }
        if (match >= 0) {
            opts.values[match] = word.substr(std::strlen(kOptions[match].text));
            messageMode = static_cast<Option>(match) == Option::Message;
            if (static_cast<Option>(match) == Option::File)
                fileNamed = true;
            continue;
        }
        if (messageMode) {
            if (firstMessageWord < 0)
                firstMessageWord = static_cast<int>(w);
            lastMessageWord = static_cast<int>(w);
        } else if (!fileNamed) {
            opts.values[static_cast<int>(Option::File)] = word;
            fileNamed = true;
        }
    }

    auto& message = opts.values[static_cast<int>(Option::Message)];
    if (message && firstMessageWord >= 0) {
        for (int w = firstMessageWord; w <= lastMessageWord; ++w) {
            opts.messageWords.push_back(words[static_cast<std::size_t>(w)]);
            *message += " " + words[static_cast<std::size_t>(w)];
        }
    }

    const auto& delay = optionValue(Option::SendDelay);
    opts.sendDelayTicks = delay ? static_cast<int>(decimalValue(*delay)) : 1;

    opts.commandLineCopy.clear();
    for (std::size_t w = 0; w < words.size(); ++w)
        opts.commandLineCopy += (w == 0 ? self : words[w]) + " ";

    ps.lcdDisplay = programFileExists("OPT_LCD");
    if (!optionGiven(Option::Mono) && (programFileExists("OPT_MONO") || ps.lcdDisplay))
        setOptionValue(Option::Mono, std::string());

    if (!optionGiven(Option::DialLimit)) {
        auto marker = dialLimitMarker();
        setOptionValue(Option::DialLimit, marker ? *marker : std::string("9"));
    }

    if (optionGiven(Option::Mono)) {
        Platform& p = platform();
        p.setPointerVisible(false);
        int previous = p.videoMode();
        p.setVideoMode(7);
        if (!(p.monochromeAdapter() && p.videoMode() == 7))
            p.setVideoMode(previous);
    }
    ps.oldDos = platform().dosMajorVersion() < 4;
}

} // namespace vok
