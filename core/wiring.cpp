// The one place where the program's subsystems are connected.
#include "core/wiring.h"

#include "core/services_dialogs.h"
#include "files/card_files.h"
#include "files/file_state.h"
#include "link/link_log.h"
#include "link/services.h"
#include "print/services.h"
#include "views/services.h"

namespace vok {

void wireSubsystems() {
    wireFileServices();
    wireLinkServices();
    wireViewServices();
    wireCoreDialogs();
    wirePrintServices();
    fileHooks().writeLogLine = [](const std::string& text) { writeLog(text); };
}

} // namespace vok
