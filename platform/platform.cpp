// The platform in use.
#include "platform/platform.h"

#include <cstdlib>

namespace vok {

namespace {
Platform* current = nullptr;
}

Platform& platform() {
    if (current == nullptr)
        std::abort(); // start-up sets it before anything runs
    return *current;
}

void setPlatform(Platform* p) {
    current = p;
}

} // namespace vok
