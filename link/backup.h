// Backing the organiser up: its cards come over the link into the record
// store as P cards.
#pragma once

namespace vok {

// The menu action: receives the backup, and again while it fails and the
// user asks for another try.
void backupOrganiser();

} // namespace vok
