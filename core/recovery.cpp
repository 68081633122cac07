// Raising the recovery points.
#include "core/recovery.h"

namespace vok {

void raiseAbort(int value) {
    throw AbortPoint{{value}};
}
void raiseShiftAbort(int value) {
    throw ShiftAbortPoint{{value}};
}
void raiseLoadAbort(int value) {
    throw LoadAbortPoint{{value}};
}

} // namespace vok
