// Byte formats of the organiser emulator: checksums, frames, per-record commands.
#include "tools/vokorg/protocol.h"

#include <gtest/gtest.h>

using namespace vok::org;

// The sum counts the CR (13) that ends the line on the wire, although the returned text stops
// after the two check digits.
TEST(VokorgProtocol, CheckDigitsOfARecordCommand) {
    // 68+48+48+48+49+50+10+13 = 334, modulo 256 = 0x4E.
    EXPECT_EQ(buildCheckCommand('D', 12), "D00012\n4E");
    EXPECT_EQ(buildCheckCommand('D', 7).substr(0, 7), "D00007\n");
    CheckCommand command = parseCheckCommand(buildCheckCommand('S', 321));
    EXPECT_TRUE(command.ok);
    EXPECT_EQ(command.letter, 'S');
    EXPECT_EQ(command.number, 321);
}

TEST(VokorgProtocol, FrameLayoutAndChecksum) {
    // 243 + 10 + 65 + 10 + 23 + 13 = 364 = 0x016C.
    EXPECT_EQ(buildFrame(12, "A", StatusLast), std::string("00012\nA\n016C\x17\r"));
    // An empty card: number line, end of text, checksum, status, CR.
    std::string empty = buildFrame(7, "", StatusMore);
    EXPECT_EQ(empty.substr(0, 7), "00007\n\n");
    EXPECT_EQ(empty.size(), 7u + 4 + 1 + 1);
    // Offset 11 is 7 bytes of text plus 4 checksum digits. StatusMore is a zero byte, so a frame
    // must be handled by its length and not as a C string.
    EXPECT_EQ(empty[11], '\0');
}

// Counted unsigned, 81h would add 129 and give 403 = 0193h, so the expected value pins the signed
// sum.
TEST(VokorgProtocol, BytesFrom80hCountNegative) {
    // '0'*4 + '1' = 241, +10, 0x81 as -127, +10, status 0, +13 = 147.
    EXPECT_EQ(frameChecksum("00001\n\x81\n", 0), 0x0093);
    EXPECT_EQ(buildFrame(1, "\x81", 0).substr(8, 4), "0093");
}

TEST(VokorgProtocol, AmpersandIsLeftOutOfFrameAndChecksum) {
    // A counted ampersand would raise the sum by 38; comparing whole frames covers text and
    // checksum together.
    EXPECT_EQ(buildFrame(3, "A&B", 0), buildFrame(3, "AB", 0));
}

TEST(VokorgProtocol, ParsesFramesItBuilds) {
    std::string wire = buildFrame(8191, "LINE 1\nLINE 2\n\xE1", StatusLast);
    // parseFrame takes the line without its CR, yet the CR still counts in the checksum.
    ParsedFrame frame = parseFrame(wire.substr(0, wire.size() - 1));
    ASSERT_TRUE(frame.ok) << frame.problem;
    EXPECT_EQ(frame.number, 8191);
    EXPECT_EQ(frame.data, "LINE 1\nLINE 2\n\xE1");
    EXPECT_EQ(frame.status, StatusLast);
}

TEST(VokorgProtocol, RefusesBrokenFrames) {
    struct Case {
        std::string line; // without CR
        const char* problemStart;
    };
    // The row with -0012 carries the right sum for its bytes, 361 = 0169h, so only the sign is at
    // fault. The row with status 0 passes its length, 13, because the literal would otherwise end
    // at the zero byte.
    const Case cases[] = {
        {std::string("00012\nA\n016D\x17"), "bad checksum"},
        {std::string("00012\nA\n016C\x17"), ""},
        {std::string("00012\nA\n016c\x17"), "checksum not four upper-case hex digits"},
        {std::string("-0012\nA\n0169\x17"), "record number not five digits"},
        {std::string("00012\nA\n0155\x00", 13), ""},
        {std::string("00012\nA\n016C\x18"), "status byte 18h, not 0 or 17h"},
        {std::string("00012\nAB\x17"), "no end of text"}, // cut short by a line error
        {std::string("00012\nA\n016C"), "checksum and status malformed"},
        {std::string("00012\nA\n016C\x17X"), "checksum and status malformed"},
        {std::string("00012\nA\n01G6\x17"), "checksum not four upper-case hex digits"},
        {std::string("0012\nA\n016C\x17"), "no number line"},
    };
    for (const Case& c : cases) {
        ParsedFrame frame = parseFrame(c.line);
        if (*c.problemStart == '\0') {
            EXPECT_TRUE(frame.ok) << frame.problem;
        } else {
            EXPECT_FALSE(frame.ok) << c.line;
            // rfind from position 0 matches only at the start, so the rest of the message may
            // vary. Accepted rows branch off earlier, since an empty start would match any text.
            EXPECT_EQ(frame.problem.rfind(c.problemStart, 0), 0u) << frame.problem;
        }
    }
}

TEST(VokorgProtocol, RefusesBrokenRecordCommands) {
    const char* cases[] = {"D00012\n4F", "D00012\n4",  "D0012\n4E",
                           "D00012\nZZ", "D00A12\n4E", "D-0012\n4E"};
    // 68+4*48+49+10+13 = 332, modulo 256 = 4Ch. The next check sends the same value in lower case,
    // so the letter case alone refuses it.
    EXPECT_TRUE(parseCheckCommand("D00001\n4C").ok);
    EXPECT_EQ(parseCheckCommand("D00001\n4c").problem,
              "check digits not two upper-case hex digits");
    for (const char* line : cases)
        EXPECT_FALSE(parseCheckCommand(line).ok) << line;
}

TEST(VokorgProtocol, TellsLinesApart) {
    EXPECT_TRUE(looksLikeFrame("00012\n"));
    // Recognising is looser than parsing: this counts as a frame here, but parseFrame refuses a
    // signed number.
    EXPECT_TRUE(looksLikeFrame("-0012\nX"));
    EXPECT_FALSE(looksLikeFrame("D00012\n4E"));
    EXPECT_FALSE(looksLikeFrame("0000"));
    EXPECT_TRUE(looksLikeCheckCommand("D00012\n4E"));
    // This log-in line has nine characters, as many as a record command, so length alone cannot
    // tell them apart.
    EXPECT_FALSE(looksLikeCheckCommand("PMOSSTREE"));
    EXPECT_FALSE(looksLikeCheckCommand("00012\nA"));
}

TEST(VokorgProtocol, RecoveryDataAndDialStrings) {
    // The newline count must be exact: 11 and 13 are both refused below.
    EXPECT_TRUE(isRecoveryData("99999" + std::string(12, '\n')));
    EXPECT_FALSE(isRecoveryData("99999"));
    EXPECT_FALSE(isRecoveryData("99999" + std::string(11, '\n')));
    EXPECT_FALSE(isRecoveryData("99999" + std::string(13, '\n')));
    EXPECT_FALSE(isRecoveryData("99999\nX"));
    EXPECT_FALSE(isRecoveryData("9999\n"));

    // Digits, # and * stay in the key; T, P, the blank and the comma drop out.
    EXPECT_EQ(dialKey("T 030,12#*P"), "03012#*");
    EXPECT_TRUE(isDialString("0301 234"));
    EXPECT_TRUE(isDialString("MPTX,.#*"));
    EXPECT_FALSE(isDialString(""));
    EXPECT_FALSE(isDialString("t0301"));
    EXPECT_FALSE(isDialString("030A"));
}

TEST(VokorgProtocol, QuotesBytesForTheLog) {
    EXPECT_EQ(quoted("A\n\r\"\\\x05\xE1"), "\"A\\n\\r\\\"\\\\\\x05\\xE1\"");
    EXPECT_EQ(answerName(CtlAck), "ACK");
    EXPECT_EQ(answerName(CtlNak), "NAK");
    EXPECT_EQ(answerName(0x41), "0x41");
}
