// The last-file note in its four modes, adopting another port's note, and
// the start-up picture.
#include "core/last_file.h"
#include "core/start_picture.h"

#include "core/recovery.h"
#include "help/dialog_fixture.h"

namespace vok::test {
namespace {

constexpr const char* OwnNote0 = "C:\\PROG\\VK$FILE0.TXT";
constexpr const char* OwnNote1 = "C:\\PROG\\VK$FILE1.TXT";

class LastFileTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        process().currentFileName = "PHONES.VOK";
    }
};

TEST_F(LastFileTest, ReadingComparesFileWithoutCaseAndTheOrganiserTag) {
    struct Case {
        const char* note;
        const char* deviceTag;
        int expected;
    };
    // clang-format off
    const Case cases[] = {
        {"C:\\DATA\\PHONES.VOK\r\n1234\r\n",  "",     1},
        {"c:\\data\\phones.vok\r\n1234\r\n",  "1234", 1},
        {"C:\\DATA\\PHONES.VOK\r\n1234\r\n",  "999",  0},
        {"C:\\DATA\\OTHER.VOK\r\n1234\r\n",   "",     0},
        {"C:\\DATA\\PHONES.VOK\n",           "",     1},
        {"",                                 "",     0},
    };
    // clang-format on
    for (const Case& c : cases) {
        tp.writeHostFile(OwnNote0, c.note);
        process().deviceTag = c.deviceTag;
        EXPECT_EQ(lastFileNote(NoteRead), c.expected) << c.note << " / " << c.deviceTag;
    }
    tp.writeHostFile(OwnNote0, "C:\\DATA\\PHONES.VOK\r\n1234\r\n");
    lastFileNote(NoteRead);
    EXPECT_EQ(process().rememberedFile, "C:\\DATA\\PHONES.VOK");
    EXPECT_EQ(lastFileNoteTag(), "1234");
}

TEST_F(LastFileTest, NoNoteAnswersZeroAndForgetsTheRememberedFile) {
    process().rememberedFile = "C:\\OLD.VOK";
    EXPECT_EQ(lastFileNote(NoteRead), 0);
    EXPECT_EQ(process().rememberedFile, "");
}

TEST_F(LastFileTest, AnotherPortsNoteIsAdoptedForThisPort) {
    serialPort().portIndex = 1;
    tp.writeHostFile(OwnNote0, "C:\\DATA\\PHONES.VOK\r\n77\r\n");
    EXPECT_EQ(lastFileNote(NoteRead), 1);
    EXPECT_EQ(tp.readHostFile(OwnNote1), "C:\\DATA\\PHONES.VOK\r\n77\r\n");
    EXPECT_TRUE(tp.fileExists(OwnNote0));
}

TEST_F(LastFileTest, TheNoteBesideTheCardFileComesFirst) {
    tp.writeHostFile("C:\\PROG\\VK$FILE2.TXT", "C:\\DATA\\ELSE.VOK\r\n1\r\n");
    tp.writeHostFile("C:\\DATA\\VK$FILE0.TXT", "C:\\DATA\\PHONES.VOK\r\n2\r\n");
    EXPECT_EQ(lastFileNote(NoteRead), 1);
    EXPECT_EQ(tp.readHostFile(OwnNote0), "C:\\DATA\\PHONES.VOK\r\n2\r\n");
}

TEST_F(LastFileTest, GarbageNotesReadAsAtMostTheirLimits) {
    std::string garbage(300, 'P');
    garbage += "\r\n";
    garbage += std::string(40, '7');
    garbage += '\0';
    garbage += "\x01\x02\r\n";
    tp.writeHostFile(OwnNote0, garbage);
    EXPECT_EQ(lastFileNote(NoteRead), 0);
    EXPECT_EQ(process().rememberedFile, std::string(NotePathLimit, 'P'));
    EXPECT_EQ(lastFileNoteTag(), std::string(NoteTagLimit, '7'));
}

TEST_F(LastFileTest, WritingModes) {
    ProcessState& ps = process();
    ps.deviceTag = "4321";
    EXPECT_EQ(lastFileNote(NoteRememberCurrent), 1);
    EXPECT_EQ(ps.rememberedFile, "C:\\DATA\\PHONES.VOK");
    EXPECT_EQ(tp.readHostFile(OwnNote0), "C:\\DATA\\PHONES.VOK\r\n4321\r\n");

    ps.rememberedFile = "C:\\DATA\\OTHER.VOK";
    EXPECT_EQ(lastFileNote(NoteWriteIfRemembered), 1);
    EXPECT_EQ(tp.readHostFile(OwnNote0), "C:\\DATA\\OTHER.VOK\r\n4321\r\n");

    ps.rememberedFile.clear();
    EXPECT_EQ(lastFileNote(NoteWriteIfRemembered), 1);
    EXPECT_TRUE(tp.fileExists(OwnNote0)) << "nothing remembered: the note stays";

    EXPECT_EQ(lastFileNote(NoteWriteRemembered), 1);
    EXPECT_FALSE(tp.fileExists(OwnNote0)) << "an empty remembered file deletes the note";

    tp.writeHostFile(OwnNote0, "x\r\n");
    ps.currentFileName.clear();
    EXPECT_EQ(lastFileNote(NoteRememberCurrent), 1);
    EXPECT_FALSE(tp.fileExists(OwnNote0)) << "no card file deletes the note";
}

TEST_F(LastFileTest, APathTheNoteCannotHoldIsNotCut) {
    process().browseDir = "\\" + std::string(70, 'D') + "\\";
    tp.writeHostFile(OwnNote0, "C:\\DATA\\OLD.VOK\r\n1\r\n");
    EXPECT_EQ(lastFileNote(NoteRememberCurrent), 1);
    EXPECT_FALSE(tp.fileExists(OwnNote0));
}

class StartPictureTest : public DialogTest {
  protected:
    void installViewer() {
        tp.writeHostFile("C:\\PROG\\VOKPIC.COM", "");
        tp.writeHostFile("C:\\PROG\\VOKPIC.DAT", "");
    }
};

TEST_F(StartPictureTest, RunsTheViewerFromTheProgramDirectoryAndComesBack) {
    installViewer();
    ASSERT_TRUE(tp.setCurrentDirectory("C:\\DATA"));
    showStartPicture();
    ASSERT_EQ(tp.programsRun.size(), 1u);
    EXPECT_EQ(tp.programsRun[0], "C:\\PROG\\VOKPIC.COM /k:\x7F");
    EXPECT_EQ(tp.currentDrive(), 'C');
    EXPECT_EQ(tp.currentDirectory('C'), "\\DATA");
}

TEST_F(StartPictureTest, SkippedWithoutViewerOrWhenItDoesNotFit) {
    showStartPicture();
    EXPECT_TRUE(tp.programsRun.empty()) << "no viewer, no message";

    installViewer();
    const Option skipping[] = {Option::Mono,       Option::NoPicture, Option::StartSettings,
                               Option::StartPrint, Option::StartMenu, Option::StartBrowser,
                               Option::Erase,      Option::RemoteRun};
    for (Option o : skipping) {
        options() = Options{};
        setOptionValue(o, std::string());
        showStartPicture();
    }
    options() = Options{};
    process().monoDisplay = true;
    showStartPicture();
    EXPECT_TRUE(tp.programsRun.empty());
}

TEST_F(StartPictureTest, SkippedWhenStartedFromADiskette) {
    installViewer();
    tp.files.mapDrive('A', tp.root());
    ASSERT_TRUE(tp.setCurrentDirectory("A:\\"));
    showStartPicture();
    EXPECT_TRUE(tp.programsRun.empty());
}

TEST(DriveCurrentDir, RootIsEmptyOrABackslash) {
    TestPlatform tp;
    setPlatform(&tp);
    EXPECT_EQ(driveCurrentDir('C', false), "");
    EXPECT_EQ(driveCurrentDir('C', true), "\\");
    tp.files.makeDirectory("C:\\SUB");
    tp.setCurrentDirectory("C:\\SUB");
    EXPECT_EQ(driveCurrentDir('C', false), "\\SUB");
    setPlatform(nullptr);
}

} // namespace
} // namespace vok::test
