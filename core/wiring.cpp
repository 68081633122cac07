// The one place where the program's subsystems are connected.
#include "core/wiring.h"

namespace vok {

void wireSubsystems() {}

} // namespace vok
