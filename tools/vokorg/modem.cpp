// The emulator's dial table and remote organisers.
#include "tools/vokorg/modem.h"

#include <filesystem>

namespace vok::org {

namespace {

// Pairs a word accepted on the command line with the control byte it selects.
struct ByteNameRow {
    const char* name;
    std::uint8_t byte;
};

// parseTimedByte walks this table, so a word that is not in it is refused for verdicts and stray
// bytes.
constexpr ByteNameRow AnswerBytes[] = {{"ack", CtlAck}, {"nak", CtlNak}};

// Takes plain digits only, so a sign or a blank fails. delayMs is written on success alone, which
// lets callers put a default there first.
bool parseDelay(std::string_view text, int& delayMs) {
    // Seven characters are enough for the largest delay, 3600000, and keep the sum below from
    // overflowing even a 32-bit long. Leading zeros count towards the seven.
    if (text.empty() || text.size() > 7)
        return false;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > MaxModemDelayMs)
        return false;
    delayMs = static_cast<int>(value);
    return true;
}

// NAME[:MS] with NAME "ack" or "nak": the byte and its delay.
bool parseTimedByte(std::string_view text, ModemByte& out) {
    std::size_t colon = text.find(':');
    std::string_view name = text.substr(0, colon);
    // The default holds when no colon follows the name. "ack:" has a colon but an empty delay, so
    // it fails instead of falling back to the default.
    out.delayMs = DefaultReportDelayMs;
    if (colon != std::string_view::npos && !parseDelay(text.substr(colon + 1), out.delayMs))
        return false;
    for (const ByteNameRow& row : AnswerBytes)
        if (name == row.name) {
            out.byte = row.byte;
            return true;
        }
    return false;
}

// connect[:MS] | nak[:MS] | silent | HH[:MS]
bool parseDialOutcome(std::string_view text, DialOutcome& out) {
    // Compared before the colon is looked for, so "silent:5" does not match here and ends as an
    // error.
    if (text == "silent") {
        out.kind = DialOutcomeKind::Silent;
        return true;
    }
    std::size_t colon = text.find(':');
    std::string_view name = text.substr(0, colon);
    // Without ":MS" the outcome of a call comes at once, unlike the 1000 ms default of
    // parseTimedByte.
    out.delayMs = 0;
    if (colon != std::string_view::npos && !parseDelay(text.substr(colon + 1), out.delayMs))
        return false;
    if (name == "connect") {
        out.kind = DialOutcomeKind::Connect;
        return true;
    }
    if (name == "nak") {
        out.kind = DialOutcomeKind::Nak;
        return true;
    }
    if (name.size() == 2 && upperHexValue(name[0]) >= 0 && upperHexValue(name[1]) >= 0) {
        out.kind = DialOutcomeKind::Byte;
        // "41:200" gives 4 * 16 + 1 = 65, the byte 0x41, after 200 ms.
        out.byte = static_cast<std::uint8_t>(upperHexValue(name[0]) * 16 + upperHexValue(name[1]));
        return true;
    }
    return false;
}

// Splits "a,b,c" at sep; an empty part makes the list invalid.
std::vector<std::string_view> splitList(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    while (true) {
        std::size_t at = text.find(sep);
        // Without a separator substr takes all that is left. "a,,b" gives "a", "" and "b", and the
        // parsers refuse the empty part. The parts are views into the caller's text and must not
        // outlive it.
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// Gathers the options for one number in one entry, in whatever order they come. The reference
// points into the vector, so it holds only until another entry is added.
RemoteOrganiser& entryFor(std::vector<RemoteOrganiser>& remotes, std::string_view number) {
    if (RemoteOrganiser* found = findRemote(remotes, number))
        return *found;
    remotes.emplace_back();
    remotes.back().number = std::string(number);
    return remotes.back();
}

bool parseDials(std::string_view value, std::vector<DialOutcome>& dials) {
    // Clearing first makes a later --dial for the same number replace the earlier list.
    dials.clear();
    for (std::string_view part : splitList(value, ',')) {
        DialOutcome outcome;
        if (!parseDialOutcome(part, outcome))
            return false;
        dials.push_back(outcome);
    }
    return true;
}

bool parseVerdict(std::string_view value, std::vector<ModemByte>& verdict) {
    // This also removes the default ACK, so "none" leaves an empty list. "ack:500+nak" gives ACK
    // after 500 ms, then NAK after 1000 ms.
    verdict.clear();
    if (value == "none")
        return true;
    for (std::string_view part : splitList(value, '+')) {
        ModemByte step;
        if (!parseTimedByte(part, step))
            return false;
        verdict.push_back(step);
    }
    return true;
}

} // namespace

RemoteOrganiser* findRemote(std::vector<RemoteOrganiser>& remotes, std::string_view dialString) {
    std::string key = dialKey(dialString);
    // A string without a key must not match, whatever the table holds.
    if (key.empty())
        return nullptr;
    for (RemoteOrganiser& remote : remotes)
        if (dialKey(remote.number) == key)
            return &remote;
    return nullptr;
}

bool parseModemOption(ModemOption option, std::string_view text,
                      std::vector<RemoteOrganiser>& remotes, std::string& error) {
    std::size_t equals = text.find('=');
    std::string_view number = text.substr(0, equals);
    // The number is checked before entryFor adds it, so a refused one leaves no entry behind.
    // Splitting at the first '=' keeps later ones in the value, for instance in a directory name.
    if (equals == std::string_view::npos || !isDialString(number) || dialKey(number).empty()) {
        error = "expected NUMBER=VALUE with a dial string (digits and #MP*TX,. ) as NUMBER";
        return false;
    }
    std::string_view value = text.substr(equals + 1);
    RemoteOrganiser& remote = entryFor(remotes, number);
    switch (option) {
    case ModemOption::Remote:
        // A second --remote for a number is an error, whereas the other options replace what was
        // set before.
        if (!remote.dir.empty()) {
            error = "number " + std::string(number) + " has a directory already";
            return false;
        }
        remote.dir = std::string(value);
        if (value.empty())
            error = "empty directory";
        return !value.empty();
    case ModemOption::Dial:
        if (parseDials(value, remote.dials))
            return true;
        error = "expected OUTCOME[,OUTCOME...], each connect[:MS], nak[:MS], silent or HH[:MS]";
        return false;
    case ModemOption::Verdict:
        if (parseVerdict(value, remote.verdict))
            return true;
        error = "expected none or STEP[+STEP...], each ack[:MS] or nak[:MS]";
        return false;
    case ModemOption::Relay:
        if (parseDelay(value, remote.relayMs))
            return true;
        error = "expected a delay in ms, 0 to " + std::to_string(MaxModemDelayMs);
        return false;
    case ModemOption::Stray: {
        ModemByte stray;
        if (!parseTimedByte(value, stray)) {
            error = "expected ack[:MS] or nak[:MS]";
            return false;
        }
        remote.stray = stray;
        return true;
    }
    }
    return false;
}

bool checkRemotes(const std::vector<RemoteOrganiser>& remotes, const std::string& localDir,
                  std::string& error) {
    std::error_code ignored;
    // weakly_canonical resolves the part of a path that exists and accepts the rest, which matters
    // because loadRemotes creates the directories later.
    auto sameDir = [&ignored](const std::string& a, const std::string& b) {
        return std::filesystem::weakly_canonical(a, ignored) ==
               std::filesystem::weakly_canonical(b, ignored);
    };
    for (std::size_t i = 0; i < remotes.size(); ++i) {
        const RemoteOrganiser& remote = remotes[i];
        if (!remote.dir.empty()) {
            if (sameDir(remote.dir, localDir)) {
                error = "--remote " + remote.number + ": the directory is the organiser's own";
                return false;
            }
            // Looking at earlier entries only compares each pair once and reports the later of the
            // two.
            for (std::size_t j = 0; j < i; ++j)
                if (!remotes[j].dir.empty() && sameDir(remotes[j].dir, remote.dir)) {
                    error = "--remote " + remote.number + ": directory used twice";
                    return false;
                }
            continue;
        }
        bool connects = false;
        for (const DialOutcome& outcome : remote.dials)
            connects = connects || outcome.kind == DialOutcomeKind::Connect;
        // An empty dial list counts as connecting, because nextDialOutcome then gives the default
        // outcome, Connect. A number with "nak" alone needs no directory, one with "nak,connect"
        // does.
        if (connects || remote.stray || remote.relayMs > 0 || remote.dials.empty()) {
            error = "number " + remote.number + " connects or reports: it needs --remote " +
                    remote.number + "=DIR";
            return false;
        }
    }
    return true;
}

bool loadRemotes(std::vector<RemoteOrganiser>& remotes, std::string& error) {
    for (RemoteOrganiser& remote : remotes) {
        if (remote.dir.empty())
            continue;
        std::error_code fileError;
        // A directory that exists already is not an error here.
        std::filesystem::create_directories(remote.dir, fileError);
        if (fileError) {
            error = remote.dir + ": " + fileError.message();
            return false;
        }
        if (!loadState(remote.dir, remote.state, error)) {
            error = remote.dir + ": " + error;
            return false;
        }
    }
    return true;
}

DialOutcome nextDialOutcome(RemoteOrganiser& remote) {
    // Returning here also keeps size() - 1 below from wrapping round on an empty list.
    if (remote.dials.empty())
        return DialOutcome{};
    // With the list "nak,connect" the index goes 0, 1, 1 and so on, so the last outcome repeats.
    std::size_t index =
        std::min(static_cast<std::size_t>(remote.dialsSeen), remote.dials.size() - 1);
    ++remote.dialsSeen;
    return remote.dials[index];
}

} // namespace vok::org
