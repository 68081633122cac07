// Reading and writing the organiser emulator's state directory.
#include "tools/vokorg/state_files.h"

#include "tools/vokorg/protocol.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vok::org {

namespace {

constexpr const char* SettingsFile = "organiser.txt";
constexpr const char* CardsFile = "cards.txt";
constexpr const char* BackupFile = "backup.txt";
constexpr const char* MessagesFile = "messages.txt";
constexpr const char* LogFile = "log.txt";

// Splits a text into lines, dropping a CR before each LF.
std::vector<std::string_view> splitLines(std::string_view text) {
    // The views point into the caller's text, which must outlive them. Empty text gives no lines,
    // and a final newline adds no empty line: "a\nb\n" gives two. Blank lines in between are kept,
    // so that an index still matches the line number in an error message.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Blank lines and lines whose first character after blanks is '#' carry no data; this is what lets
// the files hold comments.
bool skippable(std::string_view line) {
    std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line[first] == '#';
}

// The copy supplies the terminating NUL that strtol needs and a view lacks. Eighteen characters
// fit a 64-bit long; where long is shorter, errno reports the overflow. Value may be changed even
// on failure ("12x" leaves 12), so callers must test the result first.
bool parseLong(std::string_view text, long& value) {
    if (text.empty() || text.size() > 18)
        return false;
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    value = std::strtol(copy.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

std::string lineError(const char* file, std::size_t index, const std::string& what) {
    return std::string(file) + " line " + std::to_string(index + 1) + ": " + what;
}

std::string pathIn(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
}

// Reads a whole file; a missing file is an empty text and `exists` false.
bool readFile(const std::string& path, std::string& text, bool& exists, std::string& error) {
    text.clear();
    exists = false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        // A missing file counts as success, which lets loadState start from a directory that has
        // no state yet. Other failures to open, such as missing permission, are errors.
        if (errno == ENOENT)
            return true;
        error = path + ": " + std::strerror(errno);
        return false;
    }
    exists = true;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    // The error flag has to be read before fclose, after which the stream may not be touched.
    // Without it a read error would look like the end of the file and a shortened text would be
    // parsed.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = path + ": read error";
        return false;
    }
    return true;
}

// Writes through a temporary file and a rename, so a reader never sees half a file.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    // The temporary file lies in the same directory as its target, because rename cannot move a
    // file across file systems.
    std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered bytes may reach the file only in fclose, so its result counts as much as that of
    // fwrite. The call stands first in the expression so that the file is closed even after a
    // failed write.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        // The target still holds its previous content at this point; only the unfinished copy is
        // removed.
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// One message per line, in file order. On a bad escape the messages before it stay in the vector,
// so the result is usable only when true is returned.
bool parseMessages(std::string_view text, std::vector<std::string>& messages, const char* file,
                   std::string& error) {
    messages.clear();
    auto lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (skippable(lines[i]))
            continue;
        std::string message;
        if (!unescapeText(lines[i], message)) {
            error = lineError(file, i, "bad escape");
            return false;
        }
        messages.push_back(message);
    }
    return true;
}

} // namespace

// The cost counts the bytes of the text in memory, not its escaped form in the file, plus a fixed
// overhead for each card.
long cardCostBytes(std::string_view text) {
    return static_cast<long>(text.size()) + CardOverheadBytes;
}

// The card index and the backup area draw on the same memory, so a card held in both is counted
// twice.
long usedMemoryBytes(const OrganiserState& state) {
    long used = 0;
    for (const auto& [number, text] : state.cards)
        used += cardCostBytes(text);
    for (const auto& [number, text] : state.backup)
        used += cardCostBytes(text);
    return used;
}

long freeMemoryBytes(const OrganiserState& state) {
    // The difference is negative when the memory setting is smaller than what the loaded cards
    // take; the organiser then reports no free memory rather than a negative number.
    long free = state.memoryBytes - usedMemoryBytes(state);
    return free < 0 ? 0 : free;
}

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// The result holds no raw newline, CR or tab, which keeps a card on one line and its tab separator
// unambiguous. The backslash has to be escaped too, or a card with the two characters \n in it
// would come back with a newline. Unlike quoted, this leaves double quotes alone.
void appendEscaped(std::string& text, std::string_view bytes) {
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c == '\\') {
            text += "\\\\";
        } else if (b < 0x20 || b >= 0x7F) {
            text += "\\x";
            // The high half comes first: byte 0xE4 becomes \xE4. Both digits are always written,
            // as unescapeText takes exactly two.
            text += HexDigits[b >> 4];
            text += HexDigits[b & 0xF];
        } else {
            text += c;
        }
    }
}

} // namespace

std::string escapeText(std::string_view bytes) {
    std::string text;
    appendEscaped(text, bytes);
    return text;
}

// Reverses escapeText. Characters outside an escape are taken as they are, so a text edited by
// hand may hold raw bytes such as a tab. On failure bytes holds what was decoded up to the bad
// escape.
bool unescapeText(std::string_view text, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        // Steps on to the letter after the backslash; a backslash at the very end has none and is
        // refused.
        if (++i >= text.size())
            return false;
        switch (text[i]) {
        case 'n':
            bytes += '\n';
            break;
        case 'r':
            bytes += '\r';
            break;
        case 't':
            bytes += '\t';
            break;
        case '\\':
            bytes += '\\';
            break;
        case 'x': {
            // Both digits must lie within the text: "\x4" fails here, before anything is read past
            // the end.
            if (i + 2 >= text.size())
                return false;
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            bytes += static_cast<char>(high * 16 + low);
            // Skips the two digits; the loop's own step then passes the second one.
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

std::string formatCards(const CardMap& cards) {
    // The leading '#' makes parseCards skip this line when the file is read back.
    std::string text = "# number<TAB>card text (\\n between lines, \\xHH for other bytes)\n";
    for (const auto& [number, card] : cards) {
        char numberText[16];
        std::snprintf(numberText, sizeof numberText, "%05d", number);
        text += numberText;
        text += '\t';
        appendEscaped(text, card);
        text += '\n';
    }
    return text;
}

// Replaces the whole map. If a number occurs twice, the later line wins. After an error the map
// holds the cards before the bad line.
bool parseCards(std::string_view text, CardMap& cards, std::string& error) {
    cards.clear();
    auto lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (skippable(line))
            continue;
        // Only the first tab separates; later ones belong to the card text.
        std::size_t tab = line.find('\t');
        long number = 0;
        // The tab test has to come first, since the number is cut out at its position. Numbers are
        // read as decimal despite their leading zeros, so "00010" is ten, and they must fit a
        // signed 16-bit value.
        if (tab == std::string_view::npos || !parseLong(line.substr(0, tab), number) ||
            number < -32768 || number > 32767) {
            error = lineError("cards", i, "expected number<TAB>text");
            return false;
        }
        std::string card;
        if (!unescapeText(line.substr(tab + 1), card)) {
            error = lineError("cards", i, "bad escape");
            return false;
        }
        cards[static_cast<int>(number)] = card;
    }
    return true;
}

// Passwords and version go through escapeText, so a newline in one of them cannot start a line of
// its own and be read back as another setting.
std::string formatSettings(const OrganiserState& state) {
    std::string text = "# vokorg organiser settings (test data; passwords in clear)\n";
    text += "card_password=" + escapeText(state.cardPassword) + "\n";
    text += "backup_password=" + escapeText(state.backupPassword) + "\n";
    text += "memory=" + std::to_string(state.memoryBytes) + "\n";
    text += "version=" + escapeText(state.version) + "\n";
    // Derived from the cards; written for readers, ignored when read back.
    text += "free=" + std::to_string(freeMemoryBytes(state)) + "\n";
    return text;
}

// Changes only the settings named in the text; the others keep the values that state came with,
// which in loadState are the defaults. If a key is repeated, the last one counts.
bool parseSettings(std::string_view text, OrganiserState& state, std::string& error) {
    auto lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (skippable(line))
            continue;
        // Splits at the first '=', so a value may contain more of them.
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = lineError(SettingsFile, i, "expected key=value");
            return false;
        }
        std::string_view key = line.substr(0, equals);
        std::string value;
        if (!unescapeText(line.substr(equals + 1), value)) {
            error = lineError(SettingsFile, i, "bad escape");
            return false;
        }
        if (key == "card_password" || key == "backup_password") {
            // The length is measured after unescaping: "\xE4" is one character of the eight, not
            // four.
            if (value.empty() || value.size() > 8) {
                error = lineError(SettingsFile, i, "a password has 1 to 8 characters");
                return false;
            }
            (key == "card_password" ? state.cardPassword : state.backupPassword) = value;
        } else if (key == "memory") {
            long bytes = 0;
            if (!parseLong(value, bytes) || bytes < 0 || bytes > MaxMemoryBytes) {
                error = lineError(SettingsFile, i, "memory is 0 to 999999 bytes");
                return false;
            }
            state.memoryBytes = bytes;
        } else if (key == "version") {
            state.version = value;
        } else if (key == "free") {
            continue;
        } else {
            error = lineError(SettingsFile, i, "unknown key '" + std::string(key) + "'");
            return false;
        }
    }
    return true;
}

// Starts from default settings and empty cards, then reads settings, cards, backup and messages in
// that order. A missing file reads as empty text, which each parser accepts. The first error ends
// the load and leaves state partly filled, so it must not be used after false.
bool loadState(const std::string& dir, OrganiserState& state, std::string& error) {
    state = OrganiserState();
    std::string text;
    bool exists = false;
    if (!readFile(pathIn(dir, SettingsFile), text, exists, error) ||
        !parseSettings(text, state, error))
        return false;
    if (!readFile(pathIn(dir, CardsFile), text, exists, error))
        return false;
    if (!parseCards(text, state.cards, error)) {
        error = std::string(CardsFile) + ": " + error;
        return false;
    }
    if (!readFile(pathIn(dir, BackupFile), text, exists, error))
        return false;
    if (!parseCards(text, state.backup, error)) {
        error = std::string(BackupFile) + ": " + error;
        return false;
    }
    return readFile(pathIn(dir, MessagesFile), text, exists, error) &&
           parseMessages(text, state.messages, MessagesFile, error);
}

// The fresh writer remembers nothing, so settings, cards and backup are written whether they
// changed or not.
bool saveState(const std::string& dir, const OrganiserState& state, std::string& error) {
    StateWriter writer;
    return saveState(dir, state, writer, error);
}

bool saveState(const std::string& dir, const OrganiserState& state, StateWriter& writer,
               std::string& error) {
    // Rewriting an unchanged file costs a rename for nothing, on every event.
    auto save = [&](const std::string& file, std::string text) {
        // The key is the file name without its directory, so one writer must serve one directory
        // only. The comparison is with the text this writer wrote last, not with the disk: a
        // change made to the file by someone else goes unnoticed until the state itself changes.
        auto written = writer.lastWritten.find(file);
        if (written != writer.lastWritten.end() && written->second == text)
            return true;
        if (!writeFileAtomically(pathIn(dir, file), text, error))
            return false;
        // Recorded only after the write succeeded, so a failed file is tried again at the next
        // save.
        writer.lastWritten[file] = std::move(text);
        return true;
    };
    // Stops at the first failure. Each file is replaced whole, but the set is not: files saved
    // before the failure already hold the new state.
    if (!save(SettingsFile, formatSettings(state)) || !save(CardsFile, formatCards(state.cards)) ||
        !save(BackupFile, formatCards(state.backup)))
        return false;
    // Without messages no file is created. Once this writer has written one, an emptied list is
    // written as well, so that old messages do not come back at the next load.
    if (state.messages.empty() && !writer.lastWritten.count(MessagesFile))
        return true;
    std::string messages;
    for (const std::string& message : state.messages)
        messages += escapeText(message) + "\n";
    return save(MessagesFile, messages);
}

// Joins the lines and appends them in one go. After a failure part of the text may already be in
// the file.
bool appendLog(const std::string& dir, const std::vector<std::string>& lines, std::string& error) {
    if (lines.empty())
        return true;
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    std::string path = pathIn(dir, LogFile);
    // With O_APPEND each write goes to the current end of the file, so earlier log lines are never
    // overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        // A write may take fewer bytes than asked for, so the loop goes on from where it stopped.
        // An interrupted call has written nothing and is simply repeated.
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return true;
}

} // namespace vok::org
