// Fault rules of the organiser emulator: how a rule is written and which
// events it picks out.
#include "tools/vokorg/faults.h"

#include <gtest/gtest.h>

using namespace vok::org;

// A rule reads kind, then optionally :value, #first and *count, then =answer. Left out, value is
// empty and first and count are 1.
TEST(VokorgFaults, ParsesRules) {
    struct Case {
        const char* text;
        const char* kind;
        const char* value;
        int first;
        int count;
        FaultAnswer answer;
        int byte;
    };
    // In "frame:00012#2*3=none" the number loses its leading zeros, and the rule covers the second
    // to fourth such frame. A bare * means all following events, and an answer such as 41 is read
    // as a hexadecimal byte.
    const Case cases[] = {
        {"frame=nak", "frame", "", 1, 1, FaultAnswer::Nak, 0},
        {"frame:00012#2*3=none", "frame", "12", 2, 3, FaultAnswer::None, 0},
        {"cmd:DFV*=lost", "cmd", "DFV", 1, FaultAllFollowing, FaultAnswer::Lost, 0},
        {"line#5=close", "line", "", 5, 1, FaultAnswer::Close, 0},
        {"login:backup=41", "login", "backup", 1, 1, FaultAnswer::Byte, 0x41},
        {"ack#3=60", "ack", "", 3, 1, FaultAnswer::Byte, 0x60},
    };
    for (const Case& c : cases) {
        FaultRule rule;
        std::string error;
        ASSERT_TRUE(parseFaultRule(c.text, rule, error)) << c.text << ": " << error;
        EXPECT_EQ(rule.kind, c.kind) << c.text;
        EXPECT_EQ(rule.value, c.value) << c.text;
        EXPECT_EQ(rule.first, c.first) << c.text;
        EXPECT_EQ(rule.count, c.count) << c.text;
        EXPECT_EQ(rule.answer, c.answer) << c.text;
        EXPECT_EQ(rule.byte, c.byte) << c.text;
    }
    // Covers a missing or unknown answer, an unknown kind, counts of 0, a value where enq takes
    // none, an empty value, and digits that do not parse. Each must also leave an error text.
    for (const char* bad : {"frame", "frame=maybe", "bogus=nak", "frame#0=nak", "frame*0=nak",
                            "enq:1=nak", "frame:=nak", "cmd=4g", "frame#x=nak"}) {
        FaultRule rule;
        std::string error;
        EXPECT_FALSE(parseFaultRule(bad, rule, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(VokorgFaults, CountsOnlyTheEventsItSelects) {
    FaultRule rule;
    std::string error;
    ASSERT_TRUE(parseFaultRule("frame:7#2*2=nak", rule, error)) << error;
    const FaultEvent seven{"frame", "7"};
    const FaultEvent eight{"frame", "8"};
    // Events that are not selected never reach faultApplies, so they do not use up the rule's
    // count.
    EXPECT_FALSE(faultSelects(rule, eight, true));
    EXPECT_FALSE(faultSelects(rule, FaultEvent{"del", "7"}, true));
    bool applied[5];
    // The rule itself carries the tally, so faultApplies is called once per selected event. With
    // #2*2, events 2 and 3 of the five are hit.
    for (bool& a : applied) {
        ASSERT_TRUE(faultSelects(rule, seven, true));
        a = faultApplies(rule);
    }
    EXPECT_EQ(std::vector<bool>(applied, applied + 5),
              (std::vector<bool>{false, true, true, false, false}));

    FaultRule any;
    ASSERT_TRUE(parseFaultRule("line*=none", any, error)) << error;
    // The kind "line" also takes a frame event, as long as the last argument marks it as a line.
    EXPECT_TRUE(faultSelects(any, seven, true));
    EXPECT_FALSE(faultSelects(any, FaultEvent{"enq", ""}, false)); // a byte, no line
    EXPECT_EQ(faultAnswerName(any), "none");
}
