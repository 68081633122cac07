// The print dialog: the layout menu, the label size, the output name (none:
// the printer, or the outside formatter VOK_P.COM when it is installed),
// the formatter's heading, and the job itself. With the formatter the job is
// handed over: VOK_P.TXT and the one-line VOK_P.BAT are written, the cards
// parked, and the program ends with exit code 202.
#pragma once

#include "core/message_numbers.h"

namespace vok {

// Content-window rows of the prompts.
constexpr int PrintLabelPromptRow = 7;
constexpr int PrintOutputPromptRow = 9;

// 0 when the dialog ends normally (also Esc in its menu); 1 when a prompt
// was cancelled, the job abandoned or it failed, so the caller opens the
// dialog again.
int printDialog();

} // namespace vok
