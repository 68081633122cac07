// The batch dial-out: cards passed on to one or many remote organisers,
// started from the send menu or, unattended, from the command line. The
// recipients are one dial string or card name, or every card of a dial list
// with a number whose label holds '&' (the label may carry a range of card
// positions to send that recipient). A run may first send the card file to
// the local organiser or restore it, wait for a start time on the idle
// screen and send a short text before the cards. A menu run keeps its log
// in $MRU$.LOG and the user's cards in $MRU$.BUF until it ends.
#pragma once

#include "core/message_numbers.h"

#include <string>

namespace vok {

// Who runs the batch.
enum class BatchMode {
    CommandLine = 0,       // at start, before a card file is loaded
    CommandLineLoaded = 1, // at start, after the first card file was loaded
    Menu = 2,              // the send menu's dial-out from a dial list
};

// When start-up begins the command-line run.
enum class BatchStart {
    BeforeLoad = 0, // no card file named on the command line
    AfterLoad = 1,  // after the first card file was loaded
};

constexpr int HelpTopicDialList = 36;
constexpr int HelpTopicNobodyToDial = 37;
constexpr int HelpTopicNoCardFiles = 39;
constexpr int HelpTopicNoSuchDialList = 40;

// Rows of the idle display's bouncing title block.
constexpr int IdleBlockRows = 5;
constexpr int IdleBlockLowestTop = 19;
constexpr int IdleMoveTicks = 55;
// The idle countdown after the display, and when it cannot be shown now.
constexpr int IdleAfterDisplayTicks = 3092;
constexpr int IdleRetryTicks = 6092;

// The menu run's own log (beside the card file) and its copy of the user's
// cards (in the program directory).
constexpr const char* RunLogName = "$MRU$";
constexpr const char* RunCardsName = "$MRU$.BUF";

struct BatchDialState {
    std::string dialNumberText; // the dial string of the current recipient
    std::string listName;       // the dial list's name, for the recipient lines
    // The label text from the '&' of the label that made the card the
    // current recipient (empty: none); a range may follow the '&'.
    std::string markText;
    // The local organiser holds only part of the card file (a ranged
    // recipient's cards); the next whole-file recipient sends it all first.
    bool partial = false;
};

BatchDialState& batchDialState();

// A start time: a date and time to wait for. hh:mm (today), or with the
// day, day-month or day-month-year after a '/' (hh:mm/dd-mm-yy; the year
// in two or four digits). Hours may have one digit.
struct StartTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};
// false when the text is no date and time.
bool parseStartTime(const std::string& text, StartTime& out);
// True while now lies before the start time.
bool startTimeAhead(const StartTime& start);

// Range label: from the '&', blanks, from, blanks, ',', blanks, to. True
// (with from and to, to cut to count) when 1 <= from <= count and to >= from.
bool parseRangeLabel(const std::string& markText, int count, int& from, int& to);

// Runs the batch; ends the program in the command-line modes, returns in
// the menu mode. target: a dial string, a card name, '&' (the dial list is
// the source file) or '&' and a card-file name (the dial list and source).
// action: 'P' (not followed by '0') sends the cards to the local organiser
// first, 'E' restores it first (command-line modes only).
void batchDialOut(BatchMode mode, const std::string& sourceFile, const std::string& target,
                  const std::string& action, const std::string& messageText);

// The send menu's action, with its own run log; the user's cards are back
// in the store when it returns, whatever happened.
void cardFileDialOut();
// Start-up's unattended run: "/sr:" the target, "/u:" the action, "/m:"
// the text message; the source is the loaded card file, or before a load
// the card file named after the '&' of the target. Ends the program.
void commandLineDialOut(BatchStart start);
// Start-up: cards that an interrupted menu run left in $MRU$.BUF are put
// back into the store (true) and the file removed.
bool takeBackRunCards();

// The name becomes the card file to load and, unless it is the current
// file, is loaded without screen output or log lines: the loader's result,
// 0 when it already is the current file.
int useCardFile(const std::string& name);
// The position of the next card from start with a number whose label holds
// '&' (pairs from pair on for the first card, all pairs for later ones), or
// -1. With row 0 it only looks; otherwise the card's number becomes the
// recipient's dial string and its line is shown on row.
int nextDialCard(int start, int row, int pair);
// After the recipient card: the same card for its next '&' label, else the
// next card with one (shown on row), or -1.
int nextRecipientCard(int card, int row);
// The run's screen: title message 294 (menu) or 295, unattended set.
void openTransferScreen(BatchMode mode);
// Waits on the idle screen for the "/t:" start time: 1 when the user
// cancelled it from the menu; a cancelled command-line run ends the program.
int checkScheduledStart(bool fromMenu);
// The idle display after the idle countdown, or while a scheduled start
// waits; -1 when a scheduled wait was cancelled with Esc.
int idleScreen(bool scheduled);
// After ranged recipients the whole card file goes to the local organiser
// again: -1 when that failed, else 0.
int rangeResend(bool flag);

} // namespace vok
