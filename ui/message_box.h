// The small ways the program talks to the user besides its screens: a
// two-letter question, a wait until a message is read (with an optional
// time limit and navigation keys), and the tidy-up between steps. The digit
// keys '9' and '0' answer both and switch the link trace on or off.
#pragma once

#include "core/message_numbers.h"
#include <string>

namespace vok {

// Answers of askYesNo.
constexpr int AnswerYes = 1, AnswerNo = 0, AnswerEsc = -1;
// 1 first letter (also '9', '0'), 0 second letter, -1 Esc; 0 at once
// while unattended.
int askYesNo(const std::string& letters);
// Zones over the two letters of the "(Y/N) " hint left of the cursor.
void addYesNoZones();
// Shows the letter for some ticks (longer while it is held); returns 1
// unless the letter is 'N'.
int flashAnswer(char letter, int ticks);

// Modes of waitForKey: 0 key bar, no limit; t > 0 key bar, t ticks;
// -1 navigation keys, no limit; -(t + 1) navigation, t ticks.
constexpr int WaitNoLimit = 0;
constexpr int WaitNavigation = -1;
// Results besides 0 (Space), 27 (Esc) and -1 (time ran out).
constexpr int WaitPgUp = 1, WaitHome = 2, WaitEnd = 3, WaitDel = 4, WaitPgDn = 5, WaitAltF10 = 6;
int waitForKey(int mode);

// 0 the help indicator; 1 also clears the content window; 2 also redraws
// the file line; 3 forgets the help topic first, then as 0.
void refreshScreen(int type);

// Index of the first byte equal to ch, the terminating zero included; -1.
int indexOfChar(const char* text, int ch);
inline int indexOfChar(const std::string& text, int ch) {
    return indexOfChar(text.c_str(), ch);
}

} // namespace vok
