// DOS file names: what an 8.3 name may hold. Standard library only, so the
// converter compiles it from source too.
#pragma once

#include <string>

namespace vok {

// True for a valid DOS 8.3 name (no path).
bool isDosName(const std::string& name);

} // namespace vok
