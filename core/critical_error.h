// The critical-error handler: asks the user to retry or cancel when a disk
// or the printer fails, and counts the failures that were not retried.
#pragma once

#include "platform/platform.h"

namespace vok {

void installCriticalErrorHandler();
// The handler itself (platform hook).
CriticalAnswer criticalErrorHandler(int errorCode, int deviceWord);

int& criticalErrorCount();

} // namespace vok
