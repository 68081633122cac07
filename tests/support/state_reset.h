// Every piece of process-wide state back to its start, so that each test
// (or fuzz input) begins like a fresh program run.
#pragma once

#include "core/program_state.h"

namespace vok::test {

inline void resetProcessState() {
    resetProgramState();
}

} // namespace vok::test
