// The core's dialogs in the call tables of the core, the toolkit and the
// card files.
#include "core/services_dialogs.h"

#include "core/help_viewer.h"
#include "core/last_file.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/start_picture.h"
#include "files/file_state.h"
#include "ui/hooks.h"

namespace vok {

void wireCoreDialogs() {
    CoreServices& svc = coreServices();
    svc.settingsDialog = settingsDialog;
    svc.showHelpTopic = [](int topic) { showText(topic); };
    svc.showStartPicture = showStartPicture;
    svc.readLastFileNote = [] { lastFileNote(NoteRead); };

    UiHooks& ui = uiHooks();
    ui.showHelp = [](int topic) { showText(topic); };
    ui.helpExists = helpTopicExists;
    ui.resetOptionRows = resetOptionRows;

    FileHooks& files = fileHooks();
    files.lastFileNote = lastFileNote;
    files.lastFileNoteTag = lastFileNoteTag;
    files.chooseSetting = chooseSetting;
}

} // namespace vok
