// The opening handshake and the small shared exchanges.
#include "link/exchange.h"

#include "core/message_catalog.h"
#include "core/process.h"
#include "link/link_log.h"
#include "link/passwords.h"
#include "link/serial_port.h"
#include "ui/screen.h"
#include "ui/text_format.h"

#include <cctype>
#include <cstdlib>

namespace vok {

namespace {

constexpr std::size_t FreeMemoryReplyLength = 11;
constexpr std::size_t FreeMemoryDigitsFrom = 4;
constexpr int VersionAttempts = 3;

// The password the opening offers next after tried was refused: the
// accepted one, then the card password, then the placeholder.
std::string nextLogin(const std::string& tried) {
    const PasswordState& pw = passwords();
    if (!pw.acceptedPassword.empty() && pw.acceptedPassword != tried)
        return pw.acceptedPassword;
    if (!pw.cardPassword.empty() && pw.cardPassword != tried)
        return pw.cardPassword;
    return PlaceholderPassword;
}

} // namespace

ExchangeState& exchangeState() {
    static ExchangeState instance;
    return instance;
}

std::string padText(const std::string& text, std::size_t width) {
    std::string out = text;
    if (out.size() < width)
        out.append(width - out.size(), ' ');
    return out;
}

int openExchange(LinkCommand command, const std::string& what) {
    ProcessState& ps = process();
    exchangeState().versionFailed = false;
    loadPasswords();
    PasswordState& pw = passwords();
    std::string login = !pw.acceptedPassword.empty() ? pw.acceptedPassword
                        : !pw.cardPassword.empty()   ? pw.cardPassword
                                                     : std::string(PlaceholderPassword);
    bool fresh = true;
    int versionFailures = 0;
    const bool noHandshake =
        command == LinkCommand::RemoteDelete || command == LinkCommand::RemoteSend;
    for (;;) {
        std::uint16_t r = sendLinkCommand(command);
        if (r != 0) {
            // The organiser may still wait in a batch an earlier operation
            // left open; the recovery frame ends it, once.
            if (fresh)
                r = sendRecordFrame(recoveryFrameData(), RecoveryFrameNumberOpening,
                                    StatusLastFrame);
            if (r != 0 || !fresh) {
                ps.errorText = linkFailureText(formatText(message(MsgNoAnswer), {what}));
                return -1;
            }
            fresh = false;
            continue;
        }
        fresh = false;
        if (noHandshake)
            return 0;
        if (sendLinkCommand(LinkCommand::VersionText) != 0) {
            if (++versionFailures >= VersionAttempts) {
                ps.errorText =
                    formatText(kVersionFailure, {commandRow(LinkCommand::VersionText).text});
                exchangeState().versionFailed = true;
                return -1;
            }
            continue;
        }
        versionFailures = 0;
        const std::string tried = login;
        if (sendLinkCommand(LinkCommand::CardLogin, tried) != 0) {
            if (tried == PlaceholderPassword) {
                ps.errorText = message(MsgPlaceholderRefused);
                return -1;
            }
            login = nextLogin(tried);
            pw.acceptedPassword.clear();
            continue;
        }
        pw.acceptedPassword = tried;
        return 0;
    }
}

long queryFreeMemory(int row) {
    ProcessState& ps = process();
    ps.errorText.clear();
    if (sendLinkCommand(LinkCommand::FreeMemory) != 0)
        return -1;
    std::string reply;
    if (receiveLine(reply) < 0)
        return -1;
    if (reply.size() != FreeMemoryReplyLength || reply.back() != static_cast<char>(ByteCr))
        return -1;
    long value = 0;
    for (std::size_t i = FreeMemoryDigitsFrom; i + 1 < FreeMemoryReplyLength; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(reply[i])))
            return -1;
        value = value * 10 + (reply[i] - '0');
    }
    ps.deviceTag = std::to_string(value);
    if (row != 0) {
        ps.errorText = formatText(message(MsgFreeMemory), {value});
        showTitle(ps.errorText, row);
        writeLog(ps.errorText);
        if (value == 0)
            showTitle(message(MsgMemoryFull), row + 1);
    }
    return value;
}

int deleteOnOrganiser(int number) {
    if (traceOn()) {
        writeText(formatText(message(MsgDeletingOnOrganiser),
                             {std::abs(number) & (RecordNumberMark - 1)}) +
                  "\r\n");
        checkTransferKey();
    }
    if (number > 0 && openExchange(LinkCommand::DeleteCards, message(MsgDeletingCards)) != 0)
        return DeleteNoOpening;
    return sendRecordCommand(LinkCommand::DeleteRecord, number) == 0 ? DeleteDone : DeleteRefused;
}

void sendEndOfBatch() {
    sendByte(ByteEndOfBatch);
    receiveByte(EndOfBatchAnswerTicks);
}

void endLinkOperation() {
    closeLink();
}

} // namespace vok
