// Wiring the link into the program: the key reader's and the tick's calls
// up into the link, plus the link settings taken from the command line.
#pragma once

namespace vok {

// Sets the entries the link provides; called once at start-up.
void wireLinkServices();
// Start-up, after the command line is read: the trace setting of "/w:".
void applyLinkOptions();

} // namespace vok
