// The one place where the toolkit's calls up into the program are set: the
// help viewer, the settings rows, the card views and the link.
#include "core/wiring.h"

#include "core/help_viewer.h"
#include "core/settings.h"
#include "files/file_state.h"
#include "link/services.h"
#include "ui/hooks.h"
#include "views/card_editor.h"
#include "views/card_search.h"

namespace vok {

void wireSubsystems() {
    UiHooks& ui = uiHooks();
    ui.showHelp = [](int topic) { showText(topic); };
    ui.helpExists = helpTopicExists;
    ui.resetOptionRows = resetOptionRows;
    ui.searchCards = searchCards;
    ui.filterFieldChar = filterFieldChar;
    ui.drawCardBox = drawCardBox;
    ui.positionToField = [](int editPosition, int& column, int& line) {
        FieldCell cell = positionToField(editPosition);
        column = cell.cellX;
        line = cell.cellY;
    };
    ui.fileKind = [] { return fileState().fileKind; };
    wireLinkServices();
}

} // namespace vok
