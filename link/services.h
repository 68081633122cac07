// Wiring the link into the program: the exit path's link steps, the
// toolkit's link hooks and the tick handler's byte source, plus the link
// settings taken from the command line.
#pragma once

namespace vok {

// Sets the entries the link provides; called once at start-up.
void wireLinkServices();
// Start-up, after the command line is read: the trace setting of "/w:".
void applyLinkOptions();

} // namespace vok
