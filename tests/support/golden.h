// Whole screens compared cell by cell with golden files: the characters
// and the attribute of every cell against tests/golden/<name>.screen. Run
// with VOKPC_GOLDEN=1 in the environment to write the files from what the
// screens show now (review the difference before committing it).
#pragma once

#include "platform/test_platform.h"

#include <string>

namespace vok::test {

// Fails with the first cell that differs (or the missing file); rewrites
// the file instead under VOKPC_GOLDEN=1.
void expectGoldenScreen(const TestPlatform& tp, const std::string& name);

} // namespace vok::test
