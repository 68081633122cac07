// Erasing the organiser: its card index emptied, its card password back to
// the placeholder, the starter card in its backup area, and the PC's stored
// passwords and last-file note forgotten. Interactive after a confirmation
// and the card password, or unattended with "/z", which ends the program
// with the number of error lines logged as its exit code.
#pragma once

#include "core/message_numbers.h"

namespace vok {

constexpr int HelpTopicErase = 53;

// 0 done or cancelled, -1 the password check was cancelled, otherwise the
// answer of the retry question. With "/z" it ends the program.
int eraseOrganiser();

} // namespace vok
