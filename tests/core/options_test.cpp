// Command-line words to option values.
#include "core/options.h"
#include "core/process.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>

namespace vok {
namespace {

class OptionsTest : public test::ProgramTest {
  protected:
    // The first word stands for the program's own path, from which drive and directory are taken;
    // the option words follow it.
    void parse(const std::vector<std::string>& args) {
        std::vector<std::string> words{"C:\\PROG\\VOKPC.EXE"};
        words.insert(words.end(), args.begin(), args.end());
        parseCommandLine(words);
    }
};

struct MatchCase {
    const char* word;
    Option option;
    // What follows the option's letters, or an empty string when nothing does.
    const char* value;
};

class OptionMatchTest : public OptionsTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(OptionMatchTest, WordSetsOption) {
    parse({GetParam().word});
    const auto& v = optionValue(GetParam().option);
    // Stops the test here when the option was not set, since the next line reads the optional's
    // content.
    ASSERT_TRUE(v.has_value()) << GetParam().word;
    EXPECT_EQ(*v, GetParam().value);
}

// Words that share a beginning have to reach the right entry: /lf: is the log file, /l: the
// language, and /lx the browser with the value x. Letter case does not matter. The colon normally
// belongs to the option and is dropped, but help keeps it: /h5 gives "5" and /H:12 gives ":12".
INSTANTIATE_TEST_SUITE_P(
    TableOrder, OptionMatchTest,
    ::testing::Values(
        MatchCase{"/T:0800", Option::StartTime, "0800"}, MatchCase{"/t", Option::Simulated, ""},
        MatchCase{"/lf:LINK", Option::LogFile, "LINK"},
        MatchCase{"/l:FRS", Option::Language, "FRS"}, MatchCase{"/lx", Option::StartBrowser, "x"},
        MatchCase{"/xw:3", Option::ExtraDrrPause, "3"}, MatchCase{"/x:0", Option::SendDelay, "0"},
        MatchCase{"/cv", Option::NoEffectCv, ""}, MatchCase{"/c", Option::BlankLines, ""},
        MatchCase{"/buff:64", Option::BufferKb, "64"}, MatchCase{"/b:96", Option::BitRate, "96"},
        MatchCase{"/h5", Option::Help, "5"}, MatchCase{"/H:12", Option::Help, ":12"},
        MatchCase{"/rs:FILE", Option::RemoteRun, "FILE"}, MatchCase{"/z", Option::Erase, ""},
        MatchCase{"/s8", Option::EightBits, ""}, MatchCase{"/dr", Option::StartMenu, ""}));

TEST_F(OptionsTest, BareWordNamesTheFileOnce) {
    // The first bare word stays and a second is ignored, unlike a repeated switch, where the last
    // one wins.
    parse({"MYFILE", "OTHER"});
    ASSERT_TRUE(optionGiven(Option::File));
    EXPECT_EQ(*optionValue(Option::File), "MYFILE");
}

TEST_F(OptionsTest, MessageWordsFollowMessageOption) {
    // Bare words after /m: are joined to the message with single blanks until the next switch.
    // Past /np a bare word is a file name again.
    parse({"/m:Hello", "there", "friends", "/np", "CARDS"});
    EXPECT_EQ(*optionValue(Option::Message), "Hello there friends");
    EXPECT_TRUE(optionGiven(Option::NoPicture));
    EXPECT_EQ(*optionValue(Option::File), "CARDS");
}

TEST_F(OptionsTest, LaterOccurrenceReplacesEarlier) {
    parse({"/p:1", "/p:2"});
    EXPECT_EQ(*optionValue(Option::Port), "2");
}

TEST_F(OptionsTest, SendDelayDefaultsToOneTick) {
    // Leaving the option out gives 1, while an explicit 0 has to stay 0, so the two must not be
    // confused. In 12abc the leading digits count.
    parse({});
    EXPECT_EQ(options().sendDelayTicks, 1);
    parse({"/x:0"});
    EXPECT_EQ(options().sendDelayTicks, 0);
    parse({"/x:12abc"});
    EXPECT_EQ(options().sendDelayTicks, 12);
}

TEST_F(OptionsTest, ProgramDirectoryFromOwnPath) {
    parse({});
    EXPECT_EQ(process().programDrive, "C:");
    EXPECT_EQ(process().programDir, "\\PROG\\");
    EXPECT_EQ(process().currentFileDir, "\\PROG\\");
    // The copy puts a blank after the word even when it is the last one.
    EXPECT_EQ(options().commandLineCopy, "C:\\PROG\\VOKPC.EXE ");
}

TEST_F(OptionsTest, MarkerFilesSetMonoAndDialLimit) {
    parse({});
    EXPECT_FALSE(optionGiven(Option::Mono));
    EXPECT_EQ(*optionValue(Option::DialLimit), "9");
    // The marker files are empty: their presence is what counts, and for the dial limit the digit
    // in the name, here 5. An option on the command line goes before the marker.
    tp.writeHostFile("C:\\PROG\\OPT_LCD", "");
    tp.writeHostFile("C:\\PROG\\OPT_DT5", "");
    parse({});
    EXPECT_TRUE(process().lcdDisplay);
    EXPECT_TRUE(optionGiven(Option::Mono));
    EXPECT_EQ(*optionValue(Option::DialLimit), "5");
    parse({"/dt:3"});
    EXPECT_EQ(*optionValue(Option::DialLimit), "3");
}

TEST_F(OptionsTest, OddWordsAreKeptWhole) {
    std::string huge(5000, 'A');
    // "/" and the empty word set no file. /f: sets an empty one, which is enough to keep the long
    // bare word from taking its place. The 5000 characters after /k: come through uncut.
    parse({"/", "", "/f:", huge, "/k:" + huge});
    EXPECT_EQ(*optionValue(Option::File), "");
    EXPECT_EQ(optionValue(Option::Keys)->size(), 5000u);
}

TEST(DecimalValueTest, LeadingDigitsRule) {
    EXPECT_EQ(decimalValue("  42x"), 42);
    EXPECT_EQ(decimalValue("-7"), -7);
    EXPECT_EQ(decimalValue("+9"), 9);
    EXPECT_EQ(decimalValue("abc"), 0);
    EXPECT_EQ(decimalValue(""), 0);
    EXPECT_GT(decimalValue("999999999999999999999999"), 0); // clamped, no overflow
}

TEST(SplitPathTest, Parts) {
    // The directory keeps its closing backslash and the extension its dot, so the four parts put
    // together give the path again.
    PathParts p = splitPath("C:\\DIR\\SUB\\NAME.VOK");
    EXPECT_EQ(p.drive, "C:");
    EXPECT_EQ(p.dir, "\\DIR\\SUB\\");
    EXPECT_EQ(p.name, "NAME");
    EXPECT_EQ(p.ext, ".VOK");
    p = splitPath("SUB\\NAME");
    EXPECT_EQ(p.drive, "");
    EXPECT_EQ(p.dir, "SUB\\");
    EXPECT_EQ(p.name, "NAME");
}

} // namespace
} // namespace vok
