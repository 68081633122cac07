// The critical-error handler: asks the user to retry or cancel when a disk
// or the printer fails, and counts the failures that were not retried.
#pragma once

#include "platform/platform.h"

namespace vok {

void installCriticalErrorHandler();
// The handler itself (platform hook).
CriticalAnswer criticalErrorHandler(int errorCode, int deviceWord);

int& criticalErrorCount();
// Set once nobody is left to answer (the terminal is gone): from then on
// every critical error fails at once, without a question.
bool& criticalPromptClosed();

} // namespace vok
