// The batch dial-out. Not built yet: the runs return at once.
#include "link/batch_dial.h"

namespace vok {

void cardFileDialOut() {}

void commandLineDialOut(BatchStart) {}

int idleScreen(bool) {
    return 0;
}

} // namespace vok
