// The organiser's modem and the remote organisers it can reach: how each
// dial string is answered (the dial table), each remote's own state
// directory, and the lone bytes a remote reports later (the verdict of a
// pass-on, a stray answer). Built from the command line; the protocol
// engine (organiser.h) plays it and the I/O loop saves the remotes' files.
#pragma once

#include "tools/vokorg/protocol.h"
#include "tools/vokorg/state_files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vok::org {

enum class DialOutcomeKind {
    Connect, // ACK after the delay: connected
    Nak,     // NAK after the delay: the call failed
    Silent,  // nothing, until ESC
    Byte,    // another byte after the delay: the call failed
};

struct DialOutcome {
    DialOutcomeKind kind = DialOutcomeKind::Connect;
    int delayMs = 0;
    std::uint8_t byte = 0; // for Byte
};

// A lone byte the modem sends on its own, delayMs after what it follows.
struct ModemByte {
    std::uint8_t byte = 0;
    int delayMs = 0;
};

constexpr int DefaultReportDelayMs = 1000;
constexpr int MaxModemDelayMs = 3600000;

struct RemoteOrganiser {
    std::string number; // the dial string as given; matched through dialKey
    std::string dir;    // its state directory; empty: no organiser behind the number
    OrganiserState state;
    std::vector<DialOutcome> dials; // the outcome of the 1st, 2nd, ... dial; the last repeats
    int dialsSeen = 0;
    // After each "SUD": the verdict, then any further bytes; empty: none ever.
    std::vector<ModemByte> verdict{{CtlAck, DefaultReportDelayMs}};
    std::optional<ModemByte> stray; // sent once per connection, whatever is awaited
    int relayMs = 0;                // how late the remote answers each 'D', 'S' and message text
};

enum class ModemOption {
    Remote,  // NUMBER=DIR
    Dial,    // NUMBER=OUTCOME[,OUTCOME...]
    Verdict, // NUMBER=none | STEP[+STEP...]
    Stray,   // NUMBER=ack|nak[:MS]
    Relay,   // NUMBER=MS
};

// Adds one option's NUMBER=VALUE to the table; false with a message.
bool parseModemOption(ModemOption option, std::string_view text,
                      std::vector<RemoteOrganiser>& remotes, std::string& error);

// Checks the table as a whole: a number that connects, or has a verdict or a
// stray byte or a relay delay, needs a --remote directory. False with a message.
bool checkRemotes(const std::vector<RemoteOrganiser>& remotes, const std::string& localDir,
                  std::string& error);

// Creates each remote's directory when missing and loads its state files.
bool loadRemotes(std::vector<RemoteOrganiser>& remotes, std::string& error);

// The entry whose number dials the same digits, '#' and '*'; nullptr when none.
RemoteOrganiser* findRemote(std::vector<RemoteOrganiser>& remotes, std::string_view dialString);

// The outcome of the next dial of this entry (counting it).
DialOutcome nextDialOutcome(RemoteOrganiser& remote);

} // namespace vok::org
