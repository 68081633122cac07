// Fault rules of the organiser emulator.
#include "tools/vokorg/faults.h"

#include "tools/vokorg/protocol.h"

#include <cstdio>
#include <cstdlib>

namespace vok::org {

namespace {

// Turns a SELECTOR=ANSWER text into a FaultRule and decides, event by event, whether that rule
// strikes. parseFaultRule checks the text against the two tables here and fills the rule.
// Afterwards faultSelects tests an event without changing anything, and faultApplies counts it in
// the rule's own `seen`. So faultApplies belongs after a successful faultSelects, once per event,
// or the window of occurrences shifts. faultAnswerName reads the answer table backwards to name
// what was done.
struct KindRow {
    const char* kind;
    bool takesValue; // a selector may name a value for it
};

// clang-format off
// kind              value
constexpr KindRow KindTable[] = {
    {"line",          false},  // every line, whatever it is
    {"frame",         true },  // record number
    {"cmd",           true },  // command word
    {"version",       false},
    {"login",         true },  // card or backup
    {"newpassword",   false},
    {"remotepassword", false},
    {"del",           true },  // record number
    {"send",          true },  // record number
    {"dial",          false},
    {"message",       false},
    {"enq",           false},
    {"eot",           false},
    {"etb",           false},
    {"ack",           false},  // the PC's answer to a backup frame
    {"nak",           false},
};
// clang-format on

struct AnswerRow {
    const char* name;
    FaultAnswer answer;
};

constexpr AnswerRow AnswerTable[] = {
    {"nak", FaultAnswer::Nak},
    {"none", FaultAnswer::None},
    {"lost", FaultAnswer::Lost},
    {"close", FaultAnswer::Close},
};

const KindRow* findKind(std::string_view kind) {
    for (const KindRow& row : KindTable)
        if (kind == row.kind)
            return &row;
    return nullptr;
}

// A decimal count of at most six digits, at least 1.
bool parsePositive(std::string_view text, int& value) {
    // Six digits keep the value at 999999 or less, so the multiplication below cannot overflow an
    // int, nor can first + count in faultApplies.
    if (text.empty() || text.size() > 6)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1;
}

// Record numbers compare as numbers, so "12" selects the frame "00012".
std::string normalValue(std::string_view kind, std::string_view value) {
    // Other kinds carry words, such as a command word or "card", and are compared exactly as
    // written.
    if (kind != "frame" && kind != "del" && kind != "send")
        return std::string(value);
    int number = 0;
    // parsePositive refuses 0, so record 0 is let through here by itself.
    if (value == "0")
        return "0";
    return parsePositive(value, number) ? std::to_string(number) : std::string(value);
}

} // namespace

// Cuts the selector from its right end: first '*', then '#', then ':'. "frame#6*3=nak" gives count
// 3, leaves "frame#6", gives first 6 and leaves the kind "frame". On failure the rule may be
// partly filled, so use it only after true.
bool parseFaultRule(std::string_view text, FaultRule& rule, std::string& error) {
    rule = FaultRule();
    std::size_t equals = text.rfind('=');
    if (equals == std::string_view::npos) {
        error = "expected SELECTOR=ANSWER";
        return false;
    }
    std::string_view selector = text.substr(0, equals);
    std::string_view answer = text.substr(equals + 1);

    std::size_t star = selector.find('*');
    if (star != std::string_view::npos) {
        std::string_view count = selector.substr(star + 1);
        // A bare '*' keeps this value; with digits after it, parsePositive overwrites it.
        rule.count = FaultAllFollowing;
        if (!count.empty() && !parsePositive(count, rule.count)) {
            error = "'*' takes a count of 1 or more";
            return false;
        }
        selector = selector.substr(0, star);
    }
    std::size_t hash = selector.find('#');
    if (hash != std::string_view::npos) {
        if (!parsePositive(selector.substr(hash + 1), rule.first)) {
            error = "'#' takes an occurrence of 1 or more";
            return false;
        }
        selector = selector.substr(0, hash);
    }
    std::size_t colon = selector.find(':');
    // With no colon, npos as the length takes the whole selector as the kind.
    std::string_view kind = selector.substr(0, colon);
    const KindRow* row = findKind(kind);
    if (!row) {
        error = "unknown event kind '" + std::string(kind) + "'";
        return false;
    }
    rule.kind = row->kind;
    if (colon != std::string_view::npos) {
        std::string_view value = selector.substr(colon + 1);
        if (!row->takesValue || value.empty()) {
            error = "'" + std::string(kind) + "' takes no value";
            return false;
        }
        rule.value = normalValue(kind, value);
    }

    for (const AnswerRow& candidate : AnswerTable) {
        if (answer == candidate.name) {
            rule.answer = candidate.answer;
            return true;
        }
    }
    // Reached only when no named answer matched. "1B" becomes 1 * 16 + 11 = 27.
    if (answer.size() == 2 && upperHexValue(answer[0]) >= 0 && upperHexValue(answer[1]) >= 0) {
        rule.answer = FaultAnswer::Byte;
        rule.byte =
            static_cast<std::uint8_t>(upperHexValue(answer[0]) * 16 + upperHexValue(answer[1]));
        return true;
    }
    error = "answer is nak, none, lost, close or two upper-case hex digits";
    return false;
}

// A "line" rule looks only at isLine and ignores the event's kind and value.
bool faultSelects(const FaultRule& rule, const FaultEvent& event, bool isLine) {
    if (rule.kind == "line")
        return isLine;
    return rule.kind == event.kind && (rule.value.empty() || rule.value == event.value);
}

// With first 6 and count 3, the calls that raise seen to 6, 7 and 8 return true; at 9 the test 9 <
// 6 + 3 fails, and the rule stays silent from then on.
bool faultApplies(FaultRule& rule) {
    ++rule.seen;
    if (rule.seen < rule.first)
        return false;
    return rule.count == FaultAllFollowing || rule.seen < rule.first + rule.count;
}

std::string faultAnswerName(const FaultRule& rule) {
    for (const AnswerRow& row : AnswerTable)
        if (row.answer == rule.answer)
            return row.answer == FaultAnswer::Nak ? "NAK" : row.name;
    // Only FaultAnswer::Byte has no row in the table, so it ends up here.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(rule.byte));
    return text;
}

} // namespace vok::org
