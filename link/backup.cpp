// Backing the organiser up. Not built yet: the action returns at once.
#include "link/backup.h"

namespace vok {

void backupOrganiser() {}

} // namespace vok
