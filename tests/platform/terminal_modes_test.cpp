// The terminal's answers to the start-up questions, taken out of what the
// user types.
#include "platform/linux_terminal_modes.h"

#include <gtest/gtest.h>

#include <string>

namespace vok {
namespace {

TEST(TerminalModes, QuestionsEndWithDeviceAttributes) {
    // A first argument of 0 leaves out the size request; otherwise the two numbers go in as rows,
    // then columns. The device attributes question comes last because terminals answer in order
    // and nearly all answer this one, so its reply shows that no earlier answer is still to come.
    EXPECT_EQ(probeQueries(0, 80), "\x1b[?u\x1b[c");
    EXPECT_EQ(probeQueries(25, 80), "\x1b[?u\x1b[8;25;80t\x1b[c");
    EXPECT_EQ(probeQueries(25, 132), "\x1b[?u\x1b[8;25;132t\x1b[c");
}

TEST(TerminalModes, AnswersAreTakenOutAndTypedKeysStay) {
    // clang-format off
    const struct {
        // complete means the device attributes answer was seen, kitty that the keyboard answer was
        // seen. left is what must remain in the buffer, including unfinished sequences and ones
        // that only resemble an answer.
        std::string bytes;
        bool complete, kitty;
        std::string left;
    } kCases[] = {
        // bytes                                  complete kitty  left
        {"\x1b[?62;22c",                          true,  false, ""},
        {"\x1b[?0u\x1b[?62;22c",                  true,  true,  ""},
        {"\x1b[?1u\x1b[?1;2c",                    true,  true,  ""},
        {"ab\x1b[?0u\x1b[Ac\x1b[?64;1;2c\r",      true,  true,  "ab\x1b[Ac\r"},
        {"\x1b\x1b[?6c",                          true,  false, "\x1b"},
        {"x\x1b[?0u",                             false, true,  "x"},
        {"x\x1b[?62;2",                           false, false, "x\x1b[?62;2"},
        {"x\x1b[",                                false, false, "x\x1b["},
        {"\x1b[?1049h",                           false, false, "\x1b[?1049h"},
        {"\x1b[8;25;80t",                         false, false, "\x1b[8;25;80t"},
    };
    // clang-format on
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bytes);
        std::string bytes = c.bytes;
        ProbeAnswer answer;
        takeProbeAnswers(bytes, answer);
        EXPECT_EQ(answer.complete, c.complete);
        EXPECT_EQ(answer.kitty, c.kitty);
        EXPECT_EQ(bytes, c.left);
    }
}

TEST(TerminalModes, CutAnswerIsCompletedByTheNextRead) {
    std::string bytes = "q\x1b[?6";
    ProbeAnswer answer;
    // The cut sequence stays in bytes, so the caller has to append the next read to the same
    // string. Here "2;22cw" completes the answer, and only the typed q and w remain.
    takeProbeAnswers(bytes, answer);
    EXPECT_FALSE(answer.complete);
    bytes += "2;22cw";
    takeProbeAnswers(bytes, answer);
    EXPECT_TRUE(answer.complete);
    EXPECT_EQ(bytes, "qw");
}

TEST(TerminalModes, EnterTypedInTheShellModeIsEnterAgain) {
    // clang-format off
    const struct {
        // With both translations on, the two characters were swapped on input, so undoing it swaps
        // them back: "\r\n" becomes "\n\r". With neither on, the newline stays as typed.
        std::string typed;
        bool crToNewline, newlineToCr;
        std::string keys;
    } kCases[] = {
        {"ab\n\x1b[20~\n",  true,  false, "ab\r\x1b[20~\r"},
        {"ab\n",             false, false, "ab\n"},
        {"a\r\n",           true,  true,  "a\n\r"},
    };
    // clang-format on
    for (const auto& c : kCases) {
        std::string bytes = c.typed;
        undoInputTranslation(bytes, c.crToNewline, c.newlineToCr);
        EXPECT_EQ(bytes, c.keys);
    }
}

} // namespace
} // namespace vok
