// Connects the subsystems of the real program: sets every entry of the key
// reader's and the tick's call tables. runProgram calls it first.
#pragma once

namespace vok {

void wireSubsystems();

} // namespace vok
