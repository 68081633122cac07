// The protocol engine driven byte by byte as the PC drives it: the fixture
// shared by the engine's tests.
#pragma once

#include "tools/vokorg/organiser.h"
#include "tools/vokorg/protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace vok::org::test {

// Control bytes are kept as one-character strings so that they can be joined and compared directly
// with what the engine puts out.
inline const std::string Ack(1, '\x06');
inline const std::string Nak(1, '\x15');
inline const std::string Remark(1, '`');
inline const std::string Enq(1, '\x05');
inline const std::string Eot(1, '\x04');
inline const std::string Esc(1, '\x1B');
inline const std::string Etb(1, '\x17');

// Taking the larger of both widths means that text is never cut: a longer one comes back
// unchanged.
inline std::string padded(std::string text, std::size_t width) {
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

// The letter P and a password field of eight: "KNOT" becomes "PKNOT" and four blanks.
inline std::string cardLogin(const std::string& password) {
    return padded("P" + password, 9);
}

// A card text of the organiser's shape: the given lines, then empty ones up to eleven.
inline std::string card(const std::string& lines) {
    // Text without a line feed is already one line, hence the 1. "A\nB" counts 2, so nine line
    // feeds follow. The clamp at 0 leaves a card that is already too long as it is.
    auto count = 1 + std::count(lines.begin(), lines.end(), '\n');
    return lines +
           std::string(static_cast<std::size_t>(std::max<long>(0, CardLines - count)), '\n');
}

inline const std::string RecoveryData = "99999" + std::string(RecoveryNewlines, '\n');

// Time is simulated: `now` moves only in after(), so timeouts are tested without waiting. Each
// test gets a fresh organiser and a clock at 0.
class VokorgOrganiser : public ::testing::Test {
  protected:
    // The swap empties the engine's output, so each call returns only what came since the last
    // one.
    std::string take() {
        std::string out;
        out.swap(org.output);
        return out;
    }
    // Timers run at the same instant as the bytes, so an answer due at once is in the result; a
    // later one needs after().
    std::string send(std::string_view bytes, int bitRate = 115200) {
        receiveBytes(org, bytes, bitRate, now);
        runTimers(org, now);
        return take();
    }
    std::string cmd(const std::string& text) { return send(text + "\r"); }
    // A frame carrying a card: the text is padded to eleven lines.
    std::string frame(int number, const std::string& text, std::uint8_t status = StatusMore) {
        return send(buildFrame(number, card(text), status));
    }
    std::string rawFrame(int number, const std::string& data, std::uint8_t status = StatusMore) {
        return send(buildFrame(number, data, status));
    }
    std::string del(int number) { return cmd(buildCheckCommand('D', number)); }
    // The clock jumps in one step and the timers run once, at the new time.
    std::string after(int ms) {
        now += ms;
        runTimers(org, now);
        return take();
    }
    // Session command, version and password, in that order. A failed ASSERT leaves only this
    // function, not the test that called it.
    void open(const std::string& command, const std::string& password = PlaceholderPassword) {
        ASSERT_EQ(cmd(command), Ack);
        ASSERT_EQ(cmd("V0000"), Ack);
        ASSERT_EQ(cmd(cardLogin(password)), Ack);
    }
    bool logHas(std::string_view text) const {
        for (const std::string& line : org.log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string lastLog() const { return org.log.empty() ? "" : org.log.back(); }

    Organiser org;
    std::int64_t now = 0;
};

} // namespace vok::org::test
