// The link log: the program's only log, a text file beside the current
// card file (name from "/lf:" when given) with a time stamp on every line.
// A line describing a command waits as the pending line and is written only
// when an error line follows it; error lines are counted.
#pragma once

#include "core/message_numbers.h"
#include <string>

namespace vok {

struct LinkLogState {
    std::string linkLogPath; // file of the last line written; empty before
    std::string pendingLine;
    int errorCount = 0;
    bool logSuppressed = false;
    // The final line, written as the program ends (empty: none).
    std::string exitText;
};

LinkLogState& linkLog();

// ' ': " dd/mm/yy hh:mm:ss "; any other c: "hh:mm" c "dd-mm-yy".
std::string timeStamp(char c);
// The file the next line goes to: the "/lf:" name, else the current card
// file's, with ".LOG" beside the card file; empty when there is no name.
std::string currentLogPath();
// Appends one stamped line (an empty text writes nothing); returns text.
// A file that does not open loses the line silently.
const std::string& writeLog(const std::string& text);
// Appends one stamped line to the log of another card file; false when
// the file does not open.
bool appendLogLine(const std::string& logPath, const std::string& text);
// The pending line (if any), then message 323 and text; counts the error.
// While the log is suppressed nothing is written or counted.
void writeLogError(const std::string& text);
void setPendingLogLine(const std::string& text);
void clearPendingLogLine();

} // namespace vok
