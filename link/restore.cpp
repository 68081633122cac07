// Restoring the organiser. Not built yet: the action returns at once.
#include "link/restore.h"

namespace vok {

int restoreMenu() {
    return 0;
}

} // namespace vok
