// Restoring the organiser from the P cards of the record store (or all of
// them).
#pragma once

namespace vok {

// The menu action with its retries; the last result.
int restoreMenu();

} // namespace vok
