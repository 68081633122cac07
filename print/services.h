// Wiring printing into the program core's call table.
#pragma once

namespace vok {

// Sets the core's print entry; called once at start-up.
void wirePrintServices();

} // namespace vok
