// Every piece of process-wide state of the program in one list, and the
// one reset that puts all of it back as a fresh run finds it. Tests and
// fuzz harnesses start each case with it; the program itself never needs
// it, since it starts once.
#pragma once

namespace vok {

// Each subsystem's state object, the toolkit's and the tick's call tables,
// the store and its handlers, and the small file-scope leftovers (the last
// note's tag, the count of critical errors) back to their start values.
// The platform stays as it is set.
void resetProgramState();

} // namespace vok
