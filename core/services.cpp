// The one table of calls into the subsystems above the core.
#include "core/services.h"

namespace vok {

CoreServices& coreServices() {
    static CoreServices services;
    return services;
}

} // namespace vok
