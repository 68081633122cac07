// The file picker: which names are listed, in which order and layout, the
// choice list, protected names, the existence test and the path builders.
#include "ui/file_picker.h"
#include "ui/line_editor.h"
#include "ui/screen.h"
#include "ui_fixture.h"

#include <cstring>
#include <functional>

namespace vok::test {
namespace {

// Opens the screen before each test, since the lists are drawn into its content window, and reads
// results back from the record store, where the picker puts the names it lists.
class FilePickerTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        openScreen(0);
    }
    // The content is a dummy byte: these tests look at names, not at what the files hold.
    void file(const std::string& name) { tp.writeHostFile("C:\\" + name, "x"); }
    std::vector<std::string> entries() {
        std::vector<std::string> out;
        for (int i = 0; i < recordStore().count; ++i)
            out.emplace_back(textOf(recordAt(i)));
        return out;
    }
};

using Names = std::vector<std::string>;

TEST_F(FilePickerTest, CardFilesAreListedSortedWithoutExtension) {
    for (const char* n : {"B.VOK", "A.VOK", "C.VOK", "D.CSV"})
        file(n);
    // The second argument is the content row of the heading. D.CSV does not match the pattern and
    // is not counted.
    EXPECT_EQ(listFiles("C:\\*.VOK", 2), 3);
    EXPECT_EQ(entries(), (Names{"A", "B", "C"}));
    EXPECT_TRUE(secondaryListOpen());
    // Content row 2 is screen row 5 (0-based); the names start two rows
    // below the heading's line.
    EXPECT_EQ(tp.rowText(8).substr(6, 9), "A  B  C  ");
    // The first name starts out highlighted. attrAt takes the column first, then the row, both
    // from 0.
    EXPECT_EQ(tp.attrAt(6, 8), AttrHighlight);
    EXPECT_EQ(tp.rowText(6).substr(6, 16),
              std::string(15, static_cast<char>(BoxDoubleHorizontal)) + " ");
}

TEST_F(FilePickerTest, AnyFilePatternKeepsExtensionsAndHidesProtectedNames) {
    for (const char* n : {"B.VOK", "A.VOK", "C.VOK", "LETTER.TXT", "VOK_P.COM", "MSGS.UK",
                          "VK$FILE1.TXT", "OPT_LCD", "NOTES.BAK", "SETUP.INI", "RUN.EXE"})
        file(n);
    // The seven names missing from the expected list do match *.*; they are dropped because of
    // what they are called, not because of the pattern.
    listFiles("C:\\*.*", 2);
    EXPECT_EQ(entries(), (Names{"A.VOK", "B.VOK", "C.VOK", "LETTER.TXT"}));
}

TEST_F(FilePickerTest, DirectoryListOfTheBrowseDrive) {
    tp.makeDirectory("C:\\LETTERS");
    tp.makeDirectory("C:\\DATA");
    tp.makeDirectory("C:\\VOK_OLD");
    file("A.VOK");
    // A pattern without a drive asks for directories: A.VOK is left out, VOK_OLD is hidden, and
    // the root itself heads the list. Each entry carries its drive and a closing backslash, so it
    // can serve as a path prefix.
    listFiles("\\*.*", 2);
    EXPECT_EQ(entries(), (Names{"C:\\", "C:\\DATA\\", "C:\\LETTERS\\", "C:\\PROG\\"}));
}

TEST_F(FilePickerTest, NoMatchDrawsNothing) {
    TextScreen before = tp.videoMemory();
    EXPECT_EQ(listFiles("C:\\*.VOK", 2), 0);
    EXPECT_EQ(tp.videoMemory(), before);
    // An empty result still leaves the secondary list open, although the screen is untouched.
    EXPECT_TRUE(secondaryListOpen());
}

TEST_F(FilePickerTest, NamesWrapBeforeColumn75AndStopAtRow19) {
    enableMouse();
    // SetUp opened the screen before the mouse was on, so it is opened again for the zone checks
    // below.
    openScreen(0);
    // Twelve-character names take 14 cells: columns 6, 20, 34, 48, 62, and
    // the sixth (62 + 14 = 76, plus 12 > 75) moves to the next row.
    for (char c = 'A'; c <= 'L'; ++c)
        file(std::string(8, c) + ".VOK");
    // A heading at content row 15 puts the names on content rows 18 and 19, which are screen rows
    // 21 and 22. The result counts the two names that are not drawn as well.
    EXPECT_EQ(listFiles("C:\\*.*", 15), 12);
    EXPECT_EQ(tp.rowText(21).substr(62, 12), "EEEEEEEE.VOK");
    EXPECT_EQ(tp.rowText(22).substr(6, 12), "FFFFFFFF.VOK");
    EXPECT_EQ(tp.rowText(22).substr(62, 12), "JJJJJJJJ.VOK");
    // K and L would need row 20: not drawn, but in the list.
    EXPECT_EQ(tp.screenText().find("KKKK"), std::string::npos);
    EXPECT_EQ(recordStore().count, 12);
    // Zones: the two title items, ten names, the four key-bar items.
    EXPECT_EQ(zoneKeyAt(62, 21), KeyListEntry + 4);
    // The key is KeyListEntry plus the name's index from 0, so the tenth name gives + 9. That name
    // covers columns 62 to 73; the two blank cells after a name belong to no zone.
    EXPECT_EQ(zoneKeyAt(73, 22), KeyListEntry + 9);
    EXPECT_EQ(zoneKeyAt(74, 21), 0);
}

TEST_F(FilePickerTest, ChoiceListKeepsTextOrder) {
    useMessages({{MsgChoiceHeading, "Ports"}});
    // An entry stands between a pair of \xFE marks, and text outside the pairs, such as " skip ",
    // is ignored. The literal is split after an opening mark because C is a hex digit: \xFECOM3
    // would be read as a longer escape.
    EXPECT_EQ(showChoiceList("\xFE"
                             "COM3\xFE \xFE"
                             "COM1\xFE skip \xFE"
                             "COM2\xFE",
                             2),
              3);
    EXPECT_EQ(entries(), (Names{"COM3", "COM1", "COM2"}));
    EXPECT_EQ(tp.rowText(5).substr(6, 5), "Ports");
    EXPECT_EQ(tp.rowText(6).substr(6, 6),
              std::string(5, static_cast<char>(BoxDoubleHorizontal)) + " ");
}

TEST_F(FilePickerTest, PickingWithTheLineEditor) {
    EditContext context;
    // Gives the index of the first entry from start on that begins with the text, or -1. A
    // negative start counts as 0. The comparison is case-sensitive, so the typed "br" matches
    // BRAVO only once it is in upper case.
    context.searchList = [](const char* text, int start, int) {
        for (int i = std::max(start, 0); i < recordStore().count; ++i)
            if (std::strncmp(textOf(recordAt(i)), text, std::strlen(text)) == 0)
                return i;
        return -1;
    };
    for (const char* n : {"BETA.VOK", "ALPHA.VOK", "BRAVO.VOK"})
        file(n);
    listFiles("C:\\*.VOK", 2);
    setWindow(WindowContent);
    gotoXY(1, 18);
    tp.pushText("br");
    key(KeyPgDn);
    key(KeyEnter);
    std::string name;
    EXPECT_EQ(editLine(name, EditFileName, 8, EditListMode, context), 3);
    EXPECT_EQ(name, "BRAVO");
    // Finishing the edit closes the list that listFiles opened, so the main list is current again.
    EXPECT_FALSE(secondaryListOpen());
}

TEST_F(FilePickerTest, WheelMovesThroughTheListOfTheLineEditor) {
    for (const char* n : {"BETA.VOK", "ALPHA.VOK", "BRAVO.VOK"})
        file(n);
    listFiles("C:\\*.VOK", 2);
    // The platform must report a mouse before initMouse runs.
    tp.mouseEnabled = true;
    initMouse();
    // Each step when the editor waits; the name it ends with.
    auto pick = [&](const std::vector<std::function<void()>>& steps) {
        setWindow(WindowContent);
        gotoXY(1, 18);
        std::size_t next = 0;
        // Runs when the editor wants input and none is queued, so each step takes effect before
        // the next one is fed in. With the steps used up, the exception breaks out of an editor
        // that would otherwise wait forever.
        tp.onKeysExhausted = [&](TestPlatform&) {
            if (next >= steps.size())
                throw TestPlatform::NoMoreKeys{};
            steps[next++]();
        };
        std::string name;
        try {
            editLine(name, EditFileName, 8, EditListMode, EditContext{});
        } catch (const TestPlatform::NoMoreKeys&) {
            name = "(still editing)";
        }
        // The handler holds references to locals of this lambda and must not stay installed after
        // it returns.
        tp.onKeysExhausted = nullptr;
        // An edit that ends early leaves steps unused, which shows here.
        EXPECT_EQ(next, steps.size());
        return name;
    };
    // Three notches down and one up end where Down, Down, Down, Up do.
    EXPECT_EQ(pick({[&] { tp.pushWheel(3); }, [&] { tp.pushWheel(-1); }, [&] { key(KeyEnter); }}),
              "BETA");
}

TEST_F(FilePickerTest, ProtectedNames) {
    // The names are protected by their beginning or their extension, and a full directory path
    // with a closing backslash is recognised too.
    for (const char* n : {"VOK_P.COM", "MSGS.UK", "VK$FILE1.TXT", "OPT_LCD", "NOTES.BAK",
                          "SETUP.INI", "VOKPIC.DAT", "PTYPE.X", "A.ZIP", "C:\\DIR.LOG\\"})
        EXPECT_TRUE(isProtectedName(n)) << n;
    // README.TXT shows that .TXT alone does not protect VK$FILE1.TXT, and vok_p.com that the test
    // is case-sensitive.
    for (const char* n : {"CARDS.VOK", "LIST.CSV", "README.TXT", "vok_p.com"})
        EXPECT_FALSE(isProtectedName(n)) << n;
}

TEST_F(FilePickerTest, FileExists) {
    file("B.VOK");
    tp.makeDirectory("C:\\DATA");
    EXPECT_TRUE(fileExists("C:\\B.VOK"));
    EXPECT_TRUE(fileExists("c:\\b.vok"));
    EXPECT_TRUE(fileExists("C:\\DATA"));
    EXPECT_FALSE(fileExists("C:\\NONE.VOK"));
    // An unmapped floppy answers no without any critical-error question.
    static int criticalErrors = 0;
    // The hook answers Fail so that a question asked by mistake is counted.
    tp.setCriticalErrorHook([](int, int) {
        ++criticalErrors;
        return CriticalAnswer::Fail;
    });
    EXPECT_FALSE(fileExists("A:\\X.VOK"));
    EXPECT_FALSE(fileExists("B:X.VOK"));
    EXPECT_EQ(criticalErrors, 0);
}

TEST_F(FilePickerTest, PathBuilders) {
    ProcessState& p = process();
    p.programDrive = "C:";
    p.programDir = "\\TOOLS\\";
    // Without a name the closing backslash is dropped; with one it separates directory and name.
    EXPECT_EQ(programPath(), "C:\\TOOLS");
    EXPECT_EQ(programPath("X.DAT"), "C:\\TOOLS\\X.DAT");
    p.browseDrive = "D:";
    p.browseDir = "\\DATA\\";
    EXPECT_EQ(browsePath("A.VOK"), "D:\\DATA\\A.VOK");
    p.currentFileDrive.clear();
    p.currentFileDir = "\\CARDS\\";
    // An empty card-file drive is filled from the browse drive, and the choice is stored, as the
    // next check shows.
    EXPECT_EQ(cardFilePath("A.VOK"), "D:\\CARDS\\A.VOK");
    EXPECT_EQ(p.currentFileDrive, "D:");
    p.programDir = "\\PROG\\";
    // An empty file is enough: existence counts, not size.
    tp.writeHostFile("C:\\PROG\\OPT_LCD", "");
    EXPECT_TRUE(programFileExists("OPT_LCD"));
    EXPECT_FALSE(programFileExists("OPT_NONE"));
}

} // namespace
} // namespace vok::test
