// The one place where the key reader's and the tick's calls up into the
// program are set: the help viewer, quit and the hand-off, and the link.
#include "core/wiring.h"

#include "core/help_viewer.h"
#include "core/program.h"
#include "link/services.h"
#include "ui/keyboard.h"

namespace vok {

void wireSubsystems() {
    KeyReaderCalls& keys = keyReaderCalls();
    keys.showHelp = [](int topic) { showText(topic); };
    keys.helpExists = helpTopicExists;
    keys.quitPrompt = [] { quit(nullptr); };
    keys.handOff = handOff;
    wireLinkServices();
}

} // namespace vok
