// Reading the message file into one text block with a table of offsets.
#include "core/message_catalog.h"

#include "core/message_scramble.h"
#include "core/options.h"
#include "core/process.h"
#include "core/recovery.h"
#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vok {

namespace {

// clang-format off
// code  country code that selects it by default (0: none)
struct LanguageRow { const char* code; int country; };
constexpr LanguageRow kLanguages[LanguageCount] = {
    {"UK", 44}, {"GR", 49}, {"FR", 33}, {"SP", 34},
    {"IT", 39}, {"NL", 31}, {"AU", 61}, {"US", 0},
};
// clang-format on

// A line is read into a 128-byte buffer, at most 126 characters of it.
constexpr std::size_t kLineLimit = 126;
constexpr char kTextFileEnd = 0x1A;

} // namespace

int defaultLanguage(int countryCode) {
    int low = countryCode & 0xFF;
    for (int i = 0; i < LanguageCount - 1; ++i)
        if (kLanguages[i].country == low)
            return i;
    return LangUK;
}

const char* languageCode(int index) {
    return index >= 0 && index < LanguageCount ? kLanguages[index].code : kLanguages[LangUK].code;
}

MessageCatalog& catalog() {
    static MessageCatalog instance;
    return instance;
}

std::string decodeMessageText(std::string_view afterQuote, bool scrambled) {
    std::string text(afterQuote.substr(0, std::min(afterQuote.find('\0'), afterQuote.size())));
    std::size_t lastQuote = text.rfind('"');
    if (lastQuote != std::string::npos)
        text.resize(lastQuote);
    if (scrambled)
        descrambleText(text.data(), text.data() + text.size());

    // Decoded in place: no escape gives more characters than it takes.
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The run up to the next backslash as it is.
        const std::size_t slash = std::min(text.find('\\', i), text.size());
        std::memmove(text.data() + out, text.data() + i, slash - i);
        out += slash - i;
        i = slash;
        if (i + 1 >= text.size())
            break; // the text's end, or a backslash at the end escapes the terminator
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[++i])));
        if (c == '0') {
            unsigned value = 0;
            while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7')
                value = value * 8 + static_cast<unsigned>(text[++i] - '0');
            if ((value & 0xFF) == 0)
                break; // a zero byte ends the text
            text[out++] = static_cast<char>(value & 0xFF);
        } else if (c == 'n') {
            text[out++] = '\n';
        } else if (c == 'r') {
            text[out++] = '\r';
        } else {
            text[out++] = c;
        }
    }
    text.resize(out);
    return text;
}

void MessageCatalog::parseLine(std::string& line, bool scrambled) {
    if (line.empty() || line[0] != '"')
        return;
    if (static_cast<int>(offsets_.size()) >= MessageTableSize)
        return; // extra lines lie outside the table
    std::string text = decodeMessageText(std::string_view(line).substr(1), scrambled);
    offsets_.push_back(static_cast<std::uint32_t>(block_.size()));
    block_.insert(block_.end(), text.begin(), text.end());
    block_.push_back('\0');
}

bool MessageCatalog::load(const std::string& filePath, bool scrambled) {
    path = filePath;
    auto file = platform().openFile(filePath, OpenMode::Read);
    if (!file)
        return false;
    std::string bytes;
    char chunk[4096];
    for (;;) {
        std::size_t n = file->read(chunk, sizeof chunk);
        if (n == 0)
            break;
        bytes.append(chunk, n);
    }
    file->close();

    block_.clear();
    offsets_.clear();
    block_.reserve(bytes.size() + 1);

    // Text mode: CR LF reads as LF and a Ctrl-Z ends the file. Each piece
    // of a line (up to its LF or kLineLimit characters) is found with
    // memchr: a loop a byte at a time costs several times the reading.
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    if (const void* eof = std::memchr(p, kTextFileEnd, bytes.size()))
        end = static_cast<const char*>(eof);
    std::string line;
    while (p < end) {
        const auto span = std::min(kLineLimit, static_cast<std::size_t>(end - p));
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', span));
        const char* last = lf ? lf : p + span - 1;
        // Only a CR in front of the piece's LF, or last in the piece with
        // an LF behind it, is one of a CR LF pair.
        const bool crBeforeLf =
            lf ? lf > p && lf[-1] == '\r' : *last == '\r' && last + 1 < end && last[1] == '\n';
        if (crBeforeLf) {
            line.assign(p, static_cast<std::size_t>((lf ? lf - 1 : last) - p));
            line += '\n';
            p = (lf ? lf : last + 1) + 1;
        } else {
            line.assign(p, static_cast<std::size_t>(last + 1 - p));
            p = last + 1;
        }
        // Every piece is a line of its own, the last one included.
        parseLine(line, scrambled);
    }
    highest_ = static_cast<int>(offsets_.size()) - 1;
    return true;
}

void MessageCatalog::loadLines(const std::vector<std::string>& texts) {
    block_.clear();
    offsets_.clear();
    for (const auto& t : texts) {
        if (static_cast<int>(offsets_.size()) >= MessageTableSize)
            break;
        offsets_.push_back(static_cast<std::uint32_t>(block_.size()));
        block_.insert(block_.end(), t.begin(), t.end());
        block_.push_back('\0');
    }
    highest_ = static_cast<int>(offsets_.size()) - 1;
}

const char* MessageCatalog::text(int n) const {
    if (n < 0 || n > highest_)
        return "";
    return block_.data() + offsets_[static_cast<std::size_t>(n)];
}

void loadCatalog() {
    MessageCatalog& cat = catalog();
    ProcessState& ps = process();
    cat.languageIndex = defaultLanguage(ps.countryCode);

    std::string language;
    if (optionGiven(Option::Language)) {
        language = *optionValue(Option::Language);
    } else {
        char drive = platform().currentDrive();
        std::string dir = platform().currentDirectory(drive);
        if (dir.empty() || dir.back() != '\\')
            dir += '\\';
        auto found = platform().findFiles(std::string(1, drive) + ":" + dir + "MSGS.*", false);
        if (!found.empty()) {
            const std::string& name = found.front().name;
            language = name.substr(name.find('.') + 1);
        }
    }

    bool scrambled = false;
    std::string extension =
        language.empty() ? kLanguages[cat.languageIndex].code : upcaseText(language);
    if (!language.empty()) {
        language = extension;
        for (int i = 0; i < LanguageCount; ++i) {
            if (language.size() >= 2 && language.compare(0, 2, kLanguages[i].code) == 0) {
                cat.languageIndex = i;
                if (language.size() >= 3 && language[2] == 'S') {
                    scrambled = true;
                    language.resize(2);
                }
                break;
            }
        }
        cat.languageText = language;
    }

    std::string path = ps.programDrive + ps.programDir + "MSGS." + extension;
    if (!cat.load(path, scrambled)) {
        platform().consoleWrite("File " + path + " not found\n");
        throw ProgramExit{1};
    }
}

} // namespace vok
