// Card files: the loader that opens or merges a card file (recognising the
// organiser CSV and text lists on the way and preferring a snapshot beside
// the file), the save with its dialogue, backup and snapshot, the snapshot
// file itself with the parked cards of VOK_$BF.DAT, and the file menu with
// its operations. Every file is replaced by writing a temporary file beside
// it first, so a failed write or a crash leaves the old file and its backup
// whole.
#pragma once

#include <functional>
#include <string>

namespace vok {

class DosFile;

// Results of loadCardFile.
constexpr int LoadDone = 1;       // loaded, merged, or a new file started
constexpr int LoadRetry = 2;      // not opened, no new file; ask again
constexpr int LoadCancelled = -1; // Esc, empty name, a critical error
constexpr int LoadAbandoned = -2; // editor abandoned, or the format check failed
constexpr int LoadNoFiles = -3;   // nothing of the kind to choose from

// Where loadCardFile takes the name from.
enum LoadSource : int {
    SourceStart = 0, // the "/f:" name may be used without asking
    SourceAsk = 2,   // always ask
};

// Opens a card file (replacing the store) or merges one into it.
int loadCardFile(LoadSource source, bool merge);

// The loader's reading of an open file alone, into the store as it stands
// (no names, snapshot, screen lines or pause): the cards read and whether
// the loader would take the file.
struct CardFileRead {
    int cardsRead = 0;
    int entriesNotRead = 0;
    bool accepted = false;
};
CardFileRead readCardEntries(DosFile& file, bool merge, int kind);

// Saves the store under the current name without a question (quiet) or
// through the save dialogue. The result of the final pause, 0 when the user
// left the dialogue or nothing was written.
int saveCardFile(bool quiet);

// The snapshot beside a card file and the parked cards. writeSnapshot
// replaces the file whole or, failing, leaves it untouched (false; a path
// too long for the header removes it, as it would be stale); readSnapshot
// answers 1 when the store now holds the snapshot's cards, 0 when the file
// is missing, too short, signed wrongly or larger than the store (the store
// is then empty). keepLocation leaves the browse drive and directory as
// they are.
bool writeSnapshot(const std::string& path);
int readSnapshot(const std::string& path, bool keepLocation = false);
// The parked cards in the program directory's VOK_$BF.DAT.
bool readParkedCards();
bool writeParkedCards();

// How the file menu is asked for.
enum FileMenuMode : int {
    FileMenuPlain = 1,      // from the main menu, a hot key or the records menu
    FileMenuLoadFirst = 2,  // an operation needs cards: offers the first card,
                            // or the records menu when there is no card file
    FileMenuOpenAtOnce = 4, // opens a card file without showing the menu
};
int fileMenu(FileMenuMode mode, const char* title);
// Open or merge through the loader, asking again while it says so.
void openOrMerge(bool merge);
void deleteCardFile();
void renameCardFile();
// 1 when the browse directory changed, 0 when the user left.
int changeDataDirectory(int flags);
void chooseFileKind();

// The file replaceFile puts new bytes under, its backup (empty: none) and
// a file that must not outlive the old one (its snapshot; empty: none).
struct ReplaceNames {
    std::string path;
    std::string backupPath;
    std::string stalePath;
    bool ownerOnly = false; // the new file is readable by its owner only
};

enum class ReplaceResult {
    Replaced,  // the new file has the name; the backup holds the old file
    Kept,      // failed: the old file, its backup and the stale file are as they were
    Disturbed, // failed: the old file is kept, but its backup or the stale
               // file could not be put back
};

// Replaces a file by what write puts into a temporary file beside it. At
// every moment the name holds the old or the new file whole, and the backup
// the older backup or the old file whole; the stale file is gone once the
// new file is in place. The directory is synced after the renames.
ReplaceResult replaceFile(const ReplaceNames& names, const std::function<bool(DosFile&)>& write);

// Shows that a file could not be written (the path in brackets) and what
// was kept.
void reportWriteFailure(const std::string& path, ReplaceResult result = ReplaceResult::Kept);

} // namespace vok
