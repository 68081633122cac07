// The emulator's fault rules: which events of the link they pick out and
// what the organiser then does in place of its answer. A rule is written
// SELECTOR=ANSWER on the command line, for example "frame#6*3=nak" (the 6th,
// 7th and 8th frame received are refused) or "cmd:DFV=lost".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vok::org {

// What happens instead of the organiser's own answer.
enum class FaultAnswer {
    Nak,   // NAK is sent; the event has no effect
    None,  // nothing is sent and the event has no effect, as if it never arrived
    Lost,  // the event is carried out, but what the organiser sends for it is lost
    Byte,  // `byte` is sent instead; the event has no effect
    Close, // the line is closed before anything is answered; the emulator ends
};

// One event as a rule sees it: its kind as the log names it, in lower case
// ("frame", "cmd", "version", "login", "del", "enq", "ack", ...), and the
// value a selector may ask for (a frame's or a command's record number, a
// command word, "card" or "backup" for a log-in).
struct FaultEvent {
    std::string kind;
    std::string value;
};

constexpr int FaultAllFollowing = -1;

struct FaultRule {
    std::string kind;  // "line" picks out every line; otherwise an event kind
    std::string value; // empty: any value
    int first = 1;     // the first matching event it applies to, 1-based
    int count = 1;     // how many matching events from there; FaultAllFollowing: all
    FaultAnswer answer = FaultAnswer::Nak;
    std::uint8_t byte = 0; // for FaultAnswer::Byte
    int seen = 0;          // matching events so far
};

// Parses SELECTOR=ANSWER: SELECTOR is KIND[:VALUE][#FIRST][*[COUNT]], ANSWER
// one of nak, none, lost, close or two hex digits. False with a message.
bool parseFaultRule(std::string_view text, FaultRule& rule, std::string& error);

// True when the event is of the rule's kind and value (not counting it).
bool faultSelects(const FaultRule& rule, const FaultEvent& event, bool isLine);

// Counts a selected event; true when it falls inside the rule's window.
bool faultApplies(FaultRule& rule);

// The log's name for an answer: "NAK", "none", "lost", "close" or "0x41".
std::string faultAnswerName(const FaultRule& rule);

} // namespace vok::org
