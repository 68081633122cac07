// Where the program directory lies: the environment, a build directory, and
// an installed program's private directory with the shared files linked in.
#include "platform/program_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vok {
namespace {

namespace fs = std::filesystem;

// Each test gets a small installed tree in a fresh temporary directory, with the program, its
// shared files and a user's home. Tests adjust `in` and call findProgramHome again, and whatever
// an earlier call made on disk is still there for the next one.
class ProgramHomeTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vokpc-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Directories are compared as plain strings below, so symbolic links in the temporary path
        // are resolved once, here.
        root = fs::canonical(pattern).string();
        fs::create_directories(root + "/usr/libexec/vokpc");
        fs::create_directories(root + "/usr/share/vokpc/HELP-UK");
        write(root + "/usr/share/vokpc/MSGS.UK", "shared UK");
        write(root + "/usr/share/vokpc/MSGS.GR", "shared GR");
        write(root + "/usr/share/vokpc/HELP-UK/HELP.1", "topic 1");
        fs::create_directories(root + "/home");
        in.executableDir = root + "/usr/libexec/vokpc";
        // The ".." parts are resolved through executableDir, so that directory has to exist for
        // the shared files to be found.
        in.shareDir = in.executableDir + "/../../share/vokpc";
        in.home = root + "/home";
    }
    void TearDown() override { fs::remove_all(root); }
    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        // The empty braces are the end iterator. A missing file reads as an empty string, which
        // fails the comparisons with expected text.
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    std::string root;
    ProgramHomeInputs in;
};

TEST_F(ProgramHomeTest, VokpcHomeWinsThenABuildDirectoryThatHoldsMessages) {
    fs::create_directories(root + "/mine");
    in.vokpcHome = root + "/mine";
    EXPECT_EQ(findProgramHome(in).dir, root + "/mine");
    // A directory chosen earlier in the order must not leave a private one behind in the home.
    EXPECT_FALSE(fs::exists(root + "/home/.local"));

    in.vokpcHome.clear();
    // The lower-case name counts too, although the shared copy is called MSGS.UK.
    write(in.executableDir + "/msgs.uk", "beside the binary");
    ProgramHome beside = findProgramHome(in);
    EXPECT_EQ(beside.dir, in.executableDir);
    EXPECT_TRUE(beside.error.empty());
    EXPECT_FALSE(fs::exists(root + "/home/.local"));
}

TEST_F(ProgramHomeTest, AnInstalledProgramGetsAPrivateDirectoryWithTheSharedFilesLinked) {
    ProgramHome home = findProgramHome(in);
    std::string dir = root + "/home/.local/share/vokpc";
    ASSERT_EQ(home.dir, dir) << home.error;
    EXPECT_TRUE(home.error.empty());
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: the owner alone may enter.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(read(dir + "/MSGS.UK"), "shared UK");
    EXPECT_EQ(read(dir + "/HELP-UK/HELP.1"), "topic 1");
    EXPECT_TRUE(fs::is_symlink(dir + "/MSGS.GR"));

    // The user's own file wins and is never replaced; files the program
    // writes stay in the private directory.
    fs::remove(dir + "/MSGS.GR");
    // The link was removed first, because writing through it would change the shared MSGS.GR
    // instead of making a file of the user's own.
    write(dir + "/MSGS.GR", "my own GR");
    write(dir + "/VOK_$BF.DAT", "parked");
    ASSERT_EQ(findProgramHome(in).dir, dir);
    EXPECT_EQ(read(dir + "/MSGS.GR"), "my own GR");
    EXPECT_EQ(read(dir + "/VOK_$BF.DAT"), "parked");
    EXPECT_FALSE(fs::exists(root + "/usr/share/vokpc/VOK_$BF.DAT"));
}

TEST_F(ProgramHomeTest, LinksFollowAnInstallThatMovedOrDroppedAFile) {
    std::string dir = root + "/home/.local/share/vokpc";
    ASSERT_EQ(findProgramHome(in).dir, dir);
    // After this rename the links made by the first call lead nowhere, so the second call has to
    // point them at the new place.
    fs::rename(root + "/usr", root + "/opt");
    fs::remove(root + "/opt/share/vokpc/MSGS.GR");
    in.executableDir = root + "/opt/libexec/vokpc";
    in.shareDir = in.executableDir + "/../../share/vokpc";
    ASSERT_EQ(findProgramHome(in).dir, dir);
    EXPECT_EQ(read(dir + "/MSGS.UK"), "shared UK");
    // symlink_status looks at the link itself. A plain exists follows it and would also be false
    // for a dangling link left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/MSGS.GR")));
}

TEST_F(ProgramHomeTest, XdgDataHomeCountsOnlyWhenAbsolute) {
    in.xdgDataHome = root + "/data";
    EXPECT_EQ(findProgramHome(in).dir, root + "/data/vokpc");
    // A relative value is passed over and the choice falls back to the directory under `home`.
    in.xdgDataHome = "relative/data";
    EXPECT_EQ(findProgramHome(in).dir, root + "/home/.local/share/vokpc");
}

TEST_F(ProgramHomeTest, ADirectoryThatCannotBeMadeIsReported) {
    // A regular file stands where a directory is needed, so creating anything below it fails, for
    // root as well.
    write(root + "/home/.local", "a file in the way");
    ProgramHome home = findProgramHome(in);
    EXPECT_NE(home.error.find(root + "/home/.local/share"), std::string::npos) << home.error;
    EXPECT_NE(home.error.find("Not a directory"), std::string::npos) << home.error;
}

} // namespace
} // namespace vok
