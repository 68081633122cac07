// The print dialog: the layout menu, the label size, the output name (none:
// the printer, or the outside formatter VOK_P.COM when it is installed),
// the formatter's heading, and the job itself. With the formatter the job is
// handed over: VOK_P.TXT and the one-line VOK_P.BAT are written, the cards
// parked, and the program ends with exit code 202.
#pragma once

namespace vok {

constexpr int MsgPrintTitleFirst = 158; // 158..161: the layouts' titles
constexpr int MsgPrintNoCards = 162;
constexpr int MsgPrintMenuTitle = 163;
constexpr int MsgPrintMenuTitleMarked = 164;
constexpr int MsgPrintItemFirst = 165; // 165..168
constexpr int MsgPrintLetters = 169;
constexpr int MsgPrintMarkedOnly = 170;
constexpr int MsgLabelSize = 171;
constexpr int MsgOutputName = 172;
constexpr int MsgTabSeparated = 173;
constexpr int MsgPrintingToFile = 174;
constexpr int MsgPrinterReady = 175;
constexpr int MsgPrinting = 176;
constexpr int MsgFormatterTitleArg = 366;
constexpr int MsgFormatterHeading = 367;
constexpr int MsgFormatterNumber = 368;
constexpr int MsgOutputNotWritten = 388;
// Printing with no printer set up: how to set one.
constexpr int MsgNoPrinterSetUp = 392;

// Content-window rows of the prompts.
constexpr int PrintLabelPromptRow = 7;
constexpr int PrintOutputPromptRow = 9;

// 0 when the dialog ends normally (also Esc in its menu); 1 when a prompt
// was cancelled, the job abandoned or it failed, so the caller opens the
// dialog again.
int printDialog();

} // namespace vok
