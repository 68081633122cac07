// The organiser emulator's protocol engine.
#include "tools/vokorg/organiser.h"

#include "tools/vokorg/protocol.h"

#include <algorithm>
#include <cstdio>

namespace vok::org {

namespace {

// How a received line is read, given its shape and the phase.
enum class LineKind {
    // Recognised by its shape in every phase, before the phase is looked at.
    Frame,
    // Also recognised by shape alone. Whether its letter is allowed is decided later, in
    // onCheckCommand.
    CheckCommand,
    // The text that follows an opening command, as opposed to VersionNumber, which follows "SVN"
    // or "SVR".
    Version,
    CardLogin,
    BackupLogin,
    NewPassword,
    VersionNumber,
    DialString,
    Message,
    RemotePassword,
    // What is left when neither the shape nor the phase claims the line, so it also covers unknown
    // text.
    Command,
};

std::string hex2(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
    return text;
}

// Undoes the padding of a password: "ABC" followed by five blanks becomes "ABC". A text of blanks
// only becomes empty.
std::string rightTrimmed(std::string_view text) {
    std::size_t end = text.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view()
                                                     : text.substr(0, end + 1));
}

// A batch of frames (after "RUD", "RIR" or "RED") ends only with a frame of
// status 0x17, EOT or ESC; a batch of per-record commands ends with the ETB
// byte as well.
bool isCardBatch(Phase phase) {
    return phase == Phase::ReceiveCards || phase == Phase::ReceiveBackup;
}

// In these phases carryOutLine lets through frames, checked commands and "DFV". Frames are needed
// because a recovery frame may close such a batch.
bool isCommandBatch(Phase phase) {
    return phase == Phase::DeleteBatch || phase == Phase::RemoteDeleteBatch ||
           phase == Phase::RemoteSendBatch;
}

bool isBatch(Phase phase) {
    return isCardBatch(phase) || isCommandBatch(phase);
}

// The log is also a signal: runTimers takes a longer log to mean that a timer did something and
// asks for a save. A timer that changes the state must therefore write a note.
void note(Organiser& o, std::string text) {
    o.log.push_back(std::move(text));
}

// Returns nullptr while the modem is on the hook or still dialling. The modem keeps an index and
// not a pointer, and it is checked against the table here.
RemoteOrganiser* connectedRemote(Organiser& o) {
    if (o.modem != Modem::Connected || o.remote < 0 ||
        o.remote >= static_cast<int>(o.remotes.size()))
        return nullptr;
    return &o.remotes[static_cast<std::size_t>(o.remote)];
}

// Sends the answer to a line and logs it; an ACK may be turned into the
// remark byte by the switch.
void answer(Organiser& o, const std::string& head, bool accepted, const std::string& reason = {}) {
    std::uint8_t byte = accepted ? CtlAck : CtlNak;
    // Only answers that pass through this function can become the remark byte. The ACKs for ENQ,
    // EOT and ETB are written directly and do not use up the count.
    if (accepted && o.switches.remarkCount > 0) {
        --o.switches.remarkCount;
        byte = CtlRemark;
    }
    o.output += static_cast<char>(byte);
    std::string line = head + " -> " + answerName(byte);
    if (!reason.empty())
        line += " (" + reason + ")";
    note(o, line);
}

// A hung-up modem carries nothing more: a call being dialled, a pass-on and
// every report still due end with it.
void hangUp(Organiser& o, const std::string& why) {
    // Beyond this point a call exists and o.remote is a valid index. Returning early also keeps
    // runDueTimers, which calls this on each pass of a silent organiser, from filling the log.
    if (o.modem == Modem::OnHook)
        return;
    std::string number = o.remotes[static_cast<std::size_t>(o.remote)].number;
    std::string what = o.passingOn ? ", pass-on abandoned" : "";
    note(o, "INFO hang up " + number + " (" + why + what + ")");
    o.modem = Modem::OnHook;
    o.remote = -1;
    o.dialDueMs = -1;
    // "CAR" needs a fresh "SVR" in the next call.
    o.remoteVersionSent = false;
    o.reportsDue.clear();
    o.passingOn = false;
    o.strayDueMs = -1;
    // An answer still held back is dropped, although the line it belongs to has already had its
    // effect.
    o.relayed.clear();
}

// While the modem dials or the card index is passed on, the organiser
// takes nothing but ESC; the reason for the log, or empty when it is free.
std::string modemBusy(const Organiser& o) {
    // Callers take an empty result to mean that the modem is free. After a pass-on with the
    // verdict "none" no report clears passingOn, so the organiser stays busy until the call is
    // hung up.
    if (o.modem == Modem::Dialling)
        return "dialling";
    if (!o.relayed.empty())
        return "waiting for the remote";
    return o.passingOn ? "passing the card index on" : "";
}

// Does nothing outside a running backup, so callers need not check. It has to run before they
// change the phase themselves, or it would no longer see SendBackup.
void abandonBackup(Organiser& o, const std::string& why) {
    if (o.phase != Phase::SendBackup)
        return;
    note(o, "INFO backup abandoned (" + why + ")");
    o.phase = Phase::Idle;
}

// Bytes waiting in output are dropped too. From here on lineClosed makes receiveBytes and
// runTimers return at once, and nextTimerMs reports no timer.
void closeTheLine(Organiser& o, const std::string& why) {
    note(o, "INFO line closed (" + why + ")");
    o.lineClosed = true;
    o.output.clear();
}

// Counts a line received or sent for the silence and close switches; false
// when the organiser no longer answers (the line closed or silent now).
bool countLine(Organiser& o) {
    if (o.lineClosed)
        return false;
    ++o.linesCounted;
    const Switches& sw = o.switches;
    // With closeAfter 3 the first three lines are handled as usual and the fourth closes the line.
    if (sw.closeAfter != SwitchOff && o.linesCounted > sw.closeAfter) {
        closeTheLine(o, "after " + std::to_string(sw.closeAfter) + " lines");
        return false;
    }
    // Testing sw.silent writes the note once only. The function still returns true, so callers
    // must look at switches.silent after calling it.
    if (sw.silentAfter != SwitchOff && o.linesCounted > sw.silentAfter && !sw.silent) {
        note(o, "INFO silent from now on (after " + std::to_string(sw.silentAfter) + " lines)");
        o.switches.silent = true;
    }
    return true;
}

// The first fault rule that takes this event over, or none.
FaultRule* faultFor(Organiser& o, const FaultEvent& event, bool isLine) {
    FaultRule* found = nullptr;
    for (FaultRule& rule : o.switches.rules)
        if (faultSelects(rule, event, isLine) && faultApplies(rule) && !found)
            found = &rule;
    return found;
}

// Carries out a fault rule's answer other than Lost; the event has no effect.
void applyFault(Organiser& o, const std::string& head, const FaultRule& rule) {
    note(o, head + " -> " + faultAnswerName(rule) + " (fault rule)");
    switch (rule.answer) {
    case FaultAnswer::Nak:
        o.output += static_cast<char>(CtlNak);
        break;
    case FaultAnswer::Byte:
        o.output += static_cast<char>(rule.byte);
        break;
    case FaultAnswer::Close:
        closeTheLine(o, "fault rule");
        break;
    // Lost is not dealt with here. Its event must take effect first, so the callers carry it out
    // and then call loseAnswer.
    case FaultAnswer::None:
    case FaultAnswer::Lost:
        break;
    }
}

// Drops what the organiser sent for an event a Lost rule picked out.
void loseAnswer(Organiser& o, std::size_t outputBefore) {
    // Cuts output back to its size before the event. What the event changed stays changed: a card
    // is stored, but the PC sees no ACK for it.
    o.output.resize(outputBefore);
    note(o, "INFO answer lost (fault rule)");
}

void sendBackupFrame(Organiser& o, std::int64_t nowMs) {
    // Frames sent count as lines like those received. countLine may itself turn silence on, so the
    // silent switch is read after it.
    if (!countLine(o) || o.switches.silent) {
        note(o, "INFO backup abandoned (no more sending)");
        o.phase = Phase::Idle;
        return;
    }
    const auto& [number, text] = o.backupFrames[o.backupNext];
    // With three frames, backupNext 2 gives 2 + 1 == 3, so the third carries the closing status.
    bool last = o.backupNext + 1 == o.backupFrames.size();
    std::uint8_t status = last ? StatusLast : StatusMore;
    std::string frame = buildFrame(number, text, status);
    // Resends are counted as well, so --corrupt picks one transmission and not one card. The next
    // attempt at the same frame goes out intact.
    ++o.framesSent;
    ++o.backupAttempts;
    std::string line = "TX FRAME " + std::to_string(number) + " status=" + hex2(status) +
                       " attempt=" + std::to_string(o.backupAttempts);
    if (o.framesSent == o.switches.corruptFrame) {
        // Keeps the position inside the frame when the given byte number is too large.
        std::size_t at = std::min(o.switches.corruptByte, frame.size() - 1);
        // Flips the lowest bit, for example '0' (0x30) to '1' (0x31). It is done after buildFrame,
        // so the checksum still belongs to the unspoilt frame.
        frame[at] = static_cast<char>(frame[at] ^ 1);
        line += " corrupted at " + std::to_string(at);
    }
    o.output += frame;
    // Each attempt starts its own wait. runDueTimers sends the frame again if this moment passes
    // without an answer.
    o.backupDueMs = nowMs + BackupAnswerTimeoutMs;
    note(o, line);
}

// Works on a copy of the backup area, so backupNext keeps its meaning whatever happens to the
// state during sending.
void startBackup(Organiser& o, std::int64_t nowMs) {
    o.backupFrames.assign(o.state.backup.begin(), o.state.backup.end());
    if (o.backupFrames.empty()) {
        if (o.switches.emptyBackupSilent) {
            note(o, "INFO backup area empty, nothing sent");
            o.phase = Phase::Idle;
            return;
        }
        // An empty area still ends its batch: one frame without text.
        o.backupFrames.emplace_back(0, std::string());
    }
    // The phase has to be set before the first frame is sent, because sendBackupFrame goes back to
    // Idle when it may not send.
    o.phase = Phase::SendBackup;
    o.backupNext = 0;
    o.backupAttempts = 0;
    sendBackupFrame(o, nowMs);
}

// The PC's answer to a backup frame did not come or was NAK: send again, or give up.
void repeatBackupFrame(Organiser& o, std::int64_t nowMs, const std::string& why) {
    // backupAttempts includes the first sending of the frame, so the limit is the total number of
    // times it goes out.
    if (o.backupAttempts >= BackupFrameAttempts) {
        abandonBackup(o, why + " after " + std::to_string(o.backupAttempts) + " attempts");
        return;
    }
    sendBackupFrame(o, nowMs);
}

// Handles ACK and NAK during a backup. NAK repeats the current frame within its limit, ACK moves
// on to the next one or ends the backup.
void onBackupAnswer(Organiser& o, std::uint8_t byte, std::int64_t nowMs) {
    note(o, "RX " + answerName(byte));
    if (byte == CtlNak) {
        repeatBackupFrame(o, nowMs, "NAK");
        return;
    }
    ++o.backupNext;
    // Each frame gets its full number of attempts.
    o.backupAttempts = 0;
    if (o.backupNext == o.backupFrames.size()) {
        note(o, "INFO backup sent (" + std::to_string(o.backupFrames.size()) + " frames)");
        o.phase = Phase::Idle;
        return;
    }
    sendBackupFrame(o, nowMs);
}

std::string controlName(std::uint8_t byte) {
    switch (byte) {
    case CtlEnq:
        return "ENQ";
    case CtlEot:
        return "EOT";
    case CtlEsc:
        return "ESC";
    case CtlEtb:
        return "ETB";
    default:
        return answerName(byte);
    }
}

void carryOutControl(Organiser& o, std::uint8_t byte, std::int64_t nowMs);

// Filters a control byte before carryOutControl acts on it, in this order: closed line, busy
// modem, silence, fault rule. A byte stopped by one of them does not reach the later ones.
void onControl(Organiser& o, std::uint8_t byte, std::int64_t nowMs) {
    if (o.lineClosed)
        return;
    // Starts from the strict case, in which the state is saved before the answer goes out. Only
    // onFrame relaxes it.
    o.answerMayPrecedeSave = false;
    std::string name = controlName(byte);
    // ESC gets through because it is the PC's way out of a call that stays silent or a pass-on
    // without a verdict.
    if (std::string busy = modemBusy(o); !busy.empty() && byte != CtlEsc) {
        note(o, "RX " + name + " -> none (" + busy + ")");
        return;
    }
    if (o.switches.silent) {
        note(o, "RX " + name + " -> none (silent)");
        // The end is recorded even though nothing is answered and the phase is left alone.
        if (byte == CtlEot)
            o.endOfTransmission = true;
        return;
    }
    // Fault rules name their kinds in lower case, so "ENQ" becomes "enq".
    std::string kind = name;
    for (char& c : kind)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // ESC is never given to the rules, so no rule can block the way back to Idle.
    FaultRule* rule = byte == CtlEsc ? nullptr : faultFor(o, FaultEvent{kind, ""}, false);
    if (rule && rule->answer != FaultAnswer::Lost) {
        applyFault(o, "RX " + name, *rule);
        return;
    }
    std::size_t before = o.output.size();
    carryOutControl(o, byte, nowMs);
    if (rule)
        loseAnswer(o, before);
}

void carryOutControl(Organiser& o, std::uint8_t byte, std::int64_t nowMs) {
    switch (byte) {
    case CtlEnq:
        // ENQ stops a running backup but leaves any other phase as it is, so an open batch
        // survives it.
        abandonBackup(o, "ENQ");
        o.output += static_cast<char>(CtlAck);
        note(o, "RX ENQ -> ACK");
        break;
    case CtlEot:
        // EOT ends the batch and the log-in but does not touch the modem, so a connected call
        // stays up.
        abandonBackup(o, "EOT");
        o.phase = Phase::Idle;
        o.cardLoggedIn = false;
        o.output += static_cast<char>(CtlAck);
        note(o, "RX EOT -> ACK");
        o.endOfTransmission = true;
        break;
    // ESC gets no answer byte. Unlike EOT it also hangs up.
    case CtlEsc:
        note(o, "RX ESC");
        abandonBackup(o, "ESC");
        hangUp(o, "ESC");
        o.phase = Phase::Idle;
        o.cardLoggedIn = false;
        break;
    case CtlEtb:
        // A card batch stays open here, since only a frame with the closing status, EOT or ESC may
        // end it.
        if (isCardBatch(o.phase)) {
            o.output += static_cast<char>(CtlNak);
            note(o, "RX ETB -> NAK (card batch open)");
            break;
        }
        abandonBackup(o, "ETB");
        if (isCommandBatch(o.phase))
            note(o, "INFO batch closed by ETB");
        // cardLoggedIn is kept, so "CAC" and further deletions still work after ETB.
        o.phase = Phase::Idle;
        o.output += static_cast<char>(CtlAck);
        note(o, "RX ETB -> ACK");
        break;
    default:
        // ACK and NAK mean something only while backup frames are sent. At other times they are
        // logged and change nothing.
        if (o.phase == Phase::SendBackup)
            onBackupAnswer(o, byte, nowMs);
        else
            note(o, "RX " + answerName(byte) + " (not awaited)");
    }
}

// Decides how to read a line: by its shape first, then by the phase. Nothing is changed here, so
// handleLine can call it before it knows whether the line will be taken.
LineKind interpret(const Organiser& o, std::string_view line) {
    if (looksLikeFrame(line))
        return LineKind::Frame;
    if (looksLikeCheckCommand(line))
        return LineKind::CheckCommand;
    // An empty line has no first character to read. The zero stands in for it and matches no
    // letter.
    char first = line.empty() ? '\0' : line[0];
    switch (o.phase) {
    case Phase::AwaitVersion:
        // A line without the expected letter is read as a command. The PC can thus start over with
        // another opening instead of finishing this one.
        return first == 'V' ? LineKind::Version : LineKind::Command;
    case Phase::AwaitCardLogin:
        return first == 'P' ? LineKind::CardLogin : LineKind::Command;
    case Phase::AwaitBackupLogin:
        return first == 'P' ? LineKind::BackupLogin : LineKind::Command;
    // From here on the phases take any text, so a line such as "SED" is the awaited password or
    // message and not a command.
    case Phase::AwaitNewPassword:
        return LineKind::NewPassword;
    case Phase::AwaitVersionNumber:
        return LineKind::VersionNumber;
    case Phase::AwaitDialString:
        return LineKind::DialString;
    case Phase::AwaitMessage:
        return LineKind::Message;
    case Phase::AwaitRemotePassword:
        return LineKind::RemotePassword;
    default:
        return LineKind::Command;
    }
}

// The log's name for a line; passwords show only their length.
std::string describe(LineKind kind, std::string_view line) {
    // Stands in for the text of passwords, so that they do not appear in the log.
    std::string length = " len=" + std::to_string(line.size());
    switch (kind) {
    case LineKind::Frame: {
        ParsedFrame frame = parseFrame(line);
        return "RX FRAME " + std::to_string(frame.number) + " status=" + hex2(frame.status) +
               " len=" + std::to_string(frame.data.size());
    }
    case LineKind::CheckCommand: {
        CheckCommand command = parseCheckCommand(line);
        if (command.letter == 'D' || command.letter == 'S')
            return std::string(command.letter == 'D' ? "RX DEL " : "RX SEND ") +
                   std::to_string(command.number) + " " + quoted(line);
        return "RX CHECKED " + quoted(line);
    }
    case LineKind::Version:
        return "RX VERSION " + quoted(line);
    case LineKind::CardLogin:
        return "RX LOGIN card" + length;
    case LineKind::BackupLogin:
        return "RX LOGIN backup" + length;
    case LineKind::NewPassword:
        return "RX NEWPASSWORD" + length;
    case LineKind::VersionNumber:
        return "RX VERSION " + quoted(line);
    case LineKind::DialString:
        return "RX DIAL " + quoted(line);
    case LineKind::Message:
        return "RX MESSAGE " + quoted(line);
    case LineKind::RemotePassword:
        return "RX REMOTEPASSWORD" + length;
    case LineKind::Command:
        break;
    }
    return "RX CMD " + quoted(line);
}

// Maps the kinds of line that have a fixed rule name. Frames, checked commands and plain commands
// take their value from the line itself and are handled in eventOf.
struct LineEventRow {
    LineKind kind;
    const char* event; // the kind a fault rule names
    const char* value;
};

// clang-format off
// line kind                  event             value
constexpr LineEventRow LineEventTable[] = {
    {LineKind::Version,        "version",        ""},
    {LineKind::VersionNumber,  "version",        ""},
    {LineKind::CardLogin,      "login",          "card"},
    {LineKind::BackupLogin,    "login",          "backup"},
    {LineKind::NewPassword,    "newpassword",    ""},
    {LineKind::DialString,     "dial",           ""},
    {LineKind::Message,        "message",        ""},
    {LineKind::RemotePassword, "remotepassword", ""},
};
// clang-format on

// The event a fault rule sees for a line: the log's kind and its value.
FaultEvent eventOf(LineKind kind, std::string_view line) {
    // For a frame with number 12 the event is "frame" with the value "12", which a rule written as
    // frame:12 can pick out.
    if (kind == LineKind::Frame)
        return {"frame", std::to_string(parseFrame(line).number)};
    if (kind == LineKind::CheckCommand) {
        CheckCommand command = parseCheckCommand(line);
        if (command.letter == 'D' || command.letter == 'S')
            return {command.letter == 'D' ? "del" : "send", std::to_string(command.number)};
        return {"checked", ""};
    }
    for (const LineEventRow& row : LineEventTable)
        if (row.kind == kind)
            return {row.event, row.value};
    // The whole line is the value, so a rule for cmd:DFV can be told apart from one for another
    // command.
    return {"cmd", std::string(line)};
}

// True when replacing (or adding) card `number` of area (the index or the
// backup area of state) by data fits in the memory left.
bool hasRoomFor(const OrganiserState& state, const CardMap& area, int number,
                const std::string& data) {
    // Stays 0 for a new number. When a card that costs 108 bytes is replaced by one of 120, only
    // 120 - 108 = 12 free bytes are needed.
    long oldCost = 0;
    auto existing = area.find(number);
    if (existing != area.end())
        oldCost = cardCostBytes(existing->second);
    return cardCostBytes(data) - oldCost <= freeMemoryBytes(state);
}

// Stores a received card in the index or the backup area unless memory is short.
// While the memory-full switch holds, the memory is exactly what the cards
// take, so a deletion frees nothing for new cards.
void keepMemoryFull(Organiser& o) {
    if (!o.memoryFull)
        return;
    // Setting the size to what is used leaves nothing free. It has to be repeated after each
    // change of the cards, which is why storing and deleting both call this function.
    o.state.memoryBytes = usedMemoryBytes(o.state);
    o.dirty = true;
}

// area must be the index or the backup area of o.state, because the room is worked out from that
// state. False means that nothing was stored.
bool storeCard(Organiser& o, CardMap& area, int number, const std::string& data) {
    // With --memory-full-after 2 two cards are stored, and the third attempt sets memoryFull
    // before its room is checked. It then fits only if it replaces a card that costs at least as
    // much.
    if (o.switches.memoryFullAfter != SwitchOff && !o.memoryFull &&
        o.cardsStored >= o.switches.memoryFullAfter) {
        o.memoryFull = true;
        note(o, "INFO memory full (after " + std::to_string(o.cardsStored) + " cards)");
        keepMemoryFull(o);
    }
    if (!hasRoomFor(o.state, area, number, data))
        return false;
    area[number] = data;
    // Replacing a card counts like adding one.
    ++o.cardsStored;
    o.dirty = true;
    keepMemoryFull(o);
    return true;
}

// Checks go from the frame's form to its meaning and then to the phase. A refused card leaves the
// batch open, so the PC can send it again.
void onFrame(Organiser& o, const std::string& head, std::string_view line) {
    ParsedFrame frame = parseFrame(line);
    if (!frame.ok) {
        answer(o, head, false, frame.problem);
        return;
    }
    // Comes before cardProblem, because the recovery frame does not have the form of a card and
    // would be refused there.
    if (isRecoveryData(frame.data)) {
        if (frame.status != StatusLast) {
            answer(o, head, false, "recovery frame without status 17h");
            return;
        }
        // Read before the phase is overwritten, since the log tells the two cases apart.
        bool closes = isBatch(o.phase);
        o.phase = Phase::Idle;
        answer(o, head, true, closes ? "recovery frame, batch closed" : "recovery frame");
        return;
    }
    std::string problem = cardProblem(frame.data);
    if (!problem.empty()) {
        answer(o, head, false, problem);
        return;
    }
    if (isCardBatch(o.phase)) {
        CardMap& area = o.phase == Phase::ReceiveCards ? o.state.cards : o.state.backup;
        if (!storeCard(o, area, frame.number, frame.data)) {
            answer(o, head, false, "memory full");
            return;
        }
        bool last = frame.status == StatusLast;
        // The batch closes only after the last card has been stored. When memory is short, the
        // return above leaves it open.
        if (last)
            o.phase = Phase::Idle;
        // Inside an open batch the ACK need not wait for the save. The ACK of the closing frame
        // does, as it confirms the whole batch.
        o.answerMayPrecedeSave = !last;
        answer(o, head, true, last ? "stored, batch closed" : "stored");
        return;
    }
    // Accepted only in Idle and stored nowhere. Inside a card batch this number is treated like
    // any other card.
    if (o.phase == Phase::Idle && frame.number == IdentificationNumber) {
        answer(o, head, true, "identification record");
        return;
    }
    answer(o, head, false, "no card batch open");
}

// Serves the organiser's own index and a remote's. An unknown number is NAK and leaves everything
// unchanged.
void deleteCard(Organiser& o, CardMap& cards, int number, const std::string& head) {
    auto card = cards.find(number);
    if (card == cards.end()) {
        answer(o, head, false, "no such card");
        return;
    }
    cards.erase(card);
    o.dirty = true;
    keepMemoryFull(o);
    answer(o, head, true, "deleted");
}

// 'D' and 'S' for the remote organiser, inside "DRR" and "SRR".
void onRemoteCheckCommand(Organiser& o, const std::string& head, const CheckCommand& command) {
    RemoteOrganiser* remote = connectedRemote(o);
    // Each remote batch takes one letter: 'D' in the deletion batch, 'S' in the sending batch.
    bool wanted = command.letter == (o.phase == Phase::RemoteDeleteBatch ? 'D' : 'S');
    if (!wanted) {
        answer(o, head, false, "remote batch open");
        return;
    }
    // The batch phase can outlast the call, so the connection is checked again for each command.
    if (!remote) {
        answer(o, head, false, "no remote connection");
        return;
    }
    if (command.letter == 'D') {
        deleteCard(o, remote->state.cards, command.number, head);
        return;
    }
    auto card = o.state.cards.find(command.number);
    if (card == o.state.cards.end()) {
        answer(o, head, false, "no such card");
        return;
    }
    // Room is judged by the remote's memory, and a card already there under the same number is
    // credited.
    if (!hasRoomFor(remote->state, remote->state.cards, command.number, card->second)) {
        answer(o, head, false, "memory of " + remote->number + " full");
        return;
    }
    // The organiser keeps its own card; the remote gets a copy that replaces any card with this
    // number.
    remote->state.cards[command.number] = card->second;
    // One flag covers the organiser's state and the remotes' states alike.
    o.dirty = true;
    answer(o, head, true, "sent to " + remote->number);
}

// Leaves an awaited text for a command that does not belong to it.
void leavePhase(Organiser& o) {
    o.phase = Phase::Idle;
}

void onCheckCommand(Organiser& o, const std::string& head, std::string_view line) {
    CheckCommand command = parseCheckCommand(line);
    // A command with wrong check digits is refused before the phase is touched, so an open batch
    // or an awaited text stays.
    if (!command.ok) {
        answer(o, head, false, command.problem);
        return;
    }
    switch (o.phase) {
    case Phase::DeleteBatch:
        // The batch stays open after a wrong letter, and the PC can go on with 'D'.
        if (command.letter != 'D') {
            answer(o, head, false, "deletion batch open");
            return;
        }
        deleteCard(o, o.state.cards, command.number, head);
        return;
    case Phase::RemoteDeleteBatch:
    case Phase::RemoteSendBatch:
        onRemoteCheckCommand(o, head, command);
        return;
    default:
        break;
    }
    // An awaited text is given up here even if the command itself is then refused.
    leavePhase(o);
    if (command.letter != 'D') {
        answer(o, head, false,
               command.letter == 'S' ? "no remote sending open" : "unknown command");
        return;
    }
    // After a card log-in the organiser takes deletions without a new
    // opening; they form a batch that the ETB byte ends.
    if (!o.cardLoggedIn) {
        answer(o, head, false, "not logged in");
        return;
    }
    // Set before the deletion is tried, so the batch opens even when the first card does not
    // exist.
    o.phase = Phase::DeleteBatch;
    deleteCard(o, o.state.cards, command.number, head);
}

void spoilReply(ReplyFault fault, std::string& reply) {
    // The digits start right after the four letters of "FREE".
    constexpr std::size_t FirstDigit = 4;
    switch (fault) {
    // "FREE012345" becomes "FREEX12345", still the right length.
    case ReplyFault::Letter:
        reply[FirstDigit] = 'X';
        break;
    case ReplyFault::Short:
        // The CR is the last character, so size() - 2 is the last digit: "FREE012345" becomes
        // "FREE01234" and the CR stays.
        reply.erase(reply.size() - 2, 1);
        break;
    case ReplyFault::Long:
        // "FREE012345" becomes "FREE0012345", one digit too many with the same value.
        reply.insert(FirstDigit, "0");
        break;
    case ReplyFault::Cut:
        // Without the CR the PC does not see the end of the reply.
        reply.pop_back();
        break;
    }
}

// When this returns true the NAK has already been written, so the caller must return without
// answering again.
bool passwordsRefused(Organiser& o, const std::string& head) {
    if (!o.switches.refusePasswords)
        return false;
    answer(o, head, false, "every password refused");
    return true;
}

// "SUD": the organiser passes its card index on and reports later. The
// reports still due from an earlier pass-on are dropped: the new one is what
// the PC waits for now.
void startPassOn(Organiser& o, RemoteOrganiser& remote, const std::string& head,
                 std::int64_t nowMs) {
    // A copy, because sendReport takes the reports out one by one while the remote's own list must
    // serve the next "SUD" too.
    o.reportsDue = remote.verdict;
    // The cards are not copied yet. sendReport does that with the verdict, and until then
    // modemBusy refuses lines that could change the index.
    o.passingOn = true;
    std::string reason =
        "passing " + std::to_string(o.state.cards.size()) + " cards on to " + remote.number;
    if (o.reportsDue.empty())
        reason += ", no verdict will follow";
    else
        o.reportDueMs = nowMs + o.reportsDue.front().delayMs;
    answer(o, head, true, reason);
}

void onCommand(Organiser& o, const std::string& head, const std::string& command,
               std::int64_t nowMs) {
    // Handled ahead of leavePhase, so a query for free memory neither closes a batch nor gives up
    // an awaited text.
    if (command == "DFV") {
        answer(o, head, true);
        std::string reply = freeMemoryReply(o.state);
        // The counter goes up before the comparison, so the first reply is number 1.
        bool spoilt = ++o.repliesSent == o.switches.corruptReply;
        if (spoilt)
            spoilReply(o.switches.replyFault, reply);
        o.output += reply;
        note(o, "TX REPLY " + quoted(reply) + (spoilt ? " (spoilt)" : ""));
        return;
    }
    // Any other command, even an unknown one, ends the wait for a text. Commands inside a batch do
    // not get this far, as carryOutLine refuses them.
    leavePhase(o);
    RemoteOrganiser* remote = connectedRemote(o);
    if (command == "RUD" || command == "RIR" || command == "DIR") {
        // Remembered because the log-in two lines later decides by it whether cards are received,
        // cleared or deleted.
        o.opening = command;
        // A new opening forgets the earlier log-in, so "CAC" and deletions need the password
        // again.
        o.cardLoggedIn = false;
        o.phase = Phase::AwaitVersion;
        answer(o, head, true);
    } else if (command == "SED" || command == "RED") {
        o.opening = command;
        o.phase = Phase::AwaitBackupLogin;
        answer(o, head, true);
    } else if (command == "CAC") {
        // cardLoggedIn is set by a card log-in only; a backup log-in does not open this command.
        if (!o.cardLoggedIn) {
            answer(o, head, false, "not logged in");
            return;
        }
        o.phase = Phase::AwaitNewPassword;
        answer(o, head, true);
    } else if (command == "SVN") {
        o.phase = Phase::AwaitVersionNumber;
        // Tells the shared AwaitVersionNumber phase whose version the next line sets: here the
        // organiser's own, after "SVR" the remote's.
        o.remoteVersion = false;
        answer(o, head, true);
    } else if (command == "DRI") {
        // Covers a call still being dialled as well as a connected one, so o.remote is not
        // overwritten while in use.
        if (o.modem != Modem::OnHook) {
            answer(o, head, false, "a call is up (ESC hangs up)");
            return;
        }
        o.phase = Phase::AwaitDialString;
        answer(o, head, true);
    } else if (command == "SVR" || command == "CAR" || command == "DRR" || command == "SRR" ||
               command == "SRM" || command == "SUD") {
        // These six commands all act on the remote and need a connected call.
        if (!remote) {
            answer(o, head, false, "no remote connection");
            return;
        }
        if (command == "SVR") {
            o.phase = Phase::AwaitVersionNumber;
            o.remoteVersion = true;
        } else if (command == "CAR") {
            // The flag is set when "0000" has been accepted after "SVR" in this call.
            if (!o.remoteVersionSent) {
                answer(o, head, false, "SVR and 0000 first");
                return;
            }
            o.phase = Phase::AwaitRemotePassword;
        } else if (command == "DRR") {
            o.phase = Phase::RemoteDeleteBatch;
        } else if (command == "SRR") {
            o.phase = Phase::RemoteSendBatch;
        } else if (command == "SRM") {
            o.phase = Phase::AwaitMessage;
        } else {
            // startPassOn writes its own answer, so this branch must not reach the shared ACK
            // below.
            startPassOn(o, *remote, head, nowMs);
            return;
        }
        answer(o, head, true);
    } else {
        answer(o, head, false, "unknown command");
    }
}

void onCardLogin(Organiser& o, const std::string& head, std::string_view line) {
    if (passwordsRefused(o, head))
        return;
    // One 'P' and eight characters. "ABC" must arrive as 'P', "ABC" and five blanks.
    if (line.size() != 9) {
        answer(o, head, false, "not padded to 9");
        return;
    }
    // A wrong password leaves the phase alone, so the PC can send another without a new opening.
    if (rightTrimmed(line.substr(1)) != o.state.cardPassword) {
        answer(o, head, false, "wrong password");
        return;
    }
    o.cardLoggedIn = true;
    std::string reason = "logged in";
    if (o.opening == "DIR") {
        o.phase = Phase::DeleteBatch;
    } else {
        o.phase = Phase::ReceiveCards;
        // The index is emptied only now, once the password has been accepted. An opening that
        // fails before this point costs no cards.
        if (o.opening == "RUD") {
            o.state.cards.clear();
            o.dirty = true;
            reason += ", card index cleared";
        }
    }
    answer(o, head, true, reason);
}

void onBackupLogin(Organiser& o, const std::string& head, std::string_view line,
                   std::int64_t nowMs) {
    if (passwordsRefused(o, head))
        return;
    // Compared without trimming, so padding blanks make the password wrong. interpret has made
    // sure that the line begins with 'P', so substr(1) is within range.
    if (line.substr(1) != o.state.backupPassword) {
        answer(o, head, false, "wrong password");
        return;
    }
    if (o.opening == "RED") {
        o.state.backup.clear();
        o.dirty = true;
        o.phase = Phase::ReceiveBackup;
        answer(o, head, true, "logged in, backup area cleared");
        return;
    }
    // The ACK has to enter output before startBackup adds the first frame, because the PC reads
    // them in that order.
    answer(o, head, true, "logged in");
    startBackup(o, nowMs);
}

const char* outcomeText(DialOutcomeKind kind) {
    switch (kind) {
    case DialOutcomeKind::Connect:
        return "connects";
    case DialOutcomeKind::Nak:
        return "refuses";
    case DialOutcomeKind::Silent:
        return "stays silent";
    case DialOutcomeKind::Byte:
        return "fails";
    }
    return "?";
}

void onDialString(Organiser& o, const std::string& head, std::string_view line,
                  std::int64_t nowMs) {
    // Cleared first, so each "DRI" allows one attempt, and a refused string needs a new "DRI".
    o.phase = Phase::Idle;
    if (!isDialString(line)) {
        answer(o, head, false, "not a dial string");
        return;
    }
    RemoteOrganiser* remote = findRemote(o.remotes, line);
    if (!remote) {
        answer(o, head, false, "no such number");
        return;
    }
    o.modem = Modem::Dialling;
    // The distance from the start of the vector is the index that connectedRemote and endDial use.
    o.remote = static_cast<int>(remote - o.remotes.data());
    o.dialOutcome = nextDialOutcome(*remote);
    bool silent = o.dialOutcome.kind == DialOutcomeKind::Silent;
    // -1 means that no timer will end the call, and only hanging up does. Otherwise, dialling at
    // 5000 with a delay of 200 falls due at 5200.
    o.dialDueMs = silent ? -1 : nowMs + o.dialOutcome.delayMs;
    // No byte is sent for a valid string. The PC's answer is the outcome that endDial sends later.
    note(o, head + " -> none (dialling " + remote->number + ", dial " +
                std::to_string(remote->dialsSeen) + " " + outcomeText(o.dialOutcome.kind) +
                (silent ? ")" : " in " + std::to_string(o.dialOutcome.delayMs) + " ms)"));
}

void carryOutLine(Organiser& o, LineKind kind, const std::string& head, const std::string& line,
                  std::int64_t nowMs);

// The lines the organiser passes on to the remote, answering when the
// remote has: the 'D' and 'S' of a remote update and a message text.
bool isRelayed(const Organiser& o, LineKind kind) {
    // Without a connection the line is refused by the organiser itself, so there is no remote to
    // wait for.
    if (o.modem != Modem::Connected)
        return false;
    bool remoteBatch = o.phase == Phase::RemoteDeleteBatch || o.phase == Phase::RemoteSendBatch;
    return kind == LineKind::Message || (kind == LineKind::CheckCommand && remoteBatch);
}

// Keeps back the answer of a relayed line for the remote's --relay delay;
// its effect has happened already.
void holdForRemote(Organiser& o, std::size_t outputBefore, std::int64_t nowMs) {
    RemoteOrganiser* remote = connectedRemote(o);
    // Nothing is held when the remote has no delay or the line produced no answer.
    if (!remote || remote->relayMs == 0 || o.output.size() == outputBefore)
        return;
    // Moves only what this line added, so earlier output still goes out at once. While relayed is
    // not empty, modemBusy keeps further lines from being taken.
    o.relayed = o.output.substr(outputBefore);
    o.output.resize(outputBefore);
    o.relayDueMs = nowMs + remote->relayMs;
}

// Takes a complete line without its CR through the filters: counting, silence, busy modem,
// injected NAK, fault rule. Only a line that passes them, or one picked by a Lost rule, has an
// effect.
void handleLine(Organiser& o, const std::string& line, std::int64_t nowMs) {
    o.answerMayPrecedeSave = false;
    LineKind kind = interpret(o, line);
    // The text of an overlong line is incomplete, so it is not described by kind.
    std::string head = o.lineOverflow ? "RX LINE too long" : describe(kind, line);
    // Comes before the other filters, so lines that are refused or ignored still count for the
    // close and silence switches.
    if (!countLine(o))
        return;
    if (o.switches.silent) {
        note(o, head + " -> none (silent)");
        return;
    }
    if (std::string busy = modemBusy(o); !busy.empty()) {
        note(o, head + " -> none (" + busy + ")");
        return;
    }
    // A PC that sends a line is no longer following the backup, so the rest of the frames is
    // dropped.
    abandonBackup(o, "a line arrived");
    // Lines ignored while the modem was busy have returned above and do not use up this count.
    if (o.switches.nakCount > 0) {
        --o.switches.nakCount;
        o.output += static_cast<char>(CtlNak);
        note(o, head + " -> NAK (injected)");
        return;
    }
    // An overlong line is passed as an empty event, as its cut-off text must not match a rule by
    // accident of content.
    FaultRule* rule = faultFor(o, o.lineOverflow ? FaultEvent{} : eventOf(kind, line), true);
    if (rule && rule->answer != FaultAnswer::Lost) {
        applyFault(o, head, *rule);
        return;
    }
    // Asked before the line is carried out, because a message sets the phase to Idle and a
    // recovery frame may close the batch.
    bool relayed = isRelayed(o, kind);
    std::size_t before = o.output.size();
    carryOutLine(o, kind, head, line, nowMs);
    // A lost answer is removed at once, so there is nothing left to hold back for the remote.
    if (rule)
        loseAnswer(o, before);
    else if (relayed)
        holdForRemote(o, before, nowMs);
}

void carryOutLine(Organiser& o, LineKind kind, const std::string& head, const std::string& line,
                  std::int64_t nowMs) {
    if (o.lineOverflow) {
        answer(o, head, false, "longer than " + std::to_string(MaxLineBytes) + " bytes");
        return;
    }
    // An open batch takes its own lines and the free-memory query, nothing else.
    bool freeQuery = kind == LineKind::Command && line == "DFV";
    // Refused here, before the switch, so a password or command sent by mistake cannot close the
    // batch.
    if (isCardBatch(o.phase) && kind != LineKind::Frame && !freeQuery) {
        answer(o, head, false, "card batch open");
        return;
    }
    // An ordinary card frame passes this test but is refused in onFrame, where only the recovery
    // frame closes the batch.
    if (isCommandBatch(o.phase) && kind != LineKind::Frame && kind != LineKind::CheckCommand &&
        !freeQuery) {
        answer(o, head, false, "command batch open");
        return;
    }
    switch (kind) {
    case LineKind::Frame:
        onFrame(o, head, line);
        return;
    case LineKind::CheckCommand:
        onCheckCommand(o, head, line);
        return;
    case LineKind::Version:
        if (line == VersionText) {
            o.phase = Phase::AwaitCardLogin;
            answer(o, head, true);
        } else {
            // The phase stays, so the PC can send the version again.
            answer(o, head, false, "not V0000");
        }
        return;
    case LineKind::CardLogin:
        onCardLogin(o, head, line);
        return;
    case LineKind::BackupLogin:
        onBackupLogin(o, head, line, nowMs);
        return;
    case LineKind::NewPassword: {
        // Each "CAC" allows one try: the phase ends whether or not the password is accepted.
        o.phase = Phase::Idle;
        std::string password = rightTrimmed(line);
        if (passwordsRefused(o, head))
            return;
        // The length is checked on the untrimmed line, so a short password without its padding is
        // refused.
        if (line.size() != 8)
            answer(o, head, false, "not padded to 8");
        else if (password.empty())
            answer(o, head, false, "empty password");
        else {
            o.state.cardPassword = password;
            o.dirty = true;
            answer(o, head, true, "card password changed");
        }
        return;
    }
    case LineKind::VersionNumber:
        o.phase = Phase::Idle;
        if (line != VersionNumberText) {
            answer(o, head, false, "not 0000");
            return;
        }
        // remoteVersion was set by the command before, "SVN" or "SVR".
        if (!o.remoteVersion) {
            o.state.version = line;
        } else if (RemoteOrganiser* remote = connectedRemote(o)) {
            remote->state.version = line;
            // Opens the way for "CAR" in this call.
            o.remoteVersionSent = true;
        }
        o.dirty = true;
        answer(o, head, true);
        return;
    case LineKind::DialString:
        onDialString(o, head, line, nowMs);
        return;
    case LineKind::Message: {
        // One text per "SRM"; the next message needs the command again.
        o.phase = Phase::Idle;
        RemoteOrganiser* remote = connectedRemote(o);
        if (!remote) {
            answer(o, head, false, "no remote connection");
            return;
        }
        remote->state.messages.push_back(line);
        o.dirty = true;
        answer(o, head, true, "delivered to " + remote->number);
        return;
    }
    case LineKind::RemotePassword: {
        o.phase = Phase::Idle;
        RemoteOrganiser* remote = connectedRemote(o);
        if (passwordsRefused(o, head))
            return;
        if (!remote)
            answer(o, head, false, "no remote connection");
        else if (line.size() != 8)
            answer(o, head, false, "not padded to 8");
        else if (rightTrimmed(line) != remote->state.cardPassword)
            answer(o, head, false, "wrong password for " + remote->number);
        else
            answer(o, head, true, remote->number + " logged in");
        return;
    }
    case LineKind::Command:
        onCommand(o, head, line, nowMs);
        return;
    }
}

} // namespace

// fault is left untouched when the text is unknown, so a default placed there survives.
bool parseReplyFault(std::string_view text, ReplyFault& fault) {
    struct Row {
        const char* name;
        ReplyFault fault;
    };
    constexpr Row Rows[] = {{"letter", ReplyFault::Letter},
                            {"short", ReplyFault::Short},
                            {"long", ReplyFault::Long},
                            {"cut", ReplyFault::Cut}};
    for (const Row& row : Rows) {
        if (text == row.name) {
            fault = row.fault;
            return true;
        }
    }
    return false;
}

std::string freeMemoryReply(const OrganiserState& state) {
    char text[32];
    // Padded with zeros to six digits: 1234 free bytes give "FREE001234" and a CR. spoilReply
    // relies on these positions.
    std::snprintf(text, sizeof text, "FREE%06ld\r", freeMemoryBytes(state));
    return text;
}

// Takes bytes in pieces of any size. An unfinished line is kept in o.line between calls, and
// output and log collect what results.
void receiveBytes(Organiser& o, std::string_view bytes, int lineBitRate, std::int64_t nowMs) {
    if (bytes.empty() || o.lineClosed)
        return;
    // A rate of 0 skips the comparison, so the bytes are then taken as they are.
    if (lineBitRate != 0 && lineBitRate != o.switches.ownBitRate) {
        // At a foreign bit rate nothing arrives intact: the bytes and any
        // partial line are lost.
        note(o, "DROP rate=" + std::to_string(lineBitRate) +
                    " own=" + std::to_string(o.switches.ownBitRate) + " " + quoted(bytes));
        o.line.clear();
        o.lineOverflow = false;
        return;
    }
    for (char c : bytes) {
        auto byte = static_cast<std::uint8_t>(c);
        // ENQ, EOT and ESC never occur inside a line, so they end a partial one.
        if (byte == CtlEnq || byte == CtlEot || byte == CtlEsc) {
            if (!o.line.empty())
                note(o, "RX PARTIAL " + quoted(o.line) + " discarded");
            o.line.clear();
            o.lineOverflow = false;
            onControl(o, byte, nowMs);
            // Once one event in this call needs the save first, saveDue stays set, whatever later
            // events allow.
            o.saveDue = o.saveDue || !o.answerMayPrecedeSave;
            continue;
        }
        // A frame's status byte may be 0x17, so ETB, ACK and NAK count as
        // control bytes only between lines.
        if (o.line.empty() && !o.lineOverflow &&
            (byte == CtlEtb || byte == CtlAck || byte == CtlNak)) {
            onControl(o, byte, nowMs);
            o.saveDue = o.saveDue || !o.answerMayPrecedeSave;
            continue;
        }
        if (c == CharCr) {
            std::string line;
            // Leaves o.line empty before the line is handled, so the next byte starts a new one.
            line.swap(o.line);
            handleLine(o, line, nowMs);
            o.saveDue = o.saveDue || !o.answerMayPrecedeSave;
            // Reset only after handleLine, which reads the flag to refuse the line.
            o.lineOverflow = false;
            continue;
        }
        // Further bytes are thrown away but remembered in the flag, so memory stays bounded and
        // the line is answered NAK at its CR.
        if (o.line.size() < MaxLineBytes)
            o.line += c;
        else
            o.lineOverflow = true;
        // Restarts the wait after which runDueTimers drops a partial line.
        o.lastByteMs = nowMs;
    }
}

namespace {

bool partialLineDue(const Organiser& o) {
    return !o.line.empty() || o.lineOverflow;
}

void runDueTimers(Organiser& o, std::int64_t nowMs);

} // namespace

// Called with the current time to carry out whatever has fallen due. Comparing the length of the
// log spares each timer from asking for the save itself.
void runTimers(Organiser& o, std::int64_t nowMs) {
    if (o.lineClosed)
        return;
    std::size_t logBefore = o.log.size();
    runDueTimers(o, nowMs);
    if (o.log.size() != logBefore)
        o.saveDue = true;
}

namespace {

// For bytes that no line or control byte asked for. They bypass answer, so the remark switch does
// not change them.
void sendModemByte(Organiser& o, std::uint8_t byte, const std::string& what) {
    o.output += static_cast<char>(byte);
    note(o, "TX " + answerName(byte) + " (" + what + ")");
}

void endDial(Organiser& o, std::int64_t nowMs) {
    // Taken before o.remote is reset below; the entry is still needed for its number.
    RemoteOrganiser& remote = o.remotes[static_cast<std::size_t>(o.remote)];
    o.dialDueMs = -1;
    switch (o.dialOutcome.kind) {
    case DialOutcomeKind::Connect:
        o.modem = Modem::Connected;
        o.remoteVersionSent = false;
        // The stray byte is timed from the moment of connection and set anew for each call.
        if (remote.stray)
            o.strayDueMs = nowMs + remote.stray->delayMs;
        sendModemByte(o, CtlAck, "connected to " + remote.number);
        return;
    case DialOutcomeKind::Nak:
    case DialOutcomeKind::Byte:
        // A failed call frees the modem, so the PC can dial again without ESC.
        o.modem = Modem::OnHook;
        o.remote = -1;
        sendModemByte(o, o.dialOutcome.kind == DialOutcomeKind::Nak ? CtlNak : o.dialOutcome.byte,
                      remote.number + " refused the call");
        return;
    // A silent call has no due time, so runDueTimers does not bring it here.
    case DialOutcomeKind::Silent:
        return;
    }
}

// The verdict of a pass-on (the first report): ACK only when the remote took
// the card index, which must fit in its memory; later reports are bytes only.
void sendReport(Organiser& o, RemoteOrganiser& remote) {
    // Copied before the entry is erased from the list.
    ModemByte report = o.reportsDue.front();
    o.reportsDue.erase(o.reportsDue.begin());
    // passingOn is cleared by the first report, so any that follow are plain bytes without effect
    // on the cards.
    if (!o.passingOn) {
        sendModemByte(o, report.byte, "verdict again, from " + remote.number);
        return;
    }
    o.passingOn = false;
    if (report.byte != CtlAck) {
        sendModemByte(o, report.byte, "verdict: " + remote.number + " refused the cards");
        return;
    }
    // Tries the new index on a copy. The remote's backup area still counts, while its old cards do
    // not, because the index is replaced as a whole.
    OrganiserState copy = remote.state;
    copy.cards = o.state.cards;
    if (usedMemoryBytes(copy) > copy.memoryBytes) {
        // The configured ACK turns into NAK, and the remote keeps the cards it had.
        sendModemByte(o, CtlNak, "verdict: memory of " + remote.number + " too small");
        return;
    }
    remote.state.cards = o.state.cards;
    o.dirty = true;
    sendModemByte(o, CtlAck,
                  "verdict: " + remote.number + " holds " +
                      std::to_string(remote.state.cards.size()) + " cards");
}

void runDueTimers(Organiser& o, std::int64_t nowMs) {
    // A silent organiser's modem says nothing either: whatever the call
    // still owed is dropped, so no timer stays due.
    if (o.switches.silent)
        hangUp(o, "silent");
    // dialDueMs is -1 for a silent call, which must not be taken for a time long past.
    if (o.modem == Modem::Dialling && o.dialDueMs >= 0 && nowMs >= o.dialDueMs)
        endDial(o, nowMs);
    // Looked up after endDial, so a call connected in this pass can send a stray byte with a delay
    // of 0 straight away.
    RemoteOrganiser* remote = connectedRemote(o);
    if (remote && !o.reportsDue.empty() && nowMs >= o.reportDueMs) {
        sendReport(o, *remote);
        if (!o.reportsDue.empty())
            o.reportDueMs = nowMs + o.reportsDue.front().delayMs;
    }
    if (remote && !o.relayed.empty() && nowMs >= o.relayDueMs) {
        // The first held byte is the answer itself and gives the log its name.
        note(o, "TX " + answerName(static_cast<std::uint8_t>(o.relayed[0])) + " (relayed from " +
                    remote->number + ")");
        o.output += o.relayed;
        o.relayed.clear();
    }
    if (remote && o.strayDueMs >= 0 && nowMs >= o.strayDueMs) {
        // Cleared so that the byte goes out once per connection.
        o.strayDueMs = -1;
        sendModemByte(o, remote->stray->byte, "stray, from " + remote->number);
    }
    // repeatBackupFrame either sets a new due time or ends the phase, so this does not fire again
    // at once.
    if (o.phase == Phase::SendBackup && nowMs >= o.backupDueMs)
        repeatBackupFrame(o, nowMs, "no answer");
    // Counted from the last byte and not from the start of the line, so a slow but steady line is
    // not dropped.
    if (partialLineDue(o) && nowMs - o.lastByteMs >= PartialLineTimeoutMs) {
        note(o, "RX PARTIAL " + quoted(o.line) + " dropped (no byte for " +
                    std::to_string(PartialLineTimeoutMs) + " ms)");
        o.line.clear();
        o.lineOverflow = false;
    }
}

} // namespace

// Gives the earliest moment at which runTimers has work, or -1 for none. The conditions must match
// those in runDueTimers: a timer left out here may be served late, and one due here but ignored
// there would stay due.
std::int64_t nextTimerMs(const Organiser& o) {
    std::int64_t next = -1;
    if (o.lineClosed)
        return next;
    auto consider = [&next](std::int64_t due) {
        // A negative next means that nothing has been found yet, so the first due time is taken as
        // it is.
        if (next < 0 || due < next)
            next = due;
    };
    if (o.modem == Modem::Dialling && o.dialDueMs >= 0)
        consider(o.dialDueMs);
    if (o.modem == Modem::Connected && !o.reportsDue.empty())
        consider(o.reportDueMs);
    if (o.modem == Modem::Connected && o.strayDueMs >= 0)
        consider(o.strayDueMs);
    if (o.modem == Modem::Connected && !o.relayed.empty())
        consider(o.relayDueMs);
    if (o.phase == Phase::SendBackup)
        consider(o.backupDueMs);
    if (partialLineDue(o))
        consider(o.lastByteMs + PartialLineTimeoutMs);
    return next;
}

} // namespace vok::org
