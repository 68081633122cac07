// Wiring the card files into the program core and the toolkit.
#include "core/services.h"
#include "files/card_files.h"
#include "files/file_state.h"
#include "store/record_store.h"
#include "ui/hooks.h"

namespace vok {

void wireFileServices() {
    CoreServices& svc = coreServices();
    // Start-up passes -1 for an open; a positive argument asks for a merge.
    svc.loadCardFile = [](int source, int merge) { return loadCardFile(source, merge > 0); };
    svc.fileMenu = [](int mode, const char* title) { return fileMenu(mode, title); };
    svc.saveCardFile = [] { return saveCardFile(false); };
    svc.openOrMerge = [](bool merge) { openOrMerge(merge); };
    svc.readParkedCards = [] { return readParkedCards(); };
    svc.writeParkedCards = [] { return writeParkedCards(); };
    svc.hasTemplate = [] { return recordStore().hasTemplate; };
    uiHooks().fileKind = [] { return fileState().fileKind; };
}

} // namespace vok
