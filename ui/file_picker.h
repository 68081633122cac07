// Choosing files: the names matching a pattern (or the subdirectories of
// the browse drive's root) are listed in columns with a click zone each and
// put, sorted, into the record store's secondary list, where the line
// editor's list mode picks one. The same layout serves choices taken from a
// message text. The program's own files are never offered. Also the
// existence test that never lets DOS ask about an empty floppy, and the
// path builders.
#pragma once

#include "core/message_numbers.h"
#include <cstdint>
#include <string>

namespace vok {

constexpr std::uint8_t ChoiceDelimiter = 0xFE;

// Number of names listed; 0 draws nothing (the empty list stays open).
// The pattern "\*.*" lists the directories of the browse drive's root.
int listFiles(const std::string& pattern, int row);
// Choices each between two bytes FEh, in text order; their number.
int showChoiceList(const std::string& text, int row);
// True when the name contains one of the program's protected parts.
bool isProtectedName(const std::string& name);
// True when a file or directory of that path exists; a drive that does not
// exist (an empty floppy) answers false without any question.
bool fileExists(const std::string& dosPath);

// currentFileDrive + currentFileDir + name (an empty drive becomes the
// browse drive first).
std::string cardFilePath(const std::string& name);
// browseDrive + browseDir + name.
std::string browsePath(const std::string& name);
// programDrive + programDir + name; without a name the directory without
// its trailing backslash.
std::string programPath(const std::string& name);
std::string programPath();
bool programFileExists(const std::string& name);

} // namespace vok
