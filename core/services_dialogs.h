// Wiring the program core's own dialogs (settings, the text viewer, the
// last-file note, the start-up picture) into the core's and the toolkit's
// call tables.
#pragma once

namespace vok {

// Sets the entries; called once at start-up.
void wireCoreDialogs();

} // namespace vok
