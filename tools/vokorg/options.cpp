// Command line of the organiser emulator: one table drives the parsing.
#include "tools/vokorg/options.h"

#include <cerrno>
#include <cstdlib>

namespace vok::org {

namespace {

// Ties a row of OptionTable to its case in apply. A new option needs an enumerator here, a row
// there and a case, plus a row in ModemOptionTable if it belongs to the dial table.
enum class OptionId {
    State,
    Device,
    PathFile,
    Baud,
    Format,
    Nak,
    Remark,
    Silent,
    Corrupt,
    CorruptReply,
    Answer,
    SilentAfter,
    CloseAfter,
    MemoryFullAfter,
    RefusePasswords,
    EmptyBackupSilent,
    Remote,
    Dial,
    Verdict,
    Stray,
    Relay,
    Memory,
    Throttle,
    ExitAfterEot,
    SyncState,
    Help,
};

// One spelling of an option. Two rows may share an id, as "--help" and "-h" do.
struct OptionRow {
    const char* name;
    // When true, the value follows '=' or is the next argument. When false, a value given with '='
    // is an error.
    bool takesValue;
    OptionId id;
};

// clang-format off
// name               value   option
constexpr OptionRow OptionTable[] = {
    {"--state",         true,  OptionId::State},
    {"--device",        true,  OptionId::Device},
    {"--path-file",     true,  OptionId::PathFile},
    {"--baud",          true,  OptionId::Baud},
    {"--format",        true,  OptionId::Format},
    {"--nak",           true,  OptionId::Nak},
    {"--remark",        true,  OptionId::Remark},
    {"--silent",        false, OptionId::Silent},
    {"--corrupt",       true,  OptionId::Corrupt},
    {"--corrupt-reply", true,  OptionId::CorruptReply},
    {"--answer",        true,  OptionId::Answer},
    {"--silent-after",  true,  OptionId::SilentAfter},
    {"--close-after",   true,  OptionId::CloseAfter},
    {"--memory-full-after", true, OptionId::MemoryFullAfter},
    {"--refuse-passwords", false, OptionId::RefusePasswords},
    {"--empty-backup-silent", false, OptionId::EmptyBackupSilent},
    {"--remote",        true,  OptionId::Remote},
    {"--dial",          true,  OptionId::Dial},
    {"--verdict",       true,  OptionId::Verdict},
    {"--stray",         true,  OptionId::Stray},
    {"--relay",         true,  OptionId::Relay},
    {"--memory",        true,  OptionId::Memory},
    {"--throttle",      false, OptionId::Throttle},
    {"--exit-after-eot", false, OptionId::ExitAfterEot},
    {"--sync-state",    false, OptionId::SyncState},
    {"--help",          false, OptionId::Help},
    {"-h",              false, OptionId::Help},
};
// clang-format on

struct ModemOptionRow {
    OptionId id;
    ModemOption option;
};

// Translates the command line's ids into those of modem.h, which knows nothing of OptionId. apply
// sends these five ids to parseModemOption.
constexpr ModemOptionRow ModemOptionTable[] = {
    {OptionId::Remote, ModemOption::Remote},   {OptionId::Dial, ModemOption::Dial},
    {OptionId::Verdict, ModemOption::Verdict}, {OptionId::Stray, ModemOption::Stray},
    {OptionId::Relay, ModemOption::Relay},
};

// The final return only satisfies the compiler for the calls in apply, since the five ids passed
// there all have a row.
ModemOption modemOptionOf(OptionId id) {
    for (const ModemOptionRow& row : ModemOptionTable)
        if (row.id == id)
            return row.option;
    return ModemOption::Remote;
}

// Reads a decimal number from 0 to maximum. value may be changed even when the result is false, so
// callers must not use it then.
bool parseCount(const std::string& text, long maximum, long& value) {
    // Nine characters give at most 999999999, which fits a 32-bit long.
    if (text.empty() || text.size() > 9)
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it on success, so an old error has to be
    // cleared first.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    // The test of *end refuses trailing characters as in "12a". strtol itself accepts a minus
    // sign, so "-1" is turned down by the range check.
    return errno == 0 && *end == '\0' && value >= 0 && value <= maximum;
}

// Carries out one option that parseOptions has found in the table. value is empty for options that
// take none. On failure error names the option, and options may already hold the refused value, so
// the caller has to give up.
bool apply(OptionId id, const std::string& name, const std::string& value, Options& options,
           std::string& error) {
    long number = 0;
    // Reads value into number and writes the error message itself, so the cases below can return
    // false without adding anything.
    auto count = [&](long maximum) {
        if (parseCount(value, maximum, number))
            return true;
        error = name + ": expected a number from 0 to " + std::to_string(maximum) + ", got '" +
                value + "'";
        return false;
    };
    switch (id) {
    case OptionId::State:
        options.stateDir = value;
        // The comma expression sets the message and then yields false. It runs only when the value
        // is empty, because || stops at a true left side.
        return !value.empty() || (error = name + ": empty directory", false);
    case OptionId::Device:
        options.device = value;
        return !value.empty() || (error = name + ": empty path", false);
    case OptionId::PathFile:
        options.pathFile = value;
        return !value.empty() || (error = name + ": empty path", false);
    case OptionId::Baud:
        // The range check comes before the cast, so the number is known to fit an int when
        // isKnownBitRate looks at it.
        if (!count(1000000))
            return false;
        if (!isKnownBitRate(static_cast<int>(number))) {
            error = name + ": unsupported bit rate " + value;
            return false;
        }
        options.switches.ownBitRate = static_cast<int>(number);
        return true;
    case OptionId::Format:
        // The two names are compared exactly, so "7e1" is refused.
        if (value == "7E1")
            options.format = LineFormat::SevenEven;
        else if (value == "8N1")
            options.format = LineFormat::EightNone;
        else {
            error = name + ": expected 7E1 or 8N1";
            return false;
        }
        return true;
    case OptionId::Nak:
        if (!count(1000000))
            return false;
        options.switches.nakCount = static_cast<int>(number);
        return true;
    case OptionId::Remark:
        if (!count(1000000))
            return false;
        options.switches.remarkCount = static_cast<int>(number);
        return true;
    case OptionId::Silent:
        options.switches.silent = true;
        return true;
    case OptionId::Corrupt: {
        // N or N:BYTE
        std::size_t colon = value.find(':');
        long at = 0;
        // at stays 0 without a colon, which selects the first byte. "3:10" gives frame 3, byte 10.
        // A byte number past the end of the frame is accepted here and cut down to the last byte
        // in sendBackupFrame.
        if (colon != std::string::npos && !parseCount(value.substr(colon + 1), 1000, at)) {
            error = name + ": expected N or N:BYTE, got '" + value + "'";
            return false;
        }
        if (!parseCount(value.substr(0, colon), 1000000, number)) {
            error = name + ": expected N or N:BYTE, got '" + value + "'";
            return false;
        }
        options.switches.corruptFrame = static_cast<int>(number);
        options.switches.corruptByte = static_cast<std::size_t>(at);
        return true;
    }
    case OptionId::CorruptReply: {
        // N or N:MODE
        std::size_t colon = value.find(':');
        // parseReplyFault writes only when it knows the mode, so without a colon the mode set in
        // the switches stays.
        if (colon != std::string::npos &&
            !parseReplyFault(value.substr(colon + 1), options.switches.replyFault)) {
            error = name + ": the mode is letter, short, long or cut";
            return false;
        }
        // Replies are counted from 1, so 0 would name none of them and is refused.
        if (!parseCount(value.substr(0, colon), 1000000, number) || number == 0) {
            error = name + ": expected N or N:MODE with N from 1, got '" + value + "'";
            return false;
        }
        options.switches.corruptReply = static_cast<int>(number);
        return true;
    }
    case OptionId::Answer: {
        FaultRule rule;
        std::string problem;
        if (!parseFaultRule(value, rule, problem)) {
            error = name + " '" + value + "': " + problem;
            return false;
        }
        // Rules add up over repeated options, and their order matters: faultFor lets the first one
        // that applies decide the answer.
        options.switches.rules.push_back(rule);
        return true;
    }
    case OptionId::SilentAfter:
    case OptionId::CloseAfter:
    case OptionId::MemoryFullAfter: {
        if (!count(1000000))
            return false;
        int n = static_cast<int>(number);
        (id == OptionId::SilentAfter  ? options.switches.silentAfter
         : id == OptionId::CloseAfter ? options.switches.closeAfter
                                      : options.switches.memoryFullAfter) = n;
        return true;
    }
    case OptionId::RefusePasswords:
        options.switches.refusePasswords = true;
        return true;
    case OptionId::EmptyBackupSilent:
        options.switches.emptyBackupSilent = true;
        return true;
    case OptionId::Remote:
    case OptionId::Dial:
    case OptionId::Verdict:
    case OptionId::Stray:
    case OptionId::Relay: {
        std::string problem;
        // The options for one number may be spread over the command line. They meet in
        // options.remotes, and whether they fit together is checked only at the end of
        // parseOptions.
        if (parseModemOption(modemOptionOf(id), value, options.remotes, problem))
            return true;
        // parseModemOption does not know which option it serves, so the name and the value are put
        // in front of its message here.
        error = name + " '" + value + "': " + problem;
        return false;
    }
    case OptionId::Memory:
        // The default of -1, which means keeping the saved size, cannot be given here because
        // parseCount refuses negative numbers.
        if (!count(MaxMemoryBytes))
            return false;
        options.memoryBytes = number;
        return true;
    case OptionId::Throttle:
        options.throttle = true;
        return true;
    case OptionId::ExitAfterEot:
        options.exitAfterEot = true;
        return true;
    case OptionId::SyncState:
        options.syncState = true;
        return true;
    case OptionId::Help:
        // Only a flag is set. Parsing goes on, so a bad option after --help is still reported as
        // an error.
        options.help = true;
        return true;
    }
    // Not reached with a valid id, since each case returns.
    return false;
}

} // namespace

// Accepts both "--name value" and "--name=value", looks the name up in OptionTable and hands it to
// apply. It stops at the first error. For a plain setting given twice the later one wins, while
// rules and remotes are collected.
bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        std::size_t equals = name.find('=');
        // Only names with two dashes are split, so "-h=1" stays whole and is unknown. The first
        // '=' is the one that counts: "--remote=123=dir" gives the value "123=dir".
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            inlineValue = true;
        }
        // Stays null when no row has exactly this name. Shortened names are not accepted.
        const OptionRow* row = nullptr;
        for (const OptionRow& candidate : OptionTable)
            if (name == candidate.name)
                row = &candidate;
        if (!row) {
            error = "unknown option '" + args[i] + "' (see --help)";
            return false;
        }
        // inlineValue rather than an empty value decides this. "--state=" therefore counts as
        // having a value, which apply then refuses as an empty directory.
        if (row->takesValue && !inlineValue) {
            if (i + 1 >= args.size()) {
                error = name + ": value missing";
                return false;
            }
            // Moving i on keeps the loop from reading the value as the next option.
            value = args[++i];
        } else if (!row->takesValue && inlineValue) {
            error = name + " takes no value";
            return false;
        }
        if (!apply(row->id, name, value, options, error))
            return false;
    }
    // This has to wait until all arguments are read, because --state and the options for a number
    // may come in any order.
    return checkRemotes(options.remotes, options.stateDir, error);
}

// The text is a literal that lives as long as the program, so the caller must not free it. Nothing
// ties it to OptionTable: names, ranges and defaults have to be changed in both places.
const char* helpText() {
    return R"(Usage: vokorg [options]

Emulates the organiser on the PC's serial link. Opens a pseudo-terminal (or,
with --device, a serial device), prints "PTY <slave path>" (or
"DEVICE <path>") as the first line on stdout and serves until killed
(SIGINT/SIGTERM) or, with --exit-after-eot, until an EOT has been answered.
Point the PC program at the slave: VOKPC_COM1=<slave path> vokpc

Options:
  --state DIR        state directory (default ./vokorg-state, created if missing)
  --device PATH      use a real serial device instead of a pty
  --path-file FILE   also write the slave's path (one line) to FILE
  --baud N           the organiser's own bit rate (default 115200)
  --format F         7E1 (default) or 8N1; applied to a real device only,
                     a pty cannot carry a line format
  --nak N            answer NAK to the next N lines (commands, texts, frames);
                     a line so refused has no effect
  --remark N         answer '`' (accepted with a remark) in place of the next N ACKs
  --silent           never answer anything and carry nothing out (logs only)
  --corrupt N[:B]    flip bit 0 of byte B (0-based, default 0) of the Nth
                     frame it sends (1-based, resends count)
  --corrupt-reply N[:MODE]  spoil the Nth free-memory reply: letter (a digit
                     becomes X, the default), short, long or cut (no CR)
  --answer RULE      put an answer in place of the organiser's own (repeatable):
                     KIND[:VALUE][#FIRST][*[COUNT]]=nak|none|lost|close|HH
                     kinds: line frame cmd version login del send newpassword
                     remotepassword dial message enq eot etb ack nak; e.g.
                     frame#6*3=nak, cmd:DFV=none, frame:12=41, login*=nak
  --silent-after N   answer and send nothing after N lines (received or sent)
  --close-after N    close the line after N lines (received or sent) and end
  --memory-full-after N  memory is full once N cards have been stored
  --refuse-passwords refuse every password (log-ins, CAC, CAR)
  --empty-backup-silent  an empty backup area sends nothing (default: one
                     empty frame with status 0x17)
  --remote NUMBER=DIR  a remote organiser answers NUMBER; DIR is its state
                     directory (organiser.txt, cards.txt, messages.txt)
  --dial NUMBER=OUTCOME[,OUTCOME...]  how the 1st, 2nd, ... dial of NUMBER
                     ends (the last repeats): connect[:MS], nak[:MS],
                     silent or HH[:MS] (a byte); default connect
  --verdict NUMBER=STEP[+STEP...]|none  after each SUD: STEP ack[:MS] or
                     nak[:MS] (default MS 1000); the first is the verdict
  --stray NUMBER=ack|nak[:MS]  a lone byte MS after each connection
  --relay NUMBER=MS  the remote answers each 'D', 'S' and message text MS late
  --memory BYTES     memory size, 0 to 999999 (saved in the state)
  --throttle         read and write at the real line speed (bit rate / 10 bytes/s)
  --exit-after-eot   end 250 ms after the first EOT has been answered
  --sync-state       save the state before every answer, also the ACK of a
                     card inside an open batch (default: at the batch's end,
                     before any other answer, or after 200 ms of quiet)
  --help             this text

Behaviour (details and file formats: tools/README.md, section "vokorg"):
  ENQ is answered ACK in every phase. On a pty the line's bit rate is read from
  the terminal settings the PC set; at any other rate than --baud every byte
  is lost (logged as DROP) and nothing is answered.
  A line ends with CR; one longer than 269 bytes is NAK, one that stops for
  2 s is dropped. ENQ, EOT and ESC end a partial line and act at once;
  ETB (0x17), ACK and NAK are control bytes only between lines.
  A line starting with five digits and LF is a record frame: checksum
  (16-bit signed-byte sum + status + 13) in four upper-case hex digits,
  status 0 or 0x17, a card text of exactly 11 lines without '&'. A line
  starting with a letter and holding LF is a 'D'/'S' command with two
  upper-case check digits.
  Opening: RUD/RIR/DIR -> V0000 -> 'P' + card password padded to exactly 9
  characters. RUD empties the card index on log-in. Then frames (RUD, RIR)
  until one with status 0x17, EOT or ESC, or 'D' commands (DIR) until the
  ETB byte. A card batch refuses every line but frames and DFV; a 'D' batch
  every line but 'D' and DFV. The recovery frame ("99999" and 12 newlines,
  status 0x17) closes either.
  SED/RED -> 'P' + backup password (not padded, compared exactly). SED then
  sends the backup area as frames, ascending numbers, the last with status
  0x17, each until the PC ACKs it (NAK or 3 s silence: sent again, 8 times
  at most). RED empties the backup area and takes frames into it.
  DFV -> ACK and the line "FREE" + six digits + CR, in every phase.
  CAC (after a card log-in in this link operation) -> new password, 8 chars padded.
  SVN -> exactly "0000". EOT -> ACK, ends the operation (log-in forgotten).
  ESC abandons everything and hangs up the modem. A 'D' of an unknown number is NAK.
  DRI (no call up) -> dial string (no answer); the call's outcome follows as
  --dial says (meanwhile only ESC is taken); an unknown number is refused
  at once. Connected: SRM -> text (into the remote's messages.txt); SUD ->
  ACK, and later the unsolicited verdict (ACK: the remote now holds the card
  index; until then only ESC is taken); DRR -> 'D' on the remote; SRR ->
  'S' copies a card to the remote; SVR -> "0000"; CAR -> the remote's card
  password padded to 8. ESC hangs up.
  Free memory = memory - sum over index and backup area of (text length + 8);
  a frame that does not fit is answered NAK.
)";
}

} // namespace vok::org
