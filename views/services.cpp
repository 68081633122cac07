// The card views' entries in the core's and the toolkit's call tables.
#include "views/services.h"

#include "core/services.h"
#include "ui/hooks.h"
#include "views/card_editor.h"
#include "views/card_search.h"
#include "views/index_browser.h"

namespace vok {

void wireViewServices() {
    CoreServices& core = coreServices();
    core.indexBrowser = runIndexBrowser;
    core.cardEditor = runCardEditor;

    UiHooks& ui = uiHooks();
    ui.searchCards = searchCards;
    ui.filterFieldChar = filterFieldChar;
    ui.drawCardBox = drawCardBox;
    ui.positionToField = [](int editPosition, int& column, int& line) {
        FieldCell cell = positionToField(editPosition);
        column = cell.cellX;
        line = cell.cellY;
    };
}

} // namespace vok
