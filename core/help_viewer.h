// The text viewer: help topics (one plain text file per topic in the
// language's help directory, laid out by a few dot commands) and the link
// log, shown page by page with Home, End, PgUp and PgDn. The log can also be
// printed (through the outside formatter VOK_P.COM, or line by line on the
// printer while it is shown) and deleted with Del pressed twice.
#pragma once

#include "core/message_numbers.h"
#include <string>
#include <vector>

namespace vok {

// Topics beyond the help files.
constexpr int TopicLinkLog = 1000;      // the link log
constexpr int TopicLinkLogPrint = 1001; // the link log, printed
constexpr int TopicLinkLogEnd = 1002;   // the link log from its last page

// Help layout: lines per page and where text starts; the file layout of
// the log shows fewer lines from column 2.
constexpr int HelpLinesPerPage = 20;
constexpr int FileLinesPerPage = 18;
constexpr int HelpLeftColumn = 6;
constexpr int FileLeftColumn = 2;
// Characters of a file line taken at most; the rest of a longer line is
// read as the next line.
constexpr std::size_t ViewerLineLimit = 126;

// Shows a topic; 1 when a viewer is already running (the call is counted
// and nothing is shown), 0 otherwise, also when the file does not exist.
int showText(int topic);

// The file of a topic: the help path prefix and the decimal topic for
// topics up to 999, the link log for larger ones.
std::string helpFilePath(int topic);

// True when the topic's file exists (the toolkit's help indicator).
bool helpTopicExists(int topic);

// The formatter's argument text split into words the way a DOS program's
// start-up code splits its command tail (blanks separate, double quotes
// group and are dropped).
std::vector<std::string> splitArguments(const std::string& text);

} // namespace vok
