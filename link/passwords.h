// The organiser's passwords: the card password, the one the organiser last
// accepted and the backup password, kept lightly scrambled in VOK_$AP.DAT in
// the program directory, and the dialog that changes them.
#pragma once

namespace vok {

// Empties the placeholders (with clearPlaceholders) and the accepted
// password when it equals the card password; 0 when the two were equal.
int normalisePasswords(bool clearPlaceholders);
// True when the card, the accepted and the backup password are all empty.
bool passwordsEmpty();
// True when the card password or the backup password is set.
bool cardOrBackupPasswordSet();
// The menu entry that asks which password to change, then changes it.
void choosePassword();

} // namespace vok
