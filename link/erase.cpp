// Erasing the organiser. Not built yet: the action returns at once.
#include "link/erase.h"

namespace vok {

int eraseOrganiser() {
    return 0;
}

} // namespace vok
