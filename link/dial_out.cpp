// Dial-out: the organiser dials a remote organiser and then passes on a
// text message, its whole card index or single cards; the outcome of a
// whole pass-on arrives later and is caught by the tick's answer watch.
#include "link/dial_out.h"

#include "core/exit.h"
#include "core/help_viewer.h"
#include "core/message_catalog.h"
#include "core/message_numbers.h"
#include "core/options.h"
#include "core/process.h"
#include "core/recovery.h"
#include "core/timer.h"
#include "files/card_files.h"
#include "link/batch_dial.h"
#include "link/commands.h"
#include "link/connection.h"
#include "link/exchange.h"
#include "link/frames.h"
#include "link/link_log.h"
#include "link/passwords.h"
#include "link/send_cards.h"
#include "link/serial_port.h"
#include "link/transfer_screen.h"
#include "platform/platform.h"
#include "store/fields.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/text_format.h"
#include "views/card_editor.h"
#include "views/card_search.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vok {

namespace {

constexpr char DialCharacters[] = "#MP*TX,. ";
constexpr char DialMark = '&';

constexpr int HelpTopicTarget = 21;
constexpr int HelpTopicMessage = 22;
constexpr int HelpTopicPassOn = 23;
constexpr int HelpTopicDial = 44;
constexpr int HelpTopicUnattended = 998;

constexpr int TargetLength = 32;
constexpr int MessageLength = 24;
constexpr int NameShownLength = 24;
constexpr int PromptColumn = 3;
constexpr int MessageRow = 4;
constexpr int TargetRow = 6;
constexpr int VerdictRow = 8;
// A caller whose cursor went below this row has no room to ask again.
constexpr int LastRetryRow = 18;

constexpr std::uint16_t TicksPerDialUnit = 182;
constexpr std::uint16_t DialLookTicks = 5;
constexpr std::uint16_t ElapsedTicks = 3;
constexpr std::uint16_t SettleTicks = 10;
constexpr std::uint16_t LoginEscapeTicks = 4;
constexpr std::uint16_t UnattendedDrrPauseTicks = 27;
constexpr std::uint16_t DrrPauseTicksPerUnit = 9;
constexpr int PassOnPauseTicks = 80;
constexpr int NaksRetried = 3;   // a NAK re-dials while fewer than this came
constexpr int NaksStopped = -10; // once the elapsed time shows, a NAK ends the dial
constexpr int SimulatedConnectSeconds = 45;
constexpr int SimulatedVerdictSeconds = 60;
// Seconds the verdict wait allows a card, in tenths, and the cards it
// allows at least.
constexpr int VerdictTenthsPerCard = 29;
constexpr int VerdictMinimumCards = 40;
// Exit codes from 201 on are hand-offs to the launching procedure.
constexpr int HighestErrorExitCode = 200;

constexpr char CodeTrace[] = "Code $%02X%sreceived.";
constexpr char CodeLog[] = " Code $%02X%sReceived (Cmd=DRI)";

int secondsSince(std::uint32_t startTick) {
    return static_cast<int>((timer().tickCount - startTick) * 10 / TicksPerDialUnit);
}

bool simulated() {
    return serialPort().simulatedLink;
}

// The text for the line: a byte below a blank would end or split the
// command the organiser reads.
std::string lineSafe(const std::string& text) {
    std::string safe = text;
    for (char& c : safe)
        if (static_cast<unsigned char>(c) < ' ')
            c = ' ';
    return safe;
}

std::string trimmedField(int field) {
    std::string text(fieldBuffer(field), static_cast<std::size_t>(fieldWidth(field)));
    return trimTrailingBlanks(text);
}

// The dial limit of "/dt:" (or its marker) in ticks; a limit beyond the
// counter's range waits as long as the counter can.
std::uint16_t dialLimitTicks() {
    const auto& value = optionValue(Option::DialLimit);
    long units = value ? decimalValue(*value) : 9;
    long ticks = std::clamp(units, 0L, 0xFFFFL / TicksPerDialUnit + 1) * TicksPerDialUnit;
    return static_cast<std::uint16_t>(std::min(ticks, 0xFFFFL));
}

// A per-record command for the remote organiser: its five digits carry the
// whole number (the local transfer's two-attempt mark means nothing here).
std::uint16_t sendRemoteRecord(LinkCommand command, int number) {
    const CommandRow& row = commandRow(command);
    return sendWithCheck(row.text[0], formatText("%05d", {std::abs(number)}),
                         message(row.description), row.flags, row.timeoutTicks);
}

// With the trace on: the step is shown and waits for a key; Esc ends the
// program.
void traceStep(int messageNumber, int number) {
    if (!traceOn())
        return;
    writeText(formatText(message(messageNumber), {number}) + "\r\n");
    if ((waitKey() & 0xFF) == CharEsc)
        exitProgram(ExitError);
}

void showOnRow(const std::string& text, int row) {
    clearRowsFrom(row, row);
    showTitle(text, row);
}

enum class DialAnswer { Connected, Failed };

struct DialWait {
    const std::string& dialString;
    int row;
    int naks = 0;
    int answer = 0; // the byte, or the line status | 0x80 in the high byte
};

// Waits for the organiser's report of the call: ACK connects; any other
// byte or the dial limit fails. A NAK counts while the elapsed time has
// not been shown yet.
DialAnswer waitForCall(DialWait& w) {
    TimerState& t = timer();
    DialOutState& d = dialOutState();
    ProcessState& ps = process();
    t.pollTicks = 1;
    const std::uint32_t start = t.tickCount;
    int shown = -1;
    d.dialWaiting = false;
    d.dialConnected = false;
    PortPoller poller;
    for (;;) {
        t.receiveTicks = DialLookTicks;
        while (!(readLineStatus() & LsrDataReady) && t.receiveTicks != 0 && !simulated())
            poller.pause();
        bool got = !simulated() && (readLineStatus() & LsrDataReady);
        bool failed = false;
        if (got) {
            w.answer = receiveByte(0) & 0xFF;
            if (w.answer == ByteAck)
                return DialAnswer::Connected;
            failed = true;
        } else if (t.operationTicks == 0 && !simulated()) {
            w.answer = (readLineStatus() | StatusTimedOut) << 8;
            formatLineError(static_cast<LinkResult>(w.answer | ResultFailed));
            failed = true;
        }
        if (failed) {
            if (traceOn()) {
                ps.errorText =
                    formatText(CodeTrace, {w.answer & 0x7F, std::string(answerName(w.answer))});
                writeLogError(ps.errorText);
                writeText("\r" + ps.errorText + "\r\n");
            }
            if (w.answer == ByteNak && w.naks >= 0)
                ++w.naks;
            return DialAnswer::Failed;
        }
        int elapsed = secondsSince(start);
        if (t.pollTicks == 0) {
            t.pollTicks = ElapsedTicks;
            w.naks = NaksStopped;
            if (elapsed != shown) {
                shown = elapsed;
                ps.errorText = formatText(message(MsgDialling), {w.dialString, elapsed});
                showOnRow(ps.errorText, w.row + 1);
                d.dialWaiting = true;
            }
        }
        int key = pollKey(0);
        if ((key & 0xFF) == CharEsc)
            raiseAbort(RaisedByBreak);
        if (simulated()) {
            int c = std::toupper(key & 0xFF);
            if (c == 'E')
                return DialAnswer::Failed;
            if (c == 'C' || elapsed >= SimulatedConnectSeconds) {
                w.answer = ByteAck;
                return DialAnswer::Connected;
            }
            poller.pause();
        }
    }
}

// Tells the organiser to dial and waits for the call. -1 when the dial
// could not be started (errorText set), else whether the call connected.
int dial(const std::string& dialString, int& row, int& okRow) {
    ProcessState& ps = process();
    DialOutState& d = dialOutState();
    keyboard().helpTopic = HelpTopicDial;
    connect(serialPort().linkSpeedCode, ps.unattended ? ConnectQuiet : 0);
    timer().operationTicks = dialLimitTicks();
    bool recoverySent = false;
    row = whereY();
    DialWait w{dialString, row};
    DialAnswer outcome;
    for (;;) {
        if (sendLinkCommand(LinkCommand::DialOut) != 0) {
            writeLogError(message(MsgDialRefused));
            if (recoverySent || sendRecordFrame(recoveryFrameData(), RecoveryFrameNumberOther,
                                                StatusLastFrame) != 0) {
                ps.errorText = message(MsgCannotDial);
                writeLogError(ps.errorText);
                return -1;
            }
            recoverySent = true;
            continue;
        }
        if (sendLinkCommand(LinkCommand::DialString, dialString) != 0) {
            ps.errorText = message(MsgNumberRefused);
            writeLogError(ps.errorText);
            return -1;
        }
        outcome = waitForCall(w);
        if (outcome == DialAnswer::Failed && w.answer == ByteNak && w.naks > 0 &&
            w.naks < NaksRetried)
            continue;
        break;
    }
    clearRowsFrom(row + 1, row + 1);
    ps.errorText.clear();
    if (outcome == DialAnswer::Connected) {
        ps.errorText = formatText(message(MsgConnectedWith), {dialString});
        writeLog(ps.errorText);
        okRow = row + 1;
        showOnRow(ps.errorText, okRow);
        d.dialConnected = true;
        d.dialWaiting = false;
        d.dialNumber = dialString;
        return 1;
    }
    writeLogError(formatText(CodeLog, {w.answer, std::string(answerName(w.answer))}));
    ps.errorText.clear();
    return 0;
}

// What the connection is used for; true when the remote side took it.
bool actOnConnection(const std::string& messageText, int& row) {
    ProcessState& ps = process();
    TimerState& t = timer();
    if (!messageText.empty()) {
        sendLinkCommand(LinkCommand::RemoteMessage);
        std::uint16_t r = sendLinkCommand(LinkCommand::MessageText, lineSafe(messageText));
        if (r == 0)
            ps.errorText = formatText(message(MsgMessageSent), {messageText});
        return r == 0;
    }
    countMarks();
    if (recordStore().markedCount == 0 || transferState().rangeStart != 0 ||
        ps.fullMode != FullAuto) {
        bool ok = sendLinkCommand(LinkCommand::RemoteFullTransfer) == 0;
        if (ok)
            ps.errorText = message(MsgPassingOn);
        t.remoteState = ok ? RemoteAwaitingVerdict : RemoteIdle;
        return ok;
    }
    const int errorsBefore = linkLog().errorCount;
    int e = remoteUpdate(row);
    if (e == 1)
        ++row;
    if (e == 1 && linkLog().errorCount == errorsBefore) {
        // Nothing to wait for: the cards are there, the log-in is due now.
        t.remoteState = RemoteAccepted;
    } else {
        sendEscape();
        t.remoteState = RemoteIdle;
    }
    return e == 1;
}

// The summary of a remote update into errorText.
void updateSummary(int attempted, int sentOk, int deleted, int row) {
    ProcessState& ps = process();
    countMarks();
    const bool someDeletion = recordStore().markedHigh != 0;
    std::string sent =
        formatText(message(attempted == 1 ? MsgCardPassedOn : MsgCardsPassedOn), {sentOk});
    std::string gone =
        formatText(message(deleted == 1 ? MsgRemoteCardDeleted : MsgRemoteCardsDeleted), {deleted});
    if (someDeletion && attempted != 0) {
        writeLog(sent);
        showOnRow(sent, row + 3);
        ps.errorText = gone;
    } else {
        ps.errorText = attempted != 0 ? sent : gone;
    }
}

bool escPressed() {
    return pollKey(1) == 1;
}

// The deletions of a remote update; -1 with errorText set when it stops.
int deleteOnRemote(int row, int& deletesSent, int& deleted) {
    ProcessState& ps = process();
    const RecordStore& rs = recordStore();
    showOnRow(message(MsgDeletingOldRemote), row + 3);
    int hardFailures = 0;
    bool first = true;
    for (int p = 0; p < rs.count; ++p) {
        if (escPressed())
            return -1;
        int state = cardState(recordAt(p));
        if (state != StateSelected && state != StateDeletion)
            continue;
        int n = numberAt(p);
        setPendingLogLine(formatText(message(MsgRemoteDeleteLog), {n}));
        frameState().lastAnswer = 0;
        ps.errorText.clear();
        // A changed or new card's old copy may not be on the remote: the
        // refusal of its deletion is expected and no error, as for the local
        // organiser's old copies.
        const bool oldCopy = state == StateSelected;
        linkLog().logSuppressed = oldCopy;
        int r = deleteRemote(first ? n : -n);
        linkLog().logSuppressed = false;
        std::uint16_t last = frameState().lastAnswer;
        if (last != 0 && (last & 0xFF) != ByteNak)
            ++hardFailures;
        bool goOn = r >= 1;
        const bool noOldCopy = oldCopy && r == 0 && (last & 0xFF) == ByteNak;
        if (r < 1 && !noOldCopy) {
            // A refusal leaves errorText empty; the user still decides.
            if (ps.errorText.empty())
                ps.errorText = formatText(message(MsgRemoteDeleteLog), {n});
            writeLogError(ps.errorText);
            if (!ps.unattended) {
                goOn = askRetry(ps.errorText);
                clearRowsFrom(row + 3, ScreenRows);
            }
            if (!goOn) {
                ps.errorText = message(MsgRemoteUpdateFailed);
                return -1;
            }
        }
        // An opening that failed leaves nothing open for the next card.
        first = r < 0;
        ++deletesSent;
        if (state == StateDeletion)
            ++deleted;
    }
    sendEndOfBatch();
    if (hardFailures != 0) {
        ps.errorText = message(MsgRemoteUpdateFailed);
        return -1;
    }
    return 0;
}

// The sending of a remote update; -1 with errorText set when it stops.
int sendToRemote(int row, int& attempted, int& sentOk) {
    ProcessState& ps = process();
    const RecordStore& rs = recordStore();
    bool first = true;
    for (int p = 0; p < rs.count; ++p) {
        if (escPressed())
            return -1;
        if (cardState(recordAt(p)) != StateSelected)
            continue;
        int n = numberAt(p);
        ps.errorText = formatText(message(MsgRemoteSendLog), {n});
        setPendingLogLine(ps.errorText);
        ps.errorText = formatText(message(MsgPassingCard), {p + 1});
        showOnRow(ps.errorText, row + 3);
        int r = sendRemote(first ? n : -n);
        first = false;
        if (r < 0) {
            ps.errorText = message(MsgUnsentNotPassedOn);
            return -1;
        }
        if (r != 0)
            ++sentOk;
        ++attempted;
    }
    sendEndOfBatch();
    if (attempted != 0 && sentOk == 0) {
        ps.errorText = message(MsgUnsentNotPassedOn);
        return -1;
    }
    return 0;
}

// The number of a card the line editor's dialling prompt steps to: the
// editor clears its own copy of the rotation when it starts afresh.
void stepDialNumber(int position) {
    DialOutState& d = dialOutState();
    if (lineEditor().dialRotation == 0)
        d.dialRotation = 0;
    nextDialNumber(position);
    lineEditor().dialRotation = d.dialRotation;
}

// Hangs up a dial that went nowhere.
void abandonDial() {
    if (!dialOutState().dialConnected)
        return;
    TimerState& t = timer();
    t.answerWatch = 0;
    t.remoteState = RemoteIdle;
    sendEscape();
}

// Dials until the remote side takes the request or the user stops asking.
// The last dialOut result; 0 also when there was no room to ask again.
int dialWithRetries(const std::string& target, const std::string& messageText, int title,
                    int failure) {
    for (;;) {
        int a = dialOut(target, messageText, message(title), DialMode::Dial);
        if (a > 0)
            return a;
        abandonDial();
        if (whereY() > LastRetryRow) {
            sendEscape();
            return a;
        }
        process().errorText = message(failure);
        if (!askRetry(process().errorText))
            return a;
    }
}

// The dial string of a target: what was typed, or the chosen card's number.
std::string targetNumber(int choice, const std::string& typed) {
    return choice == 1 ? typed : process().errorText;
}

void rearmWatch() {
    TimerState& t = timer();
    if (t.answerWatch != 0)
        t.answerWatch = 1;
}

[[noreturn]] void endRemoteRun(int code) {
    exitProgram(std::min(code, HighestErrorExitCode));
}

// Whom an unattended run calls: the value itself when it is a dial string;
// otherwise it names a card file, which is loaded to be passed on, and
// every number in it whose label holds '&' is called in turn.
std::vector<std::string> runRecipients(const std::string& value) {
    if (value.empty())
        return {};
    if (isDialString(value) != 0)
        return {value};
    // Only a file that was loaded (or already is the current one) is passed on.
    int loaded = useCardFile(value);
    if (loaded != LoadDone && loaded != 0)
        return {};
    std::vector<std::string> numbers;
    DialOutState& d = dialOutState();
    RecordStore& rs = recordStore();
    for (int p = 0; p < rs.count; ++p) {
        splitCard(p);
        if (rs.cardNumber <= 0)
            continue;
        d.dialRotation = 0;
        for (;;) {
            std::string number = nextDialNumber(p);
            if (number.empty() || (d.dialRotation & DialRotationPlain))
                break;
            numbers.push_back(number);
            if ((d.dialRotation & 7) > 5)
                break;
        }
    }
    d.dialRotation = 0;
    return numbers;
}

} // namespace

DialOutState& dialOutState() {
    static DialOutState state;
    return state;
}

int isDialString(const std::string& text) {
    for (char c : text)
        if (!(c >= '0' && c <= '9') && std::strchr(DialCharacters, c) == nullptr)
            return 0;
    return static_cast<int>(text.size());
}

int enterDialTarget(int row, std::string& buffer) {
    DialOutState& d = dialOutState();
    ProcessState& ps = process();
    writeMarkupAt(PromptColumn, row, message(MsgTargetPrompt));
    buffer = d.lastTarget;
    EditContext context = cardEditContext();
    context.nextDialNumber = stepDialNumber;
    context.nextDialCard = nextDialCard;
    d.dialRotation = 0;
    int e = editLine(buffer, EditCardField, TargetLength,
                     EditListMode | EditPreview | EditDialPrompt | EditOfferStart, context);
    trimTrailingBlanks(buffer);
    if (e == EditCancelled || buffer.empty() || keyboard().keyShift == ShiftEscape)
        return 0;
    int result = 1;
    if (isDialString(buffer) == 0) {
        int position = e > 0 ? e - 1 : findCard(buffer.c_str());
        if (position < 0) {
            showOnRow(message(MsgNoSuchCard), row + 4);
            return waitForKey(WaitNoLimit) == CharEsc ? 0 : -1;
        }
        std::string number = nextDialNumber(position);
        splitCard(position);
        std::string name = trimmedField(Line1).substr(0, NameShownLength);
        gotoXY(PromptColumn, row + 1);
        clearToEndOfLine();
        writeText(name + "  " + number);
        ps.errorText = number;
        result = position + 1;
    }
    d.lastTarget = buffer;
    return result;
}

std::string nextDialNumber(int position) {
    DialOutState& d = dialOutState();
    ProcessState& ps = process();
    ps.errorText.clear();
    splitCard(position);
    if ((d.dialRotation & 7) > 5)
        d.dialRotation = 0;
    constexpr int PairNumber[] = {Number1, -1, Number2, -1, Number3};
    constexpr int PairLabel[] = {Label1, -1, Label2, -1, Label3};
    if (!(d.dialRotation & DialRotationPlain)) {
        for (int i = d.dialRotation & 7; i <= 4; i += 2) {
            d.dialRotation = static_cast<std::uint16_t>(d.dialRotation + 2);
            std::string label(fieldBuffer(PairLabel[i]),
                              static_cast<std::size_t>(fieldWidth(PairLabel[i])));
            d.dialMarkText = label.find(DialMark);
            const char* number = fieldBuffer(PairNumber[i]);
            std::string trimmed = trimmedField(PairNumber[i]);
            if (d.dialMarkText != std::string::npos && number[0] != ' ' && !trimmed.empty()) {
                ps.errorText = trimmed;
                return ps.errorText;
            }
        }
    }
    if ((d.dialRotation & 7) > 5)
        d.dialRotation = 0;
    const int start = d.dialRotation & 7;
    auto plain = [&](int i) {
        std::string trimmed = trimmedField(PairNumber[i]);
        if (trimmed.empty())
            return false;
        d.dialRotation = static_cast<std::uint16_t>((i + 2) | DialRotationPlain);
        ps.errorText = trimmed;
        return true;
    };
    for (int i = start; i <= 4; i += 2)
        if (plain(i))
            return ps.errorText;
    for (int j = 0; j < start; j += 2)
        if (plain(j))
            return ps.errorText;
    return ps.errorText;
}

int dialOut(const std::string& dialString, const std::string& messageText, const std::string& title,
            DialMode mode) {
    ProcessState& ps = process();
    TimerState& t = timer();
    DialOutState& d = dialOutState();
    loadPasswords();
    ps.errorText.clear();
    if (t.answerWatch != 0 && mode != DialMode::ActOnly) {
        const bool stillWaiting = t.answerWatch == 1;
        if (t.answerWatch != 0xFFFF)
            ++t.answerWatch;
        if (stillWaiting) {
            ps.errorText = message(MsgEarlierStillWaiting);
            if (!ps.unattended) {
                showOnRow(ps.errorText, whereY() + 1);
                return -2;
            }
            writeLog(ps.errorText);
        }
    }
    d.dialConnected = false;
    setCursorShape(0);
    if (!title.empty() && title[0] != ' ')
        showTitle(title, whereY() + 1);
    int row = whereY() + 2;
    int okRow = 0;
    resetModemLines();
    if (mode != DialMode::ActOnly) {
        // Only the characters a dial string may hold go to the organiser.
        if (isDialString(dialString) == 0) {
            ps.errorText = message(MsgNumberRefused);
            writeLogError(ps.errorText);
            return -1;
        }
        if (dial(dialString, row, okRow) < 0)
            return -1;
    }
    bool taken = false;
    if (okRow != 0 || mode == DialMode::ActOnly) {
        taken = actOnConnection(messageText, row);
        if (!ps.errorText.empty()) {
            writeLog(ps.errorText);
            showOnRow(ps.errorText, row + 3);
        }
        t.receiveTicks = SettleTicks;
        while (t.receiveTicks != 0 && !keyAvailable())
            idlePoint();
    }
    if (!taken)
        waitForKey(WaitNoLimit);
    return taken ? 1 : 0;
}

int remoteUpdate(int row) {
    ProcessState& ps = process();
    ps.errorText.clear();
    countMarks();
    const RecordStore& rs = recordStore();
    int deletesSent = 0, deleted = 0, attempted = 0, sentOk = 0;
    if (rs.markedClass1 + rs.markedHigh == 0) {
        updateSummary(0, 0, 0, row);
        return 1;
    }
    if (deleteOnRemote(row, deletesSent, deleted) < 0)
        return -1;
    if (sendToRemote(row, attempted, sentOk) < 0)
        return -1;
    updateSummary(attempted, sentOk, deleted, row);
    // A card the remote refused is not passed on, whatever was deleted.
    return deletesSent - deleted == sentOk ? 1 : 0;
}

int deleteRemote(int number) {
    traceStep(MsgRemoteDeletingCard, std::abs(number));
    if (number > 0) {
        if (openExchange(LinkCommand::RemoteDelete, message(MsgRemoteDeleteOpening)) != 0)
            return -1;
        const auto& extra = optionValue(Option::ExtraDrrPause);
        long pause = extra ? std::clamp(decimalValue(*extra), 0L, 0xFFFFL / DrrPauseTicksPerUnit) *
                                 DrrPauseTicksPerUnit
                           : (process().unattended ? UnattendedDrrPauseTicks : 0);
        if (pause != 0)
            pauseTicks(static_cast<std::uint16_t>(pause));
    }
    return sendRemoteRecord(LinkCommand::DeleteRemoteRecord, number) == 0 ? 1 : 0;
}

int sendRemote(int number) {
    traceStep(MsgRemoteSendingCard, std::abs(number));
    if (number > 0 && openExchange(LinkCommand::RemoteSend, message(MsgRemoteSendOpening)) != 0)
        return -1;
    return sendRemoteRecord(LinkCommand::SendRemoteRecord, number) == 0 ? 1 : 0;
}

int waitRemote(int cardCount) {
    if (cardCount == 0)
        return 0;
    TimerState& t = timer();
    ProcessState& ps = process();
    const int limit = std::max(cardCount, VerdictMinimumCards) * VerdictTenthsPerCard / 10;
    const std::uint32_t start = t.tickCount;
    const int row = whereY() + 1;
    t.pollTicks = 0;
    t.answerWatch = 1;
    int elapsed = 0;
    int shown = -1;
    PortPoller poller;
    for (;;) {
        int key = pollKey(0);
        if (simulated()) {
            int c = std::toupper(key & 0xFF);
            if (c == 'C' || elapsed >= SimulatedVerdictSeconds)
                t.answerWatch = 0;
            if (c == 'E')
                break;
        }
        if ((key & 0xFF) == CharEsc)
            break;
        if (t.pollTicks == 0) {
            t.pollTicks = ElapsedTicks;
            elapsed = secondsSince(start);
            if (elapsed != shown) {
                shown = elapsed;
                ps.errorText = formatText(message(MsgBatchWaiting), {elapsed});
                showOnRow(ps.errorText, row);
            }
        }
        const bool going = t.answerWatch != 0 || t.remoteState == RemoteAccepted ||
                           t.remoteState == RemoteRefused || t.escapeCountdown != 0;
        if (elapsed >= limit || !going)
            break;
        poller.pause();
    }
    if (t.answerWatch != 0) {
        writeLogError(message(MsgNoVerdict));
        sendEscape();
    }
    return t.answerWatch;
}

int remoteLoginPoll() {
    TimerState& t = timer();
    // The log-in's own commands poll the keyboard too.
    static bool running = false;
    if (running)
        return 1;
    running = true;
    if (t.remoteState == RemoteAccepted) {
        const std::string& own = passwords().cardPassword;
        const std::string password = own.empty() ? std::string(PlaceholderPassword) : own;
        bool all = true;
        all = sendLinkCommand(LinkCommand::RemoteVersion) == 0 && all;
        all = sendLinkCommand(LinkCommand::VersionFollowUp) == 0 && all;
        all = sendLinkCommand(LinkCommand::RemoteLogin) == 0 && all;
        all = sendLinkCommand(LinkCommand::PasswordText, password) == 0 && all;
        if (all)
            writeLog(message(MsgLoginAccepted));
        t.escapeCountdown = LoginEscapeTicks;
        t.remoteState = all ? RemoteIdle : RemoteRefused;
    }
    if (t.remoteState == RemoteRefused) {
        writeLogError(message(MsgRemoteFailed));
        sendEscape();
        t.remoteState = RemoteIdle;
        DialOutState& d = dialOutState();
        d.dialWaiting = false;
        d.dialConnected = false;
        platform().beep();
    }
    running = false;
    return 1;
}

void endAbandonedDial() {
    DialOutState& d = dialOutState();
    if (!d.dialConnected && !d.dialWaiting)
        return;
    sendEscape();
    d.dialConnected = false;
    d.dialWaiting = false;
}

int sendRemoteMessage() {
    KeyboardState& kb = keyboard();
    std::string text;
    std::string target;
    int choice = 0;
    for (;;) {
        openScreen(HelpTopicMessage);
        showScreenTitle(message(MsgMessageTitle), 2);
        writeMarkupAt(PromptColumn, MessageRow, message(MsgMessagePrompt));
        int e = editLine(text, EditText, MessageLength, EditOfferStart);
        if (e == EditCancelled || kb.keyShift == ShiftEscape)
            return 0;
        kb.helpTopic = HelpTopicTarget;
        choice = enterDialTarget(TargetRow, target);
        if (choice == 0)
            return 0;
        if (choice > 0)
            break;
    }
    trimTrailingBlanks(text);
    if (text.empty())
        return 0;
    transferState().rangeStart = 0;
    int a = dialWithRetries(targetNumber(choice, target), text, MsgMessageTitle, MsgMessageFailed);
    rearmWatch();
    if (a > 0)
        sendEscape();
    return a;
}

int remoteTransfer() {
    std::string target;
    int choice = 0;
    for (;;) {
        openScreen(HelpTopicPassOn);
        showScreenTitle(message(MsgPassOnTitle), TransferTitleRow);
        choice = enterDialTarget(TargetRow, target);
        if (choice == 0)
            return 0;
        if (choice > 0)
            break;
    }
    const std::string number = targetNumber(choice, target);
    TransferState& ts = transferState();
    ts.linkFlags &= ~(LinkDeclinedUnsent | LinkDeclinedFull);
    int p = prepareOrganiser();
    if (p == 0)
        return 0;
    if (p == 2) {
        sendCardsUnattended();
    } else {
        int o = offerUnsentCards(MsgUnsentNotPassedOn);
        if (o == 0) {
            waitForKey(WaitNoLimit);
            return 0;
        }
        if (o < 0)
            return -1;
    }
    const int errorsBefore = linkLog().errorCount;
    TimerState& t = timer();
    int b = dialWithRetries(number, std::string(), MsgPassOnTitle, MsgPassOnFailed);
    if (b > 0 || t.answerWatch != 0)
        t.answerWatch = 1;
    if (t.remoteState == RemoteAwaitingVerdict) {
        waitRemote(recordStore().count);
        if (t.remoteState == RemoteUnexpected || t.remoteState == RemoteRefused) {
            showOnRow(message(MsgUnsentNotPassedOn), VerdictRow);
            waitForKey(WaitNoLimit);
        }
    } else if (b > 0) {
        waitForKey(PassOnPauseTicks);
    }
    if (linkLog().errorCount != errorsBefore)
        showText(TopicLinkLogEnd);
    return b;
}

void unattendedRemoteRun() {
    const auto& value = optionValue(Option::RemoteRun);
    const std::string target = value ? *value : std::string();
    const std::vector<std::string> recipients = runRecipients(target);
    if (recordStore().count == 0 || recipients.empty())
        endRemoteRun(ExitError);
    ProcessState& ps = process();
    LinkLogState& log = linkLog();
    log.errorCount = 0;
    openScreen(HelpTopicUnattended);
    sendCardsUnattended();
    if (log.errorCount != 0) {
        writeLogError(message(MsgRemoteFailed));
        sendEscape();
        endRemoteRun(ExitLinkFailure);
    }
    ps.unattended = true;
    clearMarks(ClearKeepingDeletionAndP);
    bool linkFailed = false;
    for (const std::string& number : recipients) {
        if (dialOut(number, std::string(), message(MsgPassOnTitle), DialMode::Dial) <= 0) {
            ps.errorText =
                formatText(message(MsgBatchPassOnFailed), {message(MsgPassOnTitle), number});
            writeLogError(ps.errorText);
            writeLogError(message(MsgRemoteFailed));
            timer().remoteState = RemoteIdle;
            DialOutState& d = dialOutState();
            d.dialWaiting = false;
            d.dialConnected = false;
            sendEscape();
            linkFailed = true;
            continue;
        }
        waitRemote(recordStore().count);
        sendEscape();
    }
    endRemoteRun(linkFailed ? ExitLinkFailure : log.errorCount);
}

} // namespace vok
