// Connects the subsystems of the real program: each sets the entries of the
// core's and the toolkit's call tables that it implements.
#pragma once

namespace vok {

void wireSubsystems();

} // namespace vok
