// The checker against the shipped files, and against copies of the shipped
// English file with one message spoiled in each of the ways the program
// would trip over.
#include "tools/vokmsg/checker.h"
#include "tools/vokmsg/message_reader.h"
#include "tools/vokmsg/scrambler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace vok::msgtool {
namespace {

// The environment variable wins over the directory compiled in. The test for an empty value makes
// VOKPC_SOURCE= count as unset, so paths don't begin at "/share".
std::string sourceDir() {
    const char* env = std::getenv("VOKPC_SOURCE");
    return env && *env ? env : VOKPC_SOURCE_DIR;
}

// Uses EXPECT, since GoogleTest's ASSERT macros return without a value and so don't compile in a
// function that returns a string. After a failed read the caller carries on with whatever bytes
// holds, so look at this failure first when several follow.
std::string shippedBytes(const std::string& name) {
    std::string bytes;
    EXPECT_TRUE(readFileBytes(sourceDir() + "/share/" + name, bytes)) << name;
    return bytes;
}

// One line per problem, with "MSGS" standing in as the file name. Besides explaining failures, the
// result is searched by the tests that expect one problem among several, so those depend on
// formatProblem's wording.
std::string describe(const std::vector<Problem>& problems) {
    std::string out;
    for (const Problem& p : problems)
        out += formatProblem("MSGS", p) + "\n";
    return out;
}

// The shipped file with the line of message `number` replaced.
std::string withMessageLine(const std::string& bytes, int number, const std::string& line) {
    std::string out;
    // Starts at -1 because the counter is raised before it is compared: the first quoted line
    // becomes message 0.
    int seen = -1;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        // A last line without a newline ends at the size of the text. Adding 1 to npos instead
        // would wrap to 0 and start the copy again from the top.
        std::size_t next = nl == std::string::npos ? bytes.size() : nl + 1;
        std::string current = bytes.substr(pos, next - pos);
        pos = next;
        // Only lines that begin with a quote are counted, as && skips the increment for the
        // others; those are copied as they stand. A number past the last message therefore gives
        // back an unchanged copy.
        if (!current.empty() && current[0] == '"' && ++seen == number) {
            // The old line is dropped together with its line end, so a new CR LF goes in here and
            // callers pass the line without one.
            out += line + "\r\n";
            continue;
        }
        out += current;
    }
    return out;
}

// The plain message files in the source tree, by language code.
std::vector<std::string> shippedLanguages() {
    std::vector<std::string> codes;
    for (const auto& entry : std::filesystem::directory_iterator(sourceDir() + "/share")) {
        std::string name = entry.path().filename().string();
        // Seven characters are "MSGS." and a two-letter code: MSGS.UK gives "UK", while the
        // scrambled MSGS.UKS has eight and is passed over. The comparison is case-sensitive.
        if (name.size() == 7 && name.compare(0, 5, "MSGS.") == 0)
            codes.push_back(name.substr(5));
    }
    // A directory iterator promises no order; sorting makes the tests go through the languages in
    // the same order everywhere.
    std::sort(codes.begin(), codes.end());
    return codes;
}

// Unlike sourceDir, this has no directory to fall back on. An empty result means the variable is
// unset or empty, and the caller has to check for that before building a path.
std::string buildDir() {
    const char* env = std::getenv("VOKPC_BUILD");
    return env && *env ? env : "";
}

TEST(ShippedMessages, EveryLanguageChecksClean) {
    std::vector<std::string> codes = shippedLanguages();
    // With no codes the loop below would check nothing and the test would pass.
    ASSERT_FALSE(codes.empty());
    for (const std::string& code : codes) {
        MessageFile f = readMessageBytes(shippedBytes("MSGS." + code), false);
        // Passing the code applies the rules of that language, such as the umlauts allowed among
        // the German hot keys.
        std::vector<Problem> problems = checkMessageFile(f, ExpectedMessageCount, code);
        EXPECT_TRUE(problems.empty()) << code << "\n" << describe(problems);
    }
}

TEST(ShippedMessages, ScrambledFilesAreBuiltAndReadBackIdentically) {
    // A scrambled file kept beside the plain one would be copied over the
    // built one and could hold older texts.
    for (const auto& entry : std::filesystem::directory_iterator(sourceDir() + "/share")) {
        std::string name = entry.path().filename().string();
        // The length is tested first, which keeps name[7] within the name. Either case of the
        // final S counts.
        EXPECT_FALSE(name.size() == 8 && name.compare(0, 5, "MSGS.") == 0 &&
                     (name[7] == 'S' || name[7] == 's'))
            << "share/" << name << " is written by the build; remove it";
    }
    ASSERT_FALSE(buildDir().empty()) << "VOKPC_BUILD names the build directory";
    for (const std::string& code : shippedLanguages()) {
        std::string plain = shippedBytes("MSGS." + code);
        std::string scrambled;
        ASSERT_TRUE(readFileBytes(buildDir() + "/MSGS." + code + "S", scrambled))
            << "the build wrote no MSGS." << code << "S";
        std::string expected;
        std::vector<std::string> errors;
        ASSERT_TRUE(scrambleMessageBytes(plain, expected, errors));
        // The built file is compared with a fresh scrambling of the plain file, so editing a plain
        // file without building again fails here.
        EXPECT_EQ(scrambled, expected) << "MSGS." << code << "S is out of date";

        MessageFile clear = readMessageBytes(plain, false);
        MessageFile back = readMessageBytes(scrambled, true);
        EXPECT_TRUE(back.issues.empty()) << code;
        // Has to stop the test on a difference, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(back.messages.size(), clear.messages.size()) << code;
        for (std::size_t i = 0; i < clear.messages.size(); ++i)
            EXPECT_EQ(back.messages[i].text, clear.messages[i].text) << code << " message " << i;
        // A scrambler and a reader that both left the bytes alone would pass all the comparisons
        // above; this one catches them.
        EXPECT_NE(scrambled, plain) << code;
    }
}

// One row of the table below: a single message of the English file is replaced, and exactly one
// problem must come of it.
struct SpoiltCase {
    // Counted from 0 over the lines that begin with a quote, as withMessageLine does.
    int number;
    // Has no line end. A doubled backslash here is a single one in the file: "\\0375" becomes the
    // escape \0375, octal for the byte 253 that its row expects in the report.
    const char* line;   // the new message line, quotes included
    const char* expect; // part of the one problem reported
};

// clang-format off
const SpoiltCase kSpoilt[] = {
    { 81, "\"%d card read\"",                         "placeholders %d, expected %d %s"},
    { 81, "\"%s card read from %d\"",                 "placeholders %s %d, expected %d %s"},
    { 40, "\"Trying %d bit/s\"",                      "expected %ld"},
    { 38, "\"Line error %f: %s\"",                    "not one the program passes"},
    { 68, "\"No cards at 100%\"",                     "'%' at the end"},
    { 71, "\"No card file (100% sure)\"",             "shown as it is"},
    {  0, "\"ORPKFTSBNUWACXEMLIDHQ\"",                "letter list has 21 letters, needs 22"},
    {  0, "\"ORPKFTSBNUWACXEMLIDHQO\"",               "letter 'O' occurs twice"},
    {  0, "\"ORPKFTSBNUWACXEMGIDHQZ\"",               "letter 16 must be 'L'"},
    {354, "\"RLPOFSDq\"",                             "only A to Z"},
    {337, "\"NVD\"",                                  "needs 4"},
    { 64, "\"!\\0315 [Up] [Down] [Enter] \\0315\"",   "3 bracketed items, needs 4"},
    {129, "\" [Up] |x| [Down] [Ins] [Del] [A-Z] [Enter] \"", "undisplayed bytes"},
    { 36, "\"Choose |x| [F2]  [Esc]\"",               "must start with a blank"},
    { 64, "\"\\0315 [Up] [Down] [Enter] [Space]\"",   "must start with '!'"},
    {356, "\"Speed = \\03769600\\0376 \\0376\\19200\\0376 \\0376\\38400\\0376 \\0376\\57600\\0376\"", "4 choices"},
    {357, "\"Display = \\0376colour\\0376 \\0376MONO\\0376 \\0376LCD\\0376\"", "cannot be typed"},
    {363, "\"Remote flag \\0376OFF\\0376 \\0376ON\\0376\"",  "'=' before the first choice"},
    { 93, "\"Replace it? (J/N) \"",                   "answer hint \"(Y/N) \""},
    { 85, "\"Only the marked cards? (Y/N) \"",        "answer hint \"(M/A) \""},
    { 35, "\"\"",                                     "must not be empty"},
    {173, "\".tab\"",                                 "must be upper case"},
    {366, "\"VOKPC \\\"LINK\\\"\"",                   "only letters, digits"},
    { 53, "\"[F1] Help\"",                            "undisplayed mark-up bytes"},
    {365, "\"Outside set-up\"",                       "must contain \"{|\""},
    {178, "\"Password\"",                             "must contain \"|\""},
    { 72, "\"Merge another person's file\"",          "apostrophe"},
    { 72, "\"Merge [a card file\"",                   "highlight is left open"},
    { 72, "\"Merge a card file^\"",                   "ends with '^'"},
    { 72, "\"Merge\\0 a card file\"",                 "cuts the text"},
    { 72, "\"Merge \\0501 card\"",                    "above 377"},
    { 72, "\"Merge a card file",                      "no closing double quote"},
    { 72, "\"Merge a \\0256card\\0256 file\"",        "guillemet 174"},
    { 72, "\"Merge a card file\\0375\"",               "byte 253"},
    // texts longer than their place on the screen
    { 72, "\"Merge a card file into the cards in memory, keeping all the cards already here\"", "its place has 78"},
    { 52, "\"VOKPC - Quibron PDA Link\"",             "its place has 27"},
    { 65, "\"|%d| of %d cards are marked for printing\"", "its place has 36"},
    { 70, "\"Cards not saved in a file on this disk yet\"", "its place has 40"},
    {135, "\"Name and address\"",                     "its place has 15"},
    {155, "\"Do you really want to delete this card from the card file? (Y/N) \"", "its place has 64"},
    {367, "\"Heading of the page (may be empty):\"",  "its place has 28"},
    {373, "\"SEND A CARD FILE FROM YOUR PC\"",        "its place has 24"},
    // letters that do not fit the screen they serve
    {169, "\"ALCX\"",                                 "highlights 'T'"},
    {125, "\"NOCX\"",                                 "'X' here but 'K' in the card files menu with cards"},
    { 54, "\"[X] Quit\"",                             "quits with 'Q'"},
    {329, "\"Try again? Y = retry, C or Esc = give up\"", "letter 'N'"},
};
// clang-format on

TEST(CheckMessages, EachSpoiltMessageIsReported) {
    std::string shipped = shippedBytes("MSGS.UK");
    for (const SpoiltCase& c : kSpoilt) {
        // Each row spoils a new copy of the shipped text, so no change carries over into the next
        // row.
        MessageFile f = readMessageBytes(withMessageLine(shipped, c.number, c.line), false);
        std::vector<Problem> problems = checkMessageFile(f, ExpectedMessageCount);
        // Exactly one problem also means that a new row must not break a second rule, for instance
        // by being too long for its place. A failure leaves the whole test, so the rows after it
        // are not tried.
        ASSERT_EQ(problems.size(), 1u) << c.line << "\n" << describe(problems);
        EXPECT_EQ(problems[0].number, c.number) << c.line;
        EXPECT_NE(problems[0].text.find(c.expect), std::string::npos) << c.line << "\n"
                                                                      << describe(problems);
    }
}

TEST(CheckMessages, PlaceholderTakesTheWidthOfTheTextsThatFillIt) {
    // The editor's key bar is shown with message 153 or 154 in its %s.
    std::string shipped = shippedBytes("MSGS.UK");
    std::string longHint =
        withMessageLine(shipped, 153, "\"Shift and letters find a card by name\"");
    std::vector<Problem> problems =
        checkMessageFile(readMessageBytes(longHint, false), ExpectedMessageCount);
    ASSERT_EQ(problems.size(), 1u) << describe(problems);
    // The message reported is 152, not the edited 153: the hint of 37 characters is put in for %s,
    // and the bar then takes 83 cells.
    EXPECT_EQ(problems[0].number, 152);
    EXPECT_NE(problems[0].text.find("takes 83 cells, its place has 78"), std::string::npos)
        << describe(problems);
}

TEST(CheckMessages, UmlautsAreHotKeysOnlyInGerman) {
    std::string shipped = shippedBytes("MSGS.UK");
    // Twenty letters, the escape \0201 as one more and the Z make the 22 the list needs, so the
    // umlaut is the only thing left to object to.
    std::string umlaut = withMessageLine(shipped, 0, "\"ORPKFTSBNUWACXEMLIDH\\0201Z\"");
    MessageFile f = readMessageBytes(umlaut, false);
    EXPECT_TRUE(checkMessageFile(f, ExpectedMessageCount, "GR").empty())
        << describe(checkMessageFile(f, ExpectedMessageCount, "GR"));
    // The same parsed file as above with only the language changed, which pins the difference on
    // that argument.
    std::vector<Problem> problems = checkMessageFile(f, ExpectedMessageCount, "UK");
    ASSERT_EQ(problems.size(), 1u) << describe(problems);
    EXPECT_NE(problems[0].text.find("only A to Z"), std::string::npos);
    // In German, too, only the hot-key list takes them.
    std::string menu = withMessageLine(shipped, 169, "\"ALC\\0201\"");
    problems = checkMessageFile(readMessageBytes(menu, false), ExpectedMessageCount, "GR");
    EXPECT_FALSE(problems.empty());
}

TEST(CheckMessages, LanguageComesFromTheFileName) {
    EXPECT_EQ(languageOfPath("share/MSGS.GR"), "GR");
    // Lower case is raised, and the S of a scrambled file is not part of the code.
    EXPECT_EQ(languageOfPath("/tmp/x/msgs.grs"), "GR");
    EXPECT_EQ(languageOfPath("MSGS.NL"), "NL");
    EXPECT_EQ(languageOfPath("share/MSGS.X"), "");
    // Only the last part of the path counts, not a directory that looks like a message file.
    EXPECT_EQ(languageOfPath("MSGS.GR/other.txt"), "");
}

TEST(CheckMessages, WrongNumberOfMessages) {
    std::string shipped = shippedBytes("MSGS.UK");
    // One more message line than expected is only a count problem.
    std::string longFile = shipped + "\"an extra line\"\r\n";
    MessageFile f = readMessageBytes(longFile, false);
    std::vector<Problem> problems = checkMessageFile(f, ExpectedMessageCount);
    ASSERT_EQ(problems.size(), 1u) << describe(problems);
    std::string expected = std::to_string(ExpectedMessageCount + 1) + " message lines, expected " +
                           std::to_string(ExpectedMessageCount);
    EXPECT_NE(problems[0].text.find(expected), std::string::npos);
    // With the count raised by one the same file passes, so the extra line breaks no other rule.
    EXPECT_TRUE(checkMessageFile(f, ExpectedMessageCount + 1).empty());

    // A file that ends before numbers the program relies on names them.
    std::string cut = shipped.substr(0, shipped.find("\"|D|one for now"));
    // If the text searched for were no longer in the file, find would give npos and substr would
    // keep everything. Message 384 would then be present and the check below would fail.
    problems = checkMessageFile(readMessageBytes(cut, false), ExpectedMessageCount);
    std::string all = describe(problems);
    EXPECT_NE(all.find("message 384: missing"), std::string::npos) << all;
}

TEST(CheckMessages, OverlongLineIsReported) {
    std::string shipped = shippedBytes("MSGS.UK");
    // The 130 letters and two quotes make the 132 characters reported; the line end is not
    // counted.
    std::string line = "\"" + std::string(130, 'x') + "\"";
    MessageFile f = readMessageBytes(withMessageLine(shipped, 72, line), false);
    // Searches the whole report, as this text is also wider than the 78 cells message 72 has.
    std::string all = describe(checkMessageFile(f, ExpectedMessageCount));
    EXPECT_NE(all.find("line has 132 characters"), std::string::npos) << all;
}

// The command-line tool: exit status and the report lines.
class VokmsgCommand : public ::testing::Test {
  protected:
    // The process number keeps test programs running at the same time out of each other's files.
    // Tests within one process share the name, and TearDown empties it between them.
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("vokmsg_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Returns the exit status of the tool, or -1 if it did not exit normally, a value none of the
    // tests expects. Both output streams land in one file, which each run overwrites.
    int run(const std::string& args, std::string& output) {
        std::string out = (dir_ / "out.txt").string();
        std::string cmd = std::string(VOKMSG_BINARY) + " " + args + " >" + out + " 2>&1";
        int status = std::system(cmd.c_str());
        readFileBytes(out, output);
        // std::system gives a wait status, not the exit code itself, so the code has to be taken
        // out with the macros.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = (dir_ / name).string();
        // Binary mode keeps the CR LF line ends as given. The stream is a temporary that closes at
        // the end of this statement, so the file is complete before the tool is started on it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path dir_;
};

TEST_F(VokmsgCommand, ScrambleThenCheckTheScrambledFile) {
    std::string shipped = shippedBytes("MSGS.UK");
    std::string plain = write("MSGS.UK", shipped);
    std::string scrambled = (dir_ / "MSGS.UKS").string();
    std::string output;
    EXPECT_EQ(run("scramble " + plain + " " + scrambled, output), 0) << output;
    // No option says that the file is scrambled; apart from its contents, only the S at the end of
    // its name does.
    EXPECT_EQ(run("check " + scrambled, output), 0) << output;
    EXPECT_TRUE(output.empty()) << output;
}

TEST_F(VokmsgCommand, CheckReportsOneLinePerProblem) {
    std::string shipped = shippedBytes("MSGS.UK");
    // The calls can be nested because each puts one quoted line in place of another, which leaves
    // the message numbers as they were.
    std::string bad = withMessageLine(withMessageLine(shipped, 81, "\"%d card read\""), 3, "\"Y\"");
    std::string path = write("MSGS.XX", bad);
    std::string output;
    // The exit status is 0 for a file without problems, 1 when problems are reported and 2 for a
    // command line the tool can't use.
    EXPECT_EQ(run("check " + path, output), 1);
    EXPECT_NE(output.find(path + ":"), std::string::npos) << output;
    EXPECT_NE(output.find("message 81: placeholders"), std::string::npos) << output;
    EXPECT_NE(output.find("message 3: letter list has 1 letters"), std::string::npos) << output;

    // This file has problems, yet the status is 2: a count that is no number takes precedence over
    // what the check would find.
    EXPECT_EQ(run("check " + path + " --count x", output), 2);
    EXPECT_EQ(run("frobnicate", output), 2);
}

} // namespace
} // namespace vok::msgtool
