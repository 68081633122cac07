// The opening every card exchange shares (the opening command, the recovery
// frame once when the organiser still waits in an old batch, the version
// text and the log-in with the card password, falling back from the
// accepted password to the card password to the placeholder) and the small
// exchanges several operations use: the free-memory query, deleting a card
// on the organiser and the end of a link operation.
#pragma once

#include "core/message_numbers.h"
#include "link/commands.h"

#include <string>

namespace vok {

// The failure text of a version text refused three times; a caller never
// retries it on its own.
constexpr char kVersionFailure[] = "Unable to send version: '%s'";

// Results of deleteOnOrganiser.
constexpr int DeleteDone = 1;
constexpr int DeleteRefused = 0;
constexpr int DeleteNoOpening = -1;

struct ExchangeState {
    // The last failure of openExchange was the version text.
    bool versionFailed = false;
};

ExchangeState& exchangeState();

// text with spaces appended up to width (never shortened).
std::string padText(const std::string& text, std::size_t width);
// Opens an exchange with an opening command; 0 accepted, -1 with errorText
// set (message 177 naming what, the version failure, message 179).
int openExchange(LinkCommand command, const std::string& what);
// The organiser's free memory (also kept as deviceTag), -1 when the reply
// is missing or malformed. row != 0 shows and logs message 184 there.
long queryFreeMemory(int row);
// number > 0 opens a "DIR" exchange and deletes it; -number deletes inside
// an exchange already open; + RecordNumberMark allows two attempts. 1
// deleted, 0 refused, -1 the opening failed.
int deleteOnOrganiser(int number);
// Ends a batch of 'D' commands or frames: 0x17 and a short ignored answer.
void sendEndOfBatch();
// EOT, a short ignored answer, modem lines off.
void endLinkOperation();

} // namespace vok
