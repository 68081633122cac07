// Commands, record frames and reply lines.
#include "link/frames.h"

#include "core/message_catalog.h"
#include "core/options.h"
#include "core/timer.h"
#include "link/connection.h"
#include "link/link_log.h"
#include "ui/screen.h"
#include "ui/text_format.h"

namespace vok {

namespace {

constexpr int CommandAttempts = 3;
constexpr int FrameAttempts = 3;
constexpr int FirstBlankedLine = 2;
constexpr int LastBlankedLine = 5;
constexpr std::uint16_t RetryTraceTicks = 2;
constexpr std::uint16_t SimulatedFrameTicks = 2;
constexpr std::uint8_t CornerGlyph = 0xD9; // code page 437 box corner
constexpr char kHiddenText[] = "*****";
constexpr char kResendPrefix[] = "Resending:";
constexpr char kFrameTraceFormat[] = "Status Byte=$%02X, Checksum=$%s, Size=%d\r\n";

int signedByte(char c) {
    return static_cast<signed char>(c);
}

std::uint8_t low(LinkResult r) {
    return static_cast<std::uint8_t>(r & 0xFF);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Lines 2 to 5 of the data emptied, their newlines kept.
std::string blankLines(const std::string& data) {
    std::string out;
    int line = 1;
    for (char c : data) {
        if (c == '\n') {
            ++line;
            out += c;
        } else if (line < FirstBlankedLine || line > LastBlankedLine) {
            out += c;
        }
    }
    return out;
}

// Sends bytes until one fails with a line-error text (left in statusText).
bool sendBytes(const std::string& bytes) {
    for (char c : bytes)
        if (formatLineError(sendByte(static_cast<std::uint8_t>(c))))
            return false;
    return true;
}

} // namespace

FrameState& frameState() {
    static FrameState instance;
    return instance;
}

std::string shownText(const std::string& text) {
    std::string shown = text;
    for (char& c : shown)
        if (c == '\n')
            c = '\\';
    return shown;
}

std::uint16_t sendCommand(const std::string& command, int speedCode, const std::string& description,
                          int flags, std::uint16_t timeoutTicks) {
    SerialPort& sp = serialPort();
    if (sp.simulatedLink)
        return 0;
    std::string shown = shownText(command);
    std::string name = description;
    if (auto bar = name.find('|'); bar != std::string::npos) {
        name.erase(bar);
        shown = kHiddenText;
    }
    if (flags & SendSecret)
        shown = kHiddenText;
    pauseTicks(static_cast<std::uint16_t>(sp.sendDelayTicks));
    int naks = 0;
    if (traceOn() && whereX() > 3)
        writeText("\r\n");

    int attempts = (flags & SendTwoAttempts) ? 2 : CommandAttempts;
    std::uint8_t answer = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0 && (flags & SendReconnect))
            connect(speedCode, ConnectQuiet);
        std::string line =
            formatText(message(attempt == 0 ? MsgCommandAttempt : MsgCommandRetry), {name, shown});
        if (attempt == 0 && linkLog().pendingLine.empty())
            setPendingLogLine(line);
        else if (attempt > 0 && traceOn())
            writeLog(line);
        if (traceOn()) {
            writeText(line + "\r\n");
            if (attempt > 0)
                pauseTicks(RetryTraceTicks);
        }

        sendBytes(command);
        sendByte(ByteCr);
        if (flags & SendNoAnswer) {
            clearPendingLogLine();
            return 0;
        }
        LinkResult r = receiveByte(timeoutTicks);
        answer = low(r);
        if ((flags & SendReturnOnAck) && answer == ByteAck) {
            setModemControl(McrDtrRts);
            return 0;
        }
        if (answer != ByteAck) {
            frameState().lastAnswer = static_cast<std::uint16_t>(answer | 0x8000);
            if (answer == ByteNak)
                ++naks;
            formatLineError(r);
            std::string answerLine =
                (r & ResultFailed)
                    ? sp.statusText
                    : formatText(message(MsgCommandAnswer),
                                 {static_cast<int>(answer), answerName(answer), sp.statusText});
            if (answer != ByteNak)
                writeLogError(answerLine);
            if (traceOn()) {
                writeText(answerLine + "\r\n");
                checkTransferKey();
            }
            if (answer == ByteRemark)
                answer = ByteAck;
        }
        if (answer == ByteAck || answer != ByteNak || (flags & SendNoRetry))
            break;
    }
    if (naks > 0 && answer != ByteAck)
        writeLogError(message(MsgCommandRejected));
    clearPendingLogLine();
    return answer == ByteAck ? 0 : static_cast<std::uint16_t>(answer | 0x8000);
}

std::string withCheckDigits(char letter, const std::string& payload) {
    std::string text = std::string(1, letter) + payload + '\n';
    int sum = 13;
    for (char c : text)
        sum += signedByte(c);
    return text + formatText("%02X", {sum & 0xFF});
}

std::uint16_t sendWithCheck(char letter, const std::string& payload, const std::string& description,
                            int flags, std::uint16_t timeoutTicks) {
    return sendCommand(withCheckDigits(letter, payload), serialPort().linkSpeedCode, description,
                       flags, timeoutTicks);
}

std::string frameText(const std::string& data, int number) {
    std::string text = formatText("%05d", {number}) + '\n' + data + '\n';
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '&')
            out += c;
    return out;
}

std::uint16_t frameChecksum(const std::string& text, std::uint8_t status) {
    unsigned sum = status + 13u;
    for (char c : text)
        sum += static_cast<unsigned>(signedByte(c));
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::uint16_t sendRecordFrame(const std::string& data, int number, int statusAndFlags) {
    SerialPort& sp = serialPort();
    if (sp.simulatedLink) {
        waitOnCounter(&TimerState::operationTicks, SimulatedFrameTicks);
        return 0;
    }
    bool quiet = (statusAndFlags & FrameQuiet) != 0;
    auto status = static_cast<std::uint8_t>(statusAndFlags & 0xFF);
    pauseTicks(static_cast<std::uint16_t>(sp.sendDelayTicks));

    bool blank = frameState().blankLines2To5 || optionGiven(Option::BlankLines);
    std::string cardText = blank ? blankLines(data) : data;
    // The trace shows the card as typed, '&' included.
    std::string display = shownText(formatText("%05d", {number}) + '\n' + cardText + '\n');
    std::string frame = frameText(cardText, number);
    std::uint16_t sum = frameChecksum(frame, status);
    std::string check = formatText("%04X", {static_cast<int>(sum)});
    std::string wire = frame + check;

    std::uint8_t answer = 0;
    for (int attempt = 0; attempt < FrameAttempts; ++attempt) {
        bool tracing = traceOn() && !quiet;
        if (tracing)
            writeText(std::string("\r") + (attempt > 0 ? kResendPrefix : "") + "\n" + display +
                      "<" + static_cast<char>(CornerGlyph) + "\r\n");
        if (!sendBytes(wire) && tracing)
            writeText(formatText(message(MsgFrameLineError), {sp.statusText}));
        sendByte(status);
        sendByte(ByteCr);
        LinkResult r = receiveByte(FrameAnswerTicks);
        answer = low(r);
        if (quiet)
            return 0;
        if (traceOn()) {
            writeText(formatText(kFrameTraceFormat, {static_cast<int>(status), check,
                                                     static_cast<int>(frame.size())}));
            if (answer != ByteAck) {
                formatLineError(r);
                writeText(
                    formatText(message(MsgFrameNotAcknowledged),
                               {static_cast<int>(answer), answerName(answer), sp.statusText}));
                checkTransferKey();
            }
        }
        if (answer == ByteAck)
            break;
    }
    return answer == ByteAck ? 0 : static_cast<std::uint16_t>(answer | 0x8000);
}

int receiveLine(std::string& buffer) {
    SerialPort& sp = serialPort();
    setModemControl(McrDtrRts);
    int count = 0;
    bool timedOut = false;
    buffer.clear();
    TimerState& t = timer();
    std::uint8_t c = 0;
    do {
        setModemControl(McrDtr);
        std::uint16_t ticks = count == 0 ? LineFirstCharTicks : LineNextCharTicks;
        if (sp.linkSpeedCode == SpeedCode9600)
            ticks = static_cast<std::uint16_t>(ticks + SlowLineExtraTicks);
        t.receiveTicks = ticks;
        PortPoller poller;
        bool ready = readLineStatus() & LsrDataReady;
        while (!ready && t.receiveTicks != 0 && !portLost()) {
            poller.pause();
            ready = readLineStatus() & LsrDataReady;
        }
        if (ready) {
            c = sp.device->readByte();
            ++count;
        } else {
            c = ByteCr;
            timedOut = true;
        }
        buffer += static_cast<char>(c);
    } while (c != ByteCr && count < ReplyLineCapacity);
    return timedOut ? static_cast<std::int16_t>(count | 0x8000) : count;
}

FrameCheck checkReceivedFrame(std::string& buffer) {
    FrameCheck fc;
    auto p = buffer.rfind('\n');
    std::uint32_t sum = 0;
    std::uint32_t expected = 0xFFFF;
    if (p != std::string::npos) {
        fc.hasEnd = true;
        sum = ByteLf;
        std::size_t i = p + 1;
        std::uint32_t value = 0;
        for (; i < buffer.size(); ++i) {
            int d = hexDigit(buffer[i]);
            if (d < 0)
                break;
            value = value * 16 + static_cast<std::uint32_t>(d);
        }
        expected = value;
        auto at = [&](std::size_t k) {
            return k < buffer.size() ? static_cast<std::uint8_t>(buffer[k]) : std::uint8_t{0};
        };
        fc.status = at(i);
        sum += fc.status + at(i + 1);
        buffer.erase(p);
    }
    for (char c : buffer)
        sum += static_cast<std::uint32_t>(signedByte(c));
    fc.sum = static_cast<std::uint16_t>(sum & 0xFFFF);
    fc.expected = static_cast<std::uint16_t>(expected & 0xFFFF);
    fc.ok = fc.hasEnd && fc.sum == fc.expected;
    fc.size = static_cast<int>(buffer.size()) + 1;
    return fc;
}

} // namespace vok
