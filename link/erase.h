// Erasing the organiser's card index, from the menu or unattended with "/z".
#pragma once

namespace vok {

// 0 done or cancelled; -1 the password check was cancelled; otherwise the
// answer of the retry question.
int eraseOrganiser();

} // namespace vok
