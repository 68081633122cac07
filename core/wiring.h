// Connects the subsystems of the real program: sets the toolkit's calls up
// into the help viewer, the settings, the card views and the link.
#pragma once

namespace vok {

void wireSubsystems();

} // namespace vok
