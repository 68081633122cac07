// The password file under a failure of any kind or a kill at every file call of its
// save: what a fresh load finds is the old passwords or the new ones, whole,
// and the file stays readable by its owner only.
#include "core/process.h"
#include "link/passwords.h"
#include "platform/fault_platform.h"
#include "support/state_reset.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace vok {
namespace {

// Saves a new set of passwords over an old one while file calls fail or end the program, then
// reads back which set survived. SetUp leaves the old set on disk and the new one in memory, both
// through the shared passwords() state. onDisk() loads into that same state and then puts the
// previous contents back, and mode() asks the host for the file's permission bits.
class PasswordFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::resetProcessState();
        setPlatform(&tp);
        tp.files.makeDirectory("C:\\PROG");
        ProcessState& ps = process();
        ps.programDrive = "C:";
        ps.programDir = "\\PROG\\";
        passwords() = PasswordState{"OLDCARD", "", "OLDBACK"};
        ASSERT_TRUE(savePasswords());
        passwords() = PasswordState{"NEWCARD", "OLDCARD", "NEWBACK"};
    }
    void TearDown() override { setPlatform(nullptr); }

    // What a fresh start reads: "old", "new" or anything else.
    std::string onDisk() {
        // The armed fault must be gone before the load, or it could strike the reading and hide
        // what the save left.
        tp.resetFaults();
        PasswordState keep = passwords();
        passwords() = PasswordState{};
        loadPasswords();
        const PasswordState pw = passwords();
        passwords() = keep;
        if (pw.cardPassword == "OLDCARD" && pw.backupPassword == "OLDBACK" &&
            pw.acceptedPassword.empty())
            return "old";
        // The new set carries the old card password as its accepted one, so a file mixing fields
        // of the two sets matches neither test and is reported by its card and backup passwords.
        if (pw.cardPassword == "NEWCARD" && pw.backupPassword == "NEWBACK" &&
            pw.acceptedPassword == "OLDCARD")
            return "new";
        return "card=" + pw.cardPassword + " backup=" + pw.backupPassword;
    }

    int mode() {
        struct stat st {};
        // A missing file gives -1, so the comparison with 0600 fails for a lost file as well as
        // for wrong bits.
        if (::stat(tp.hostPath("C:\\PROG\\VOK_$AP.DAT").c_str(), &st) != 0)
            return -1;
        return static_cast<int>(st.st_mode & 0777);
    }

    FaultPlatform tp;
};

TEST_F(PasswordFileTest, FailureOrKillAtEveryCallLeavesOldOrNewWhole) {
    tp.resetFaults();
    ASSERT_TRUE(savePasswords());
    const long calls = tp.fileCalls();
    ASSERT_GT(calls, 3);
    ASSERT_EQ(onDisk(), "new");
    for (long n = 1; n <= calls; ++n) {
        SCOPED_TRACE(n);
        for (int error : {EIO, ENOSPC, EACCES}) {
            SCOPED_TRACE(error);
            passwords() = PasswordState{"OLDCARD", "", "OLDBACK"};
            tp.resetFaults();
            ASSERT_TRUE(savePasswords());
            passwords() = PasswordState{"NEWCARD", "OLDCARD", "NEWBACK"};
            tp.failAt(n, error);
            bool saved = savePasswords();
            EXPECT_EQ(onDisk(), saved ? "new" : "old") << "a reported failure keeps the old file";
            EXPECT_EQ(mode(), 0600);
        }

        passwords() = PasswordState{"OLDCARD", "", "OLDBACK"};
        tp.resetFaults();
        ASSERT_TRUE(savePasswords());
        passwords() = PasswordState{"NEWCARD", "OLDCARD", "NEWBACK"};
        tp.resetFaults();
        tp.killAt(n);
        try {
            savePasswords();
        } catch (const FaultPlatform::Killed&) {
        }
        std::string found = onDisk();
        // A kill may fall before or after the new file replaces the old one and leaves no return
        // value to go by, so either set is accepted.
        EXPECT_TRUE(found == "old" || found == "new") << found;
        EXPECT_EQ(mode(), 0600);
    }
}

} // namespace
} // namespace vok
