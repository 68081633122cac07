/*
 * Brings the program up stage by stage and stops after the one asked for. The early returns
 * compare Stage values, so the order of the enumerators must match the order of the steps here.
 */
#include "support/start_up.h"

#include "core/message_catalog.h"
#include "core/process.h"
#include "core/program_state.h"
#include "core/timer.h"
#include "core/wiring.h"
#include "store/record_store.h"

#include <gtest/gtest.h>

namespace vok::test {

void startUpTo(Stage last, TestPlatform& tp, const StartUp& with) {
    resetProgramState();
    setPlatform(&tp);
    ProcessState& p = process();
    p.countryCode = 44;
    p.programDrive = p.browseDrive = p.currentFileDrive = "C:";
    p.programDir = "\\PROG\\";
    p.browseDir = p.currentFileDir = with.dataDir;
    if (with.dataDir != "\\")
        tp.files.makeDirectory("C:" + with.dataDir.substr(0, with.dataDir.size() - 1));
    if (last < Stage::Messages)
        return;
    catalog().loadLines(with.messages);
    catalog().languageIndex = LangUK;
    if (last < Stage::Store)
        return;
    ASSERT_TRUE(initStore(with.storeBytes));
    if (last < Stage::Timer)
        return;
    installTimerHandler();
    if (last < Stage::Wired)
        return;
    wireSubsystems();
}

} // namespace vok::test
