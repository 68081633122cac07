// The card views on the test platform: a fresh store and toolkit, message
// texts the views' screens can be recognised by, cards built from fields,
// and runners that play a key script into the browser or the editor and
// stop where the script runs dry, so the screen can be read as it stood.
#pragma once

#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/timer.h"
#include "core/wiring.h"
#include "platform/test_platform.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "store/store_fixture.h"
#include "support/program_fixture.h"
#include "support/start_up.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/screen.h"
#include "views/card_editor.h"
#include "views/card_search.h"
#include "views/index_browser.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vok::test {

// Key words as the keyboard delivers them, with their shift flags.
constexpr std::uint16_t WordDown = 0x5000, WordUp = 0x4800, WordLeft = 0x4B00, WordRight = 0x4D00;
constexpr std::uint16_t WordPgDn = 0x5100, WordPgUp = 0x4900, WordHome = 0x4700, WordEnd = 0x4F00;
constexpr std::uint16_t WordCtrlHome = 0x7700, WordCtrlEnd = 0x7500;
constexpr std::uint16_t WordCtrlDown = 0x9100, WordAltDown = 0xA000, WordCtrlUp = 0x8D00;
constexpr std::uint16_t WordIns = 0x5200, WordDel = 0x5300, WordCtrlDel = 0x9300,
                        WordAltIns = 0xA200;
constexpr std::uint16_t WordPadPlus = 0x4E2B, WordEsc = 0x011B, WordEnter = 0x1C0D;
constexpr std::uint16_t WordCtrlEnter = 0x1C0A, WordTab = 0x0F09, WordShiftTab = 0x0F00;
constexpr std::uint16_t WordAlt0 = 0x8100, WordBackslash = 0x2B5C, WordBar = 0x2B7C;
constexpr std::uint16_t WordBackspace = 0x0E08, WordCtrlT = 0x1414, WordCtrlRight = 0x7400;
constexpr std::uint8_t FlagShift = ShiftLeft, FlagCtrl = ShiftCtrl, FlagAlt = ShiftAlt;

// Messages of the views, worded so tests can find them on the screen.
inline std::map<int, std::string> viewMessages() {
    return {
        {127, "LOAD FOR BROWSER"},
        {128, "Card index"},
        {129, " [Up] [Down] [Ins] [Del] [Tabs] [Open]"},
        {130, "^N<dial %s>"},
        {131, " [state]"},
        {132, " <%s>"},
        {133, "No card of that name"},
        {134, "Card %d"},
        {135, "Name"},
        {136, "Street"},
        {137, "Town"},
        {138, "Tel 1"},
        {139, "Tel 2"},
        {140, "Tel 3"},
        {141, " [P]"},
        {142, "Card %d%s"},
        {143, "Save template (Y/N) "},
        {144, "Save card (Y/N) "},
        {145, "Delete cards"},
        {146, "New card"},
        {147, "View cards"},
        {148, "Card template"},
        {149, "LOAD FOR DELETE"},
        {150, "LOAD FOR VIEW"},
        {151, "Card:"},
        {152, " [Save] [Next] [Prev] %s"},
        {153, "view"},
        {154, "new"},
        {155, "Delete this card (Y/N) "},
        {156, " [Next] [Prev]"},
        {157, "Card needs a name and a number"},
    };
}

class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override { startUpTo(Stage::Wired, tp, {messageTexts(389, viewMessages())}); }
    // The next case of a table: process state afresh, the same messages
    // and cards.
    void nextCase() {
        RecordStore cards = recordStore();
        startUpTo(Stage::Messages, tp, {messageTexts(389, viewMessages())});
        recordStore() = cards;
        wireSubsystems();
    }
    void TearDown() override {
        setStoreFullHandler(nullptr);
        setFieldFormatErrorHandler(nullptr);
        setPlatform(nullptr);
    }

    // A card with the given fields (Line1, then Number1 and Label1 by name).
    int addCard(const std::string& line1, const std::string& number = "",
                const std::string& label = "", const std::string& line3 = "") {
        std::vector<std::string> f(CardFieldCount);
        f[Line1] = line1;
        f[Line3] = line3;
        f[Number1] = number;
        f[Label1] = label;
        std::string text = cardFields(f);
        return insertSorted(text.c_str(), allocateNumber(), 0, 0);
    }
    // Cards named CARD00, CARD01, ... each with a number.
    void addNumberedCards(int n) {
        for (int i = 0; i < n; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "CARD%02d", i);
            addCard(name, "0100 " + std::to_string(i));
        }
    }
    void key(std::uint16_t word, std::uint8_t flags = 0) { tp.pushKey(word, flags); }
    void text(const std::string& s) { tp.pushText(s); }

    // Runs the browser over the pushed keys: its result, or -9 when it was
    // still waiting for a key as the script ran out.
    int browse() {
        try {
            return runIndexBrowser();
        } catch (const TestPlatform::NoMoreKeys&) {
            return -9;
        }
    }
    int edit(EditorMode mode, int argument) {
        try {
            return runCardEditor(mode, argument);
        } catch (const TestPlatform::NoMoreKeys&) {
            return -9;
        }
    }

    // One run in phases: the first phase pushes keys before the run; each
    // further phase runs when the view waits for a key again (not inside an
    // answer's short display, which would take the key), so it can check
    // what the keys before did and push more. The result is the run's, or
    // -9 when the view was still waiting at the end.
    using Phase = std::function<void()>;
    int play(const std::function<int()>& run, std::vector<Phase> phases) {
        std::size_t next = 0;
        if (!phases.empty())
            phases[next++]();
        tp.onKeysExhausted = [&](TestPlatform& t) {
            if (timer().operationTicks != 0)
                return;
            if (next < phases.size())
                phases[next++]();
            else
                t.onKeysExhausted = nullptr;
        };
        int result;
        try {
            result = run();
        } catch (const TestPlatform::NoMoreKeys&) {
            result = -9;
        }
        tp.onKeysExhausted = nullptr;
        EXPECT_EQ(next, phases.size()) << "the run ended before its last phase";
        return result;
    }
    int browsePhases(std::vector<Phase> phases) { return play(runIndexBrowser, std::move(phases)); }
    int editPhases(EditorMode mode, int argument, std::vector<Phase> phases) {
        return play([=] { return runCardEditor(mode, argument); }, std::move(phases));
    }

    // The selected card of the browser.
    int selected() const { return process().currentPosition; }
    // Screen row (0-based) of browser line i.
    static int lineRow(int i) { return i + 6; }
    std::string cells(int column, int row, int n) const {
        return tp.rowText(row).substr(column, n);
    }
    bool screenHas(const std::string& s) const {
        return tp.screenText().find(s) != std::string::npos;
    }
    std::string line1Of(int position) {
        std::string t = textOf(recordAt(position));
        return t.substr(0, t.find('\n'));
    }
    std::string fieldOf(int position, int field) {
        std::string t = textOf(recordAt(position));
        for (int i = 0; i < field; ++i)
            t = t.substr(t.find('\n') + 1);
        return t.substr(0, t.find('\n'));
    }
    int stateOf(int position) { return cardState(recordAt(position)); }
    // The card window cell (1-based) of the cursor.
    int cursorCardColumn() const { return cursorScreenColumn() - (CardWindowLeft - 1) + 1; }
    int cursorCardLine() const { return cursorScreenRow() - (CardWindowTop - 1) + 1; }

    TestPlatform tp;
};

} // namespace vok::test
