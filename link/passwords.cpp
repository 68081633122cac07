// The password store. Until it is built no password is ever set, so every
// query answers as for an organiser without passwords.
#include "link/passwords.h"

namespace vok {

int normalisePasswords(bool) {
    return 0;
}

bool passwordsEmpty() {
    return true;
}

bool cardOrBackupPasswordSet() {
    return false;
}

void choosePassword() {}

} // namespace vok
