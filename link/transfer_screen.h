// The screen side the transfer operations share: the title row, clearing
// the rows below it, the retry question and the pause after an operation.
#pragma once

#include <string>

namespace vok {

constexpr int TransferTitleRow = 3;
// Ticks the summary of a transfer or restore stays up without a key.
constexpr int TransferPauseTicks = 75;

struct TransferScreen {
    // The user pressed Esc in the last attempt: it is not retried unasked.
    bool escaped = false;
};

TransferScreen& transferScreen();

// Empties rows from..to of the current window (clamped to its height).
void clearRowsFrom(int from, int to);
// Shows the failure and asks whether to try again; true for yes.
bool askRetry(const std::string& failure);
// After an operation: with the trace on one step key; else a key, without
// limit while the trace setting is present, else at most ticks (WaitNoLimit
// for none).
void finalPause(int ticks);

} // namespace vok
