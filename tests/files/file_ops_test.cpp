// Deleting and renaming card files, the data directory and the file menu,
// on a temporary drive with scripted keys.
#include "files_fixture.h"

namespace vok::test {
namespace {

class FileOpsTest : public FilesTest {
  protected:
    void SetUp() override {
        FilesTest::SetUp();
        writeData("OLD.VOK", "00001\r\nA||||||||||\r\n00001\x1A");
        writeData("OLD.BAK", "older backup");
        writeData("OLD.LOG", "log");
        writeData("OLD.BIN", "snapshot");
    }
};

TEST_F(FileOpsTest, DeleteKeepsTheFileAsBackupOnly) {
    process().currentFileName = "OLD.VOK";
    pushLine("OLD");
    deleteCardFile();
    EXPECT_FALSE(dataExists("OLD.VOK"));
    EXPECT_EQ(readData("OLD.BAK"), "00001\r\nA||||||||||\r\n00001\x1A");
    EXPECT_FALSE(dataExists("OLD.LOG"));
    EXPECT_FALSE(dataExists("OLD.BIN"));
    EXPECT_EQ(process().currentFileName, "");
    // A new file of the same name is read from its own text.
    writeData("OLD.VOK", "00001\r\nNEW||||||||||\r\n00001\x1A");
    ASSERT_EQ(openNamed("OLD.VOK"), LoadDone);
    EXPECT_EQ(std::string(textOf(0)), card({"NEW"}));
}

TEST_F(FileOpsTest, DeleteOfAMissingFileChangesNothing) {
    pushLine("NOSUCH");
    deleteCardFile();
    EXPECT_TRUE(dataExists("OLD.VOK"));
    EXPECT_EQ(readData("OLD.BAK"), "older backup");
}

TEST_F(FileOpsTest, RenameOntoAnExistingNameChangesNothing) {
    writeData("TAKEN.VOK", "taken");
    pushLine("OLD");
    pushLine("TAKEN");
    renameCardFile();
    EXPECT_EQ(readData("TAKEN.VOK"), "taken");
    EXPECT_TRUE(dataExists("OLD.VOK"));
    EXPECT_TRUE(dataExists("OLD.LOG"));
}

TEST_F(FileOpsTest, RenameMovesLogAndSnapshot) {
    process().currentFileName = "OLD.VOK";
    writeData("NEW.BIN", "stale snapshot of another file");
    writeData("NEW.LOG", "stale log");
    tp.pushKey(KeyEnter); // the offered current name
    pushLine("NEW");
    renameCardFile();
    EXPECT_FALSE(dataExists("OLD.VOK"));
    EXPECT_TRUE(dataExists("NEW.VOK"));
    // The old log moved whole, and the rename is its next line.
    std::string log = readData("NEW.LOG");
    EXPECT_EQ(log.substr(0, 3), "log");
    EXPECT_EQ(log.substr(log.size() - 6), "M108\r\n");
    EXPECT_EQ(readData("NEW.BIN"), "snapshot");
    EXPECT_EQ(readData("OLD.BAK"), "older backup");
    EXPECT_EQ(process().currentFileName, "NEW.VOK");
    EXPECT_EQ(fileState().cardLogPath, "C:\\DATA\\NEW.LOG");
}

// Renaming a file that is not the current one writes the line to its own
// log, and the current file's log gets nothing.
TEST_F(FileOpsTest, RenameOfAnotherFileLogsToItsLog) {
    writeData("CUR.VOK", "00001\r\nC||||||||||\r\n00001\x1A");
    process().currentFileName = "CUR.VOK";
    pushLine("OLD");
    pushLine("MOVED");
    renameCardFile();
    ASSERT_TRUE(dataExists("MOVED.VOK"));
    std::string log = readData("MOVED.LOG");
    EXPECT_EQ(log.substr(0, 3), "log");
    EXPECT_EQ(log.substr(log.size() - 6), "M108\r\n");
    EXPECT_FALSE(dataExists("CUR.LOG"));
    EXPECT_EQ(process().currentFileName, "CUR.VOK");
}

TEST_F(FileOpsTest, ChangeDataDirectory) {
    tp.files.makeDirectory("C:\\DATA\\SUB");
    writeData("SUB\\X.VOK", "x");
    pushLine("C:\\DATA\\SUB");
    EXPECT_EQ(changeDataDirectory(0), 1);
    EXPECT_EQ(process().browseDir, "\\DATA\\SUB\\");
    // A directory that does not exist is refused; Esc leaves.
    pushLine("C:\\NOWHERE");
    tp.pushKey(KeyEsc);
    EXPECT_EQ(changeDataDirectory(0), 0);
    EXPECT_EQ(process().browseDir, "\\DATA\\SUB\\");
    // A directory typed without its leading backslash counts from the root.
    pushLine("DATA");
    EXPECT_EQ(changeDataDirectory(0), 1);
    EXPECT_EQ(process().browseDir, "\\DATA\\");
}

TEST_F(FileOpsTest, FileMenuMergeAddsCardsAndEnds) {
    writeData("OLD.BIN", "");
    ASSERT_EQ(openNamed("OLD.VOK"), LoadDone);
    writeData("MORE.VOK", "00001\r\nB||||||||||\r\n00001\x1A");
    tp.pushKey(KeyF3); // merge (open, merge, save, ...)
    pushLine("MORE");
    tp.pushKey(KeySpace); // the pause after the merge
    fileMenu(FileMenuPlain, nullptr);
    EXPECT_EQ(recordStore().count, 2);
    EXPECT_EQ(fileState().fileKind, KindCardFile);
}

TEST_F(FileOpsTest, PlainNamesOnly) {
    for (const char* bad : {"..", "A\\B", "C:X", "../X", "A/B", ""})
        EXPECT_FALSE(isPlainFileName(bad)) << bad;
    for (const char* good : {"CARDS", "CARDS.VOK", "A$B"})
        EXPECT_TRUE(isPlainFileName(good)) << good;
}

} // namespace
} // namespace vok::test
