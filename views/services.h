// Connects the card views to the program: the core's calls of the browser
// and the editor, and the toolkit's calls of the card search, the field
// rule, the card box and the editing-position cells.
#pragma once

namespace vok {

// Sets the view entries of coreServices() and uiHooks().
void wireViewServices();

} // namespace vok
