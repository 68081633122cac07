// DOS paths on a temporary directory mapped as drive C:.
#include "platform/host_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vok {
namespace {

namespace fs = std::filesystem;

// Set-up code and most expectations on stored bytes go straight to the host through put, get and
// std::filesystem, not through HostFiles, so a wrong name mapping can't hide itself by being wrong
// in both directions.
class HostFilesTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this has to be a writable array, and root may be
        // taken from it only after the call.
        char pattern[] = "/tmp/vokpc-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        files.mapDrive('C', root);
        ASSERT_TRUE(files.setCurrentDirectory("C:\\"));
        // The counters are static and outlive the fixture object, so without this reset one test
        // would see the hook calls of the test before it. lastCode and lastDevice are not reset
        // and mean something only once hookCalls has risen.
        hookCalls = 0;
        hookRetries = 0;
    }
    // remove_all deletes symbolic links themselves and doesn't follow them, which matters for the
    // device link that CriticalErrorTest puts below root.
    void TearDown() override { fs::remove_all(root); }

    // The name is used in exactly the case given, which is what the case tests depend on. The
    // temporary stream closes at the end of the statement, so the bytes are in the file before the
    // next step opens it.
    void put(const std::string& relative, const std::string& bytes) {
        fs::create_directories(fs::path(root + "/" + relative).parent_path());
        std::ofstream(root + "/" + relative, std::ios::binary) << bytes;
    }
    // A file that can't be opened also gives an empty string, so comparing with "" would not prove
    // that the file exists.
    std::string get(const std::string& relative) {
        std::ifstream in(root + "/" + relative, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> names(const std::string& pattern, bool dirs) {
        std::vector<std::string> out;
        for (const DirEntry& e : files.find(pattern, dirs))
            out.push_back(e.name);
        // Directory order is not fixed, so the names are sorted before they are compared. The
        // order is by unsigned byte value: "." comes before letters, and 8Eh before E1h.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Being static, it has no fixture object to write to and records into the static members. With
    // hookRetries at N it answers Retry N times and then Fail, so one write that keeps failing
    // makes N + 1 calls.
    static CriticalAnswer recordingHook(int code, int device) {
        ++hookCalls;
        lastCode = code;
        lastDevice = device;
        if (hookRetries > 0) {
            --hookRetries;
            return CriticalAnswer::Retry;
        }
        return CriticalAnswer::Fail;
    }

    std::string root;
    HostFiles files;
    static inline int hookCalls = 0;
    static inline int hookRetries = 0;
    static inline int lastCode = -1;
    static inline int lastDevice = -1;
};

// hostPath gives back the spelling found on the host, not the one asked for. A length of -1 stands
// both for a directory and for a missing name; only exists tells the two apart.
TEST_F(HostFilesTest, ComponentsAreFoundWhateverTheirCase) {
    put("Data/Cards.vok", "x");
    EXPECT_EQ(files.hostPath("C:\\DATA\\CARDS.VOK"), root + "/Data/Cards.vok");
    EXPECT_EQ(files.hostPath("c:\\data\\cards.vok"), root + "/Data/Cards.vok");
    EXPECT_TRUE(files.exists("C:\\DATA\\CARDS.VOK"));
    EXPECT_TRUE(files.exists("C:\\DATA"));
    EXPECT_TRUE(files.exists("C:\\"));
    EXPECT_FALSE(files.exists("C:\\DATA\\OTHER.VOK"));
    EXPECT_EQ(files.length("C:\\DATA\\CARDS.VOK"), 1);
    EXPECT_EQ(files.length("C:\\DATA"), -1);
    EXPECT_EQ(files.length("C:\\NONE"), -1);
}

// Each component is looked up on its own: "data" exists and keeps its lower case, while "new" and
// "file.txt" are not found and become NEW and FILE.TXT.
TEST_F(HostFilesTest, MissingComponentsAreUsedUpperCased) {
    put("data/x", "");
    EXPECT_EQ(files.hostPath("C:\\data\\new\\file.txt"), root + "/data/NEW/FILE.TXT");
    auto f = files.open("C:\\data\\new.vok", OpenMode::Write);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->write("abc", 3), 3u);
    EXPECT_TRUE(f->close());
    EXPECT_EQ(get("data/NEW.VOK"), "abc");
}

// On a case-sensitive host, opening the name as typed would create a second file beside the first.
// The old 12 bytes must also be cut off, or "new" would be followed by the rest of them.
TEST_F(HostFilesTest, WritingAnExistingLowerCaseFileReplacesIt) {
    put("cards.vok", "old contents");
    auto f = files.open("C:\\CARDS.VOK", OpenMode::Write);
    ASSERT_NE(f, nullptr);
    f->write("new", 3);
    f->close();
    EXPECT_EQ(get("cards.vok"), "new");
    EXPECT_FALSE(fs::exists(root + "/CARDS.VOK"));
}

// A missing last component is "file not found", a missing directory before it is "path not found",
// even for Write, which could otherwise create the file. ReadWrite doesn't create one. lastError
// is read straight after each failure, before the next call can change it.
TEST_F(HostFilesTest, OpenFailuresGiveDosErrors) {
    EXPECT_EQ(files.open("C:\\NONE.VOK", OpenMode::Read), nullptr);
    EXPECT_EQ(files.lastError(), DosErrFileNotFound);
    EXPECT_EQ(files.open("C:\\NODIR\\NONE.VOK", OpenMode::Read), nullptr);
    EXPECT_EQ(files.lastError(), DosErrPathNotFound);
    EXPECT_EQ(files.open("C:\\NODIR\\NEW.VOK", OpenMode::Write), nullptr);
    EXPECT_EQ(files.lastError(), DosErrPathNotFound);
    fs::create_directories(root + "/SUB");
    EXPECT_EQ(files.open("C:\\SUB", OpenMode::Read), nullptr);
    EXPECT_EQ(files.lastError(), DosErrAccessDenied);
    EXPECT_EQ(files.open("C:\\NONE.VOK", OpenMode::ReadWrite), nullptr);
    EXPECT_EQ(files.lastError(), DosErrFileNotFound);
}

// Left out are an 11-letter base, a space, an empty base before the first dot, a four-letter
// extension and a second dot. Only c.txt is a valid DOS name that fails just on the pattern.
TEST_F(HostFilesTest, FindMatchesCaseBlindAndSkipsNamesDosCannotHold) {
    put("a.vok", "1");
    put("B.VOK", "22");
    put("toolongname.vok", "");
    put("my card.vok", "");
    put(".hidden.vok", "");
    put("x.vokk", "");
    put("c.txt", "");
    put("two.dots.vok", "");
    fs::create_directories(root + "/SUB.VOK");
    EXPECT_EQ(names("C:\\*.VOK", false), (std::vector<std::string>{"A.VOK", "B.VOK"}));
    EXPECT_EQ(names("C:\\*.vok", true), (std::vector<std::string>{"A.VOK", "B.VOK", "SUB.VOK"}));
    for (const DirEntry& e : files.find("C:\\*.VOK", true)) {
        // Entries carry the upper-cased DOS name whatever the host spelling, so comparing with
        // upper-case text is enough.
        if (e.name == "B.VOK") {
            EXPECT_EQ(e.sizeBytes, 2u);
        }
        if (e.name == "SUB.VOK") {
            EXPECT_EQ(e.attributes & AttrDirectory, AttrDirectory);
        }
    }
    // No match is reported twice over: as an empty list and as an error in lastError.
    EXPECT_TRUE(files.find("C:\\*.XYZ", false).empty());
    EXPECT_EQ(files.lastError(), DosErrFileNotFound);
}

// Names beyond ASCII: the host holds them in UTF-8, the program sees them
// in code page 437, one to one; a host name with a character the code page
// lacks is never shown.
TEST_F(HostFilesTest, NamesBeyondAsciiAreUtf8OnTheHost) {
    const std::string dosName = "M\x9A\xE1\x90.VOK"; // MÜßÉ.VOK
    auto file = files.open("C:\\" + dosName, OpenMode::Write);
    ASSERT_TRUE(file);
    file->close();
    EXPECT_TRUE(fs::exists(root + "/M\u00dc\u00df\u00c9.VOK"));
    put("m\u00fc\u00e4.vok", "");        // müä.vok: found as MÜÄ.VOK
    put("\u540d.vok", "");               // no code page 437 letter
    // The byte FFh can't occur in UTF-8, so this name can't be decoded, and find has to pass over
    // it without failing.
    put(std::string("raw\xff.vok"), ""); // not UTF-8
    EXPECT_EQ(names("C:\\*.VOK", false), (std::vector<std::string>{"M\x9A\x8E.VOK", dosName}));
    // Case is ignored beyond ASCII too: 81h and 84h are the small letters of 9Ah and 8Eh, so this
    // finds the same file as the upper-case name below.
    EXPECT_TRUE(files.exists("C:\\m\x81\x84.vok"));
    EXPECT_EQ(files.hostPath("C:\\M\x9A\x8E.VOK"), root + "/m\u00fc\u00e4.vok");
    EXPECT_EQ(files.dosPath(root + "/M\u00dc\u00df\u00c9.VOK"), "C:\\" + dosName);
}

// With dirs false the dot entries disappear along with the other directories, so only F.TXT is
// left.
TEST_F(HostFilesTest, FindReportsDotEntriesOnlyBelowTheRoot) {
    fs::create_directories(root + "/SUB/INNER");
    put("SUB/f.txt", "");
    EXPECT_EQ(names("C:\\*.*", true), (std::vector<std::string>{"SUB"}));
    EXPECT_EQ(names("C:\\SUB\\*.*", true), (std::vector<std::string>{".", "..", "F.TXT", "INNER"}));
    EXPECT_EQ(names("C:\\SUB\\*.*", false), (std::vector<std::string>{"F.TXT"}));
}

// Both host names turn into DUP.TXT, and a DOS directory can't hold the same name twice, so find
// must drop one of them.
TEST_F(HostFilesTest, FindReportsOneOfTwoNamesThatDifferOnlyInCase) {
    put("dup.txt", "");
    put("DUP.TXT", "");
    EXPECT_EQ(names("C:\\*.TXT", false), (std::vector<std::string>{"DUP.TXT"}));
}

// "VK$FILE?" takes a base of 7 or 8 characters. VK$FILE12 has 9, too long for the pattern and for
// a DOS name alike.
TEST_F(HostFilesTest, QuestionMarksMatchOneCharacterOrNone) {
    put("VK$FILE1.TXT", "");
    put("vk$file.txt", "");
    put("VK$FILE12.TXT", "");
    EXPECT_EQ(names("C:\\VK$FILE?.TXT", false),
              (std::vector<std::string>{"VK$FILE.TXT", "VK$FILE1.TXT"}));
}

struct PatternCase {
    const char* pattern;
    const char* name;
    bool matches;
};

// A "*" stops at the dot, so "*" alone doesn't match A.TXT, yet "*.*" also matches A, which has no
// dot. A "?" may match nothing at the end of a part: "A?" takes A and AB but not ABC.
TEST(DosPattern, MatchesAsDosDoes) {
    // clang-format off
    constexpr PatternCase kCases[] = {
        {"*.*",          "A",            true },
        {"*.*",          "A.TXT",        true },
        {"*",            "A",            true },
        {"*",            "A.TXT",        false},
        {"*.VOK",        "x.vok",        true },
        {"*.VOK",        "X.VO",         false},
        {"A?.TXT",       "A.TXT",        true },
        {"A?.TXT",       "AB.TXT",       true },
        {"A?.TXT",       "ABC.TXT",      false},
        {"AB*.T*",       "ABCDEF.TXT",   true },
        {"????????.???", "ABCDEFGH.XYZ", true },
        {"NAME.VOK",     "name.vok",     true },
        {"NAME.VOK",     "NAME.BAK",     false},
    };
    // clang-format on
    for (const PatternCase& c : kCases)
        EXPECT_EQ(matchesDosPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(DosName, EightThreeNamesOnly) {
    // Names in code page 437: the letters from 80h count (M\x9A\xE1\x90 is MÜßÉ).
    for (const char* ok :
         {"A", "A.B", "ABCDEFGH.XYZ", "vk$file1.txt", "A-B_C!~", "1.2", "M\x9A\xE1\x90.VOK"})
        EXPECT_TRUE(isDosName(ok)) << ok;
    // "." and ".." are no valid names here, although find reports them below the root. A dot needs
    // something on both sides, so "A." and ".A" fail, and the limits of 8 and 3 reject ABCDEFGHI
    // and A.BCDE.
    for (const char* bad :
         {"", ".", "..", ".A", "ABCDEFGHI", "A.BCDE", "A.B.C", "A B", "A.", "A+B", "A,B", "A[1]"})
        EXPECT_FALSE(isDosName(bad)) << bad;
}

// A drive that isn't mapped is an ordinary "no", so the hook must stay silent even though it is
// set. The failed change to A: also leaves C: as the current drive.
TEST_F(HostFilesTest, UnmappedDrivesAnswerNoWithoutCriticalErrors) {
    files.setCriticalErrorHook(recordingHook);
    EXPECT_FALSE(files.driveExists('A'));
    EXPECT_FALSE(files.driveExists('b'));
    EXPECT_TRUE(files.driveExists('c'));
    EXPECT_FALSE(files.exists("A:\\CARDS.VOK"));
    EXPECT_EQ(files.hostPath("A:\\CARDS.VOK"), "");
    EXPECT_EQ(files.open("A:\\CARDS.VOK", OpenMode::Read), nullptr);
    EXPECT_EQ(files.open("B:\\CARDS.VOK", OpenMode::Write), nullptr);
    EXPECT_EQ(files.lastError(), DosErrPathNotFound);
    EXPECT_TRUE(files.find("A:\\*.*", true).empty());
    EXPECT_FALSE(files.remove("A:\\X"));
    EXPECT_FALSE(files.setCurrentDirectory("A:\\"));
    EXPECT_EQ(files.currentDrive(), 'C');
    EXPECT_EQ(hookCalls, 0);
}

// The result is worked out from the text, so A, B and ONE need not exist. Going up stops at the
// root: from \DATA, "SUB\..\..\..\y" goes to \DATA\SUB, \DATA, the root, the root again, and ends
// as C:\Y. "D:foo" starts from the current directory of D:, not of C:.
TEST_F(HostFilesTest, AbsolutePathsResolveDotsAgainstTheCurrentDirectory) {
    fs::create_directories(root + "/data/sub");
    ASSERT_TRUE(files.setCurrentDirectory("C:\\DATA"));
    fs::create_directories(root + "/d");
    files.mapDrive('D', root + "/d");
    // clang-format off
    constexpr struct { const char* in; const char* out; } kCases[] = {
        {"..\\X",                "C:\\X"},
        {"C:\\A\\.\\B\\..\\C",   "C:\\A\\C"},
        {"x.vok",                "C:\\DATA\\X.VOK"},
        {"SUB\\..\\..\\..\\y",   "C:\\Y"},
        {"\\",                   "C:\\"},
        {"C:",                   "C:\\DATA"},
        {".",                    "C:\\DATA"},
        {"C:\\DATA\\",           "C:\\DATA"},
        {"D:foo",                "D:\\FOO"},
        {"d:/one/two",           "D:\\ONE\\TWO"},
        {"C:\\\\A\\\\B",         "C:\\A\\B"},
    };
    // clang-format on
    for (const auto& c : kCases)
        EXPECT_EQ(files.absolute(c.in), c.out) << c.in;
    EXPECT_EQ(files.currentDirectory('C'), "\\DATA");
    EXPECT_EQ(files.currentDirectory('D'), "\\");
}

TEST_F(HostFilesTest, CurrentDirectoryChangesOnlyToExistingDirectories) {
    fs::create_directories(root + "/Data");
    put("file.txt", "");
    EXPECT_TRUE(files.setCurrentDirectory("C:\\data"));
    EXPECT_EQ(files.currentDirectory('C'), "\\DATA");
    EXPECT_FALSE(files.setCurrentDirectory("C:\\NONE"));
    EXPECT_EQ(files.lastError(), DosErrPathNotFound);
    EXPECT_FALSE(files.setCurrentDirectory("C:\\FILE.TXT"));
    EXPECT_EQ(files.currentDirectory('C'), "\\DATA");
    fs::create_directories(root + "/d");
    files.mapDrive('D', root + "/d");
    EXPECT_TRUE(files.setCurrentDirectory("D:\\"));
    EXPECT_EQ(files.currentDrive(), 'D');
    EXPECT_EQ(files.currentDirectory('C'), "\\DATA");
}

TEST_F(HostFilesTest, DriveTableFromTheEnvironmentForm) {
    fs::create_directories(root + "/usb/Cards");
    // Entries are separated by semicolons, and a closing slash on the path does no harm. An entry
    // without "=", with a relative path or with an empty one is skipped without stopping the
    // others. E: counts as existing because it is mapped; the test never creates /srv/x.
    files.mapDrives("D=" + root + "/usb/;E=/srv/x;bad;F=relative;G=");
    EXPECT_TRUE(files.driveExists('D'));
    EXPECT_TRUE(files.driveExists('E'));
    EXPECT_FALSE(files.driveExists('F'));
    EXPECT_FALSE(files.driveExists('G'));
    EXPECT_EQ(files.hostPath("D:\\CARDS"), root + "/usb/Cards");
    // This path lies below both C: and D:, and the deeper mapping wins. The next check shows that
    // whole components are compared: "/usbother" begins with the text "/usb" but is not on D:.
    EXPECT_EQ(files.dosPath(root + "/usb/Cards/x.vok"), "D:\\CARDS\\X.VOK");
    EXPECT_EQ(files.dosPath(root + "/usbother"), "C:\\USBOTHER");
    EXPECT_EQ(files.dosPath(root), "C:\\");
    files.unmapDrive('D');
    EXPECT_FALSE(files.driveExists('D'));
}

// This one works on the real root of the host, so it only asks questions and creates nothing. A
// relative host path has no DOS form and gives an empty string.
TEST(HostFilesDefaults, DriveCIsTheHostRoot) {
    HostFiles files;
    EXPECT_TRUE(files.driveExists('C'));
    EXPECT_FALSE(files.driveExists('A'));
    EXPECT_FALSE(files.driveExists('D'));
    EXPECT_EQ(files.hostPath("C:\\"), "/");
    EXPECT_EQ(files.dosPath("/usr/share"), "C:\\USR\\SHARE");
    EXPECT_EQ(files.dosPath("relative/path"), "");
    files.adoptHostWorkingDirectory("/tmp");
    EXPECT_EQ(files.currentDrive(), 'C');
    EXPECT_EQ(files.currentDirectory('C'), "\\TMP");
    EXPECT_EQ(files.hostPath("x"), "/tmp/X");
}

TEST_F(HostFilesTest, RenameAndDelete) {
    put("a.vok", "A");
    put("b.vok", "B");
    EXPECT_TRUE(files.rename("C:\\A.VOK", "C:\\C.VOK"));
    EXPECT_EQ(get("C.VOK"), "A");
    EXPECT_FALSE(files.exists("C:\\A.VOK"));
    // Renaming onto an existing name is refused, unlike the host's own rename, which would replace
    // b.vok. The checks that follow make sure both files kept their contents.
    EXPECT_FALSE(files.rename("C:\\C.VOK", "C:\\B.VOK"));
    EXPECT_EQ(files.lastError(), DosErrAccessDenied);
    EXPECT_EQ(get("b.vok"), "B");
    EXPECT_EQ(get("C.VOK"), "A");
    EXPECT_FALSE(files.rename("C:\\NONE.VOK", "C:\\D.VOK"));
    EXPECT_EQ(files.lastError(), DosErrFileNotFound);
    EXPECT_TRUE(files.remove("C:\\b.VOK"));
    EXPECT_FALSE(fs::exists(root + "/b.vok"));
    EXPECT_FALSE(files.remove("C:\\B.VOK"));
    EXPECT_EQ(files.lastError(), DosErrFileNotFound);
    EXPECT_TRUE(files.makeDirectory("C:\\newdir"));
    EXPECT_TRUE(fs::is_directory(root + "/NEWDIR"));
    EXPECT_FALSE(files.makeDirectory("C:\\NEWDIR"));
    EXPECT_FALSE(files.remove("C:\\NEWDIR"));
    EXPECT_EQ(files.lastError(), DosErrAccessDenied);
}

// The return value alone marks the end, since an empty line is a valid result: "two\n\nthree"
// gives "" in between. An end of line at the very end adds no further empty line, and the byte 1Ah
// is kept as data instead of ending the file.
TEST_F(HostFilesTest, LinesEndWithCrLfOrLfAndTheLastNeedsNoEnd) {
    put("t.txt", "one\r\ntwo\n\nthree\x1a");
    auto f = files.open("C:\\T.TXT", OpenMode::Read);
    ASSERT_NE(f, nullptr);
    std::string line;
    std::vector<std::string> lines;
    while (f->readLine(line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three\x1a"}));
    put("e.txt", "");
    auto empty = files.open("C:\\E.TXT", OpenMode::Read);
    EXPECT_FALSE(empty->readLine(line));
    put("l.txt", "last\r\n");
    auto last = files.open("C:\\L.TXT", OpenMode::Read);
    EXPECT_TRUE(last->readLine(line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(last->readLine(line));
}

// readLine must not be bound to a buffer size, and read has to go on right after the line end,
// even if more was fetched meanwhile. The length is 10000 + 1 + 10 = 10011, and asking for 32
// bytes returns just the 10 that are left.
TEST_F(HostFilesTest, LongLinesAndMixedReads) {
    std::string longLine(10000, 'x');
    put("m.txt", longLine + "\nrest of it");
    auto f = files.open("C:\\M.TXT", OpenMode::Read);
    std::string line;
    ASSERT_TRUE(f->readLine(line));
    EXPECT_EQ(line, longLine);
    char buffer[32] = {};
    EXPECT_EQ(f->read(buffer, sizeof buffer), 10u);
    EXPECT_EQ(std::string(buffer, 10), "rest of it");
    EXPECT_TRUE(f->seek(2));
    EXPECT_EQ(f->read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "xxx");
    EXPECT_EQ(f->length(), 10011u);
}

// After "abc\n" the position is 4, so X replaces the "d" there. Any bytes read ahead must not
// count, or the write would land further on.
TEST_F(HostFilesTest, WriteAfterReadingALineLandsAfterThatLine) {
    put("rw.txt", "abc\ndef\n");
    auto f = files.open("C:\\RW.TXT", OpenMode::ReadWrite);
    ASSERT_NE(f, nullptr);
    std::string line;
    ASSERT_TRUE(f->readLine(line));
    EXPECT_EQ(f->write("X", 1), 1u);
    EXPECT_TRUE(f->flush());
    EXPECT_TRUE(f->close());
    EXPECT_EQ(get("rw.txt"), "abc\nXef\n");
}

TEST_F(HostFilesTest, AppendKeepsWhatWasThere) {
    put("log.txt", "first\r\n");
    auto f = files.open("C:\\LOG.TXT", OpenMode::Append);
    f->write("second\r\n", 8);
    f->close();
    EXPECT_EQ(get("log.txt"), "first\r\nsecond\r\n");
}

// Opening /dev/full works but writing to it fails with "no space left", so a full disk is had
// without filling one. The base set-up runs first because it creates root and resets the hook
// counters.
class CriticalErrorTest : public HostFilesTest {
  protected:
    void SetUp() override {
        HostFilesTest::SetUp();
        fs::create_directories(root + "/e");
        fs::create_symlink("/dev/full", root + "/e/FULL");
        files.mapDrive('E', root + "/e");
        files.setCriticalErrorHook(recordingHook);
    }
};

TEST_F(CriticalErrorTest, DiskFullAsksTheHookWithTheDrive) {
    auto f = files.open("E:\\FULL", OpenMode::Write);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->write("0123456789", 10), 0u);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(lastCode, CritWriteFault);
    // Drives are numbered from A: as 0, so E: is 4.
    EXPECT_EQ(lastDevice, 4);
    EXPECT_FALSE(f->close());
}

// Two answers of Retry and the final Fail make three calls for a single write, which then reports
// that nothing was written.
TEST_F(CriticalErrorTest, RetryRepeatsTheWriteUntilFail) {
    hookRetries = 2;
    auto f = files.open("e:\\full", OpenMode::Write);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->write("abc", 3), 0u);
    EXPECT_EQ(hookCalls, 3);
}

// With no hook to ask, the write ends as if the answer had been Fail, and close still reports the
// loss.
TEST_F(CriticalErrorTest, WithoutAHookTheWriteFailsShort) {
    files.setCriticalErrorHook(nullptr);
    auto f = files.open("E:\\FULL", OpenMode::Write);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->write("abc", 3), 0u);
    EXPECT_FALSE(f->close());
}

// A missing file is an everyday result told by the return value; the hook is kept for faults of
// the device.
TEST_F(CriticalErrorTest, OrdinaryFailuresAreNoCriticalErrors) {
    EXPECT_EQ(files.open("E:\\NONE", OpenMode::Read), nullptr);
    EXPECT_FALSE(files.remove("E:\\NONE"));
    EXPECT_EQ(hookCalls, 0);
}

} // namespace
} // namespace vok
