// The batch dial-out: cards passed on to one or many remote organisers,
// started from the send menu or, unattended, from the command line.
#pragma once

namespace vok {

// When start-up begins the command-line run.
enum class BatchStart {
    BeforeLoad = 0, // no card file named on the command line
    AfterLoad = 1,  // after the first card file was loaded
};

// The send menu's action, with its own run log.
void cardFileDialOut();
// Start-up's unattended run with the values of "/sr:", "/u:" and "/m:".
void commandLineDialOut(BatchStart start);
// The idle display after the idle countdown, or while a scheduled start
// waits; -1 when a scheduled wait was cancelled with Esc.
int idleScreen(bool scheduled);

} // namespace vok
