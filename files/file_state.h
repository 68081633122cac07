// The card files' own state (the file kind, the log path of the current
// card file) with the message numbers of the file dialogues.
#pragma once

#include "ui/line_editor.h"

#include <string>

namespace vok {

// File kinds: what open, merge and save offer.
enum FileKind : int {
    KindCardFile = 0,
    KindAnyAsCsv = 1,
    KindAnyAsTextList = 2,
    KindCsvFile = 3,
};

// clang-format off
constexpr int MsgMergeTitle        = 72;
constexpr int MsgOpenTitle         = 73;
constexpr int MsgNamePrompt        = 74;
constexpr int MsgCannotOpen        = 75;  // %s path
constexpr int MsgStartNewFile      = 76;
constexpr int MsgReading           = 77;
constexpr int MsgReadingPath       = 78;  // %s path
constexpr int MsgReadingCard       = 79;  // %d card
constexpr int MsgBadFormat         = 80;
constexpr int MsgOneCardRead       = 81;  // %d %s
constexpr int MsgCardsRead         = 82;  // %d %s
constexpr int MsgOneCardAdded      = 83;  // %d %ld
constexpr int MsgCardsAdded        = 84;  // %d %ld
constexpr int MsgOnlyMarked        = 85;
constexpr int MsgMarkedLetters     = 86;
constexpr int MsgNothingToSave     = 87;
constexpr int MsgSaveTitle         = 88;
constexpr int MsgSaveMarkedTitle   = 89;
constexpr int MsgNoFilesYet        = 90;
constexpr int MsgSavePrompt        = 91;
constexpr int MsgFileExists        = 92;  // %s path
constexpr int MsgReplaceQuestion   = 93;
constexpr int MsgSaving            = 94;
constexpr int MsgOneCardWritten    = 95;  // %d %s
constexpr int MsgCardsWritten      = 96;  // %d %s
constexpr int MsgDeleteTitle       = 97;
constexpr int MsgNothingToDelete   = 98;
constexpr int MsgDeletePrompt      = 99;
constexpr int MsgDeleteRemembered1 = 100;
constexpr int MsgDeleteRemembered2 = 101;
constexpr int MsgDeleted           = 102; // %s
constexpr int MsgDeleteMissing     = 103; // %s
constexpr int MsgRenameTitle       = 104;
constexpr int MsgNothingToRename   = 105;
constexpr int MsgRenameOldPrompt   = 106;
constexpr int MsgRenameNewPrompt   = 107;
constexpr int MsgRenamed           = 108; // %s %s
constexpr int MsgRenameTargetTaken = 109; // %s
constexpr int MsgRenameMissing     = 110; // %s
constexpr int MsgDirectoryTitle    = 111;
constexpr int MsgDirectoryPrompt   = 112;
constexpr int MsgNoSuchDirectory   = 113; // %s
constexpr int MsgDirectoryChanged  = 114; // %s %s
constexpr int MsgNoFileOfKind      = 115; // %s
constexpr int MsgFileMenuTitle     = 116;
constexpr int MsgFirstCardItem     = 117;
constexpr int MsgOpenItem          = 118;
constexpr int MsgMergeItem         = 119;
constexpr int MsgSaveItem          = 120;
constexpr int MsgDeleteItem        = 121;
constexpr int MsgRenameItem        = 122;
constexpr int MsgDirectoryItem     = 123;
constexpr int MsgLettersWithCards  = 124;
constexpr int MsgLettersFirstCard  = 125;
constexpr int MsgLettersNoCards    = 126;
constexpr int MsgFileKindItem      = 384;
constexpr int MsgCardFilesName     = 385;
constexpr int MsgCsvFilesName      = 386;
constexpr int MsgAnyFilesName      = 387;
// Not in the older message files: shown when a file could not be written
// (%s the path); message 75 stands in when the file lacks it.
constexpr int MsgWriteFailed       = 388;
// Not all could be put back after such a failure: the old file is kept, its
// backup or snapshot may have changed (%s the path).
constexpr int MsgWriteFailedBackupChanged = 389;
// A file with more entries than the loader takes (%d entries left, %d the
// limit), and the foreign entries a load passed over (%d).
constexpr int MsgEntriesNotRead    = 390;
constexpr int MsgEntriesSkipped    = 391;
// clang-format on

struct FileState {
    FileKind fileKind = KindCardFile;
    std::string cardLogPath; // the current card file's log
    // The "/f:" name is used once, by the first load at start.
    bool commandLineNameUsed = false;
};

FileState& fileState();

// currentFileName cut at its first ".".
std::string currentBaseName();
// currentFileDrive + currentFileDir + currentFileName; empty without one.
std::string currentFilePath();
// ASCII letters upper-cased; DOS paths compare in this form.
std::string upper(std::string text);
// The same file by name, regardless of case; never for an empty name.
bool sameFile(const std::string& a, const std::string& b);
// Deletes the file when it exists; false only when a delete failed.
bool removeIfPresent(const std::string& path);
// The extension a kind adds to typed names (".VOK", ".CSV", or none).
std::string kindExtension(int kind);
// The extension of a kind's file pattern (".*" for kinds 1 and 2).
std::string kindPatternExtension(int kind);
// A name the user typed or picked holds no drive, path separator or "..".
bool isPlainFileName(const std::string& name);
// What a name field of the file dialogues lends the line editor: the
// current kind's extension and the search of the listed names.
EditContext nameFieldContext();

} // namespace vok
