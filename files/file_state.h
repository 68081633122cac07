// The card files' own state (the file kind, the log path of the current
// card file) with the message numbers of the file dialogues.
#pragma once

#include "core/message_numbers.h"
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
