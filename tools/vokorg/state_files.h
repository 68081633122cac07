// The organiser's persistent state and its plain-text files in the state
// directory: organiser.txt (passwords, memory size, version), cards.txt (card
// index), backup.txt (backup area), remotes.txt (remote organisers, read
// only), remote-NAME.cards.txt and remote-NAME.messages.txt (each remote's
// card index and received text messages), and log.txt (one line per event).
// tools/README.md documents every format.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vok::org {

// Card number -> card text (lines separated by '\n', code page 437 bytes).
using CardMap = std::map<int, std::string>;

// What a remote organiser's modem does when it is dialled.
enum class DialAnswer { Answer, Refuse, Silent };
// What the organiser reports after passing its card index on to the remote.
enum class Verdict { Ack, Nak, None };

constexpr const char* PlaceholderPassword = "MOSSTREE";
constexpr const char* FactoryBackupPassword = "KNOT";
constexpr long DefaultMemoryBytes = 131072;
// The free-memory reply carries six digits.
constexpr long MaxMemoryBytes = 999999;
// What one stored card costs beyond its text (number, length, links).
constexpr long CardOverheadBytes = 8;

struct Remote {
    std::string name;
    std::string dial; // as written in remotes.txt; matched through dialKey
    DialAnswer answer = DialAnswer::Answer;
    int answerMs = 0;
    Verdict verdict = Verdict::Ack;
    int verdictMs = 1000;
    std::string password = PlaceholderPassword;
    CardMap cards;
    std::vector<std::string> messages;
};

struct OrganiserState {
    std::string cardPassword = PlaceholderPassword;
    std::string backupPassword = FactoryBackupPassword;
    long memoryBytes = DefaultMemoryBytes;
    std::string version; // the last version text received after "SVN"
    CardMap cards;
    CardMap backup;
    std::vector<Remote> remotes;
};

// Bytes a card takes in the organiser's memory.
long cardCostBytes(std::string_view text);
// Bytes every card of the index and the backup area takes together.
long usedMemoryBytes(const OrganiserState& state);
// Memory left: the size minus every card of the index and the backup area (never negative).
long freeMemoryBytes(const OrganiserState& state);

// The file escape: \n \r \t \\ and \xHH for other control bytes and bytes from 7Fh.
std::string escapeText(std::string_view bytes);
// Undoes escapeText; false on a malformed escape.
bool unescapeText(std::string_view text, std::string& bytes);

// cards.txt and backup.txt: "number<TAB>escaped text" per card, '#' comments.
std::string formatCards(const CardMap& cards);
// Parses a card file; false with a message naming the line on bad input.
bool parseCards(std::string_view text, CardMap& cards, std::string& error);

// organiser.txt: key=value lines (card_password, backup_password, memory, version).
std::string formatSettings(const OrganiserState& state);
bool parseSettings(std::string_view text, OrganiserState& state, std::string& error);

// remotes.txt: one remote a line, space-separated key=value fields.
bool parseRemotes(std::string_view text, std::vector<Remote>& remotes, std::string& error);

// Reads the whole state directory (missing files give the defaults); false
// with a message on unreadable or malformed files.
bool loadState(const std::string& dir, OrganiserState& state, std::string& error);
// What saveState last wrote to each file, so an unchanged file is not rewritten.
struct StateWriter {
    std::map<std::string, std::string> lastWritten;
};

// Writes every file the emulator owns (not remotes.txt), each replaced atomically.
bool saveState(const std::string& dir, const OrganiserState& state, std::string& error);
// The same, skipping the files whose text is what the writer wrote last.
bool saveState(const std::string& dir, const OrganiserState& state, StateWriter& writer,
               std::string& error);
// Appends lines to log.txt.
bool appendLog(const std::string& dir, const std::vector<std::string>& lines, std::string& error);

} // namespace vok::org
