// The organiser's persistent state and its plain-text files in the state
// directory: organiser.txt (passwords, memory size, version), cards.txt (card
// index), backup.txt (backup area), messages.txt (text messages received
// from another organiser) and log.txt (one line per event). A remote
// organiser has a directory of the same kind. tools/README.md documents
// every format.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vok::org {

// Card number -> card text (lines separated by '\n', code page 437 bytes).
using CardMap = std::map<int, std::string>;

constexpr const char* PlaceholderPassword = "MOSSTREE";
constexpr const char* FactoryBackupPassword = "KNOT";
constexpr long DefaultMemoryBytes = 131072;
// The free-memory reply carries six digits.
constexpr long MaxMemoryBytes = 999999;
// What one stored card costs beyond its text (number, length, links).
constexpr long CardOverheadBytes = 8;

struct OrganiserState {
    std::string cardPassword = PlaceholderPassword;
    std::string backupPassword = FactoryBackupPassword;
    long memoryBytes = DefaultMemoryBytes;
    std::string version; // the last version text received after "SVN"
    CardMap cards;
    CardMap backup;
    std::vector<std::string> messages; // received text messages, oldest first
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

// Reads the whole state directory (missing files give the defaults); false
// with a message on unreadable or malformed files.
bool loadState(const std::string& dir, OrganiserState& state, std::string& error);
// What saveState last wrote to each file, so an unchanged file is not rewritten.
struct StateWriter {
    std::map<std::string, std::string> lastWritten;
};

// Writes every file the emulator owns, each replaced atomically (messages.txt
// only once there is a message).
bool saveState(const std::string& dir, const OrganiserState& state, std::string& error);
// The same, skipping the files whose text is what the writer wrote last.
bool saveState(const std::string& dir, const OrganiserState& state, StateWriter& writer,
               std::string& error);
// Appends lines to log.txt.
bool appendLog(const std::string& dir, const std::vector<std::string>& lines, std::string& error);

} // namespace vok::org
