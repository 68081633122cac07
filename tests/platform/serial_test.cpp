// The termios serial device on a pty pair: the test holds the master side,
// the device the slave.
#include "platform/linux_serial.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace vok {
namespace {

// Gives each test a fresh pty pair with the device under test on the slave path. sendFromPeer and
// peerReceive play the far end of the line on the master, while receive goes through the device's
// own status and data calls, so a test can check each direction separately.
class SerialPtyTest : public testing::Test {
  protected:
    void SetUp() override {
        // O_NOCTTY keeps the pty from becoming the test process's controlling terminal. The slave
        // cannot be opened until grantpt and unlockpt have run, so this order is fixed.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slavePath = ptsname(master);
        device = LinuxSerialDevice::open(slavePath);
        ASSERT_NE(device, nullptr);
    }
    // The device goes first, while its peer still exists. master is -1 when the open failed or
    // when a test has already closed it.
    void TearDown() override {
        device.reset();
        if (master >= 0)
            ::close(master);
    }

    // Sends by length, so zero bytes inside the string go out too. A short write counts as a
    // failure.
    void sendFromPeer(const std::string& bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Polls the line status the way the UART driver does, with a bound.
    std::string receive(std::size_t count) {
        // An idle turn sleeps 1 ms, so missing bytes cost about two seconds and then show up as a
        // short string. Turns that read a byte count as well, which limits count to 2000.
        std::string out;
        for (int turn = 0; turn < 2000 && out.size() < count; ++turn) {
            if (device->lineStatus() & LsrDataReady)
                out += static_cast<char>(device->readByte());
            else
                ::poll(nullptr, 0, 1);
        }
        return out;
    }

    // May return more than count, because one read takes up to 256 bytes. It gives up after two
    // seconds without data and returns what it has.
    std::string peerReceive(std::size_t count) {
        std::string out;
        while (out.size() < count) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            char buffer[256];
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

    int master = -1;
    std::string slavePath;
    std::unique_ptr<LinuxSerialDevice> device;
};

TEST_F(SerialPtyTest, ConfiguresTheLinkRatesAndRefusesOthers) {
    for (int rate : {9600, 19200, 38400, 57600, 115200}) {
        EXPECT_TRUE(device->configure(rate, LineFormat::SevenEven)) << rate;
        // Both sides of a pty share the rate, so a peer can see it.
        termios t{};
        ASSERT_EQ(tcgetattr(master, &t), 0);
        // The last arm takes every remaining rate, so a rate added to the loop needs its own arm
        // here or it is compared with B115200.
        speed_t expected = rate == 9600    ? B9600
                           : rate == 19200 ? B19200
                           : rate == 38400 ? B38400
                           : rate == 57600 ? B57600
                                           : B115200;
        EXPECT_EQ(cfgetospeed(&t), expected) << rate;
    }
    EXPECT_TRUE(device->configure(9600, LineFormat::EightNone));
    EXPECT_FALSE(device->configure(12345, LineFormat::SevenEven));
    EXPECT_FALSE(device->configure(0, LineFormat::EightNone));
}

TEST_F(SerialPtyTest, BytesBothWays) {
    ASSERT_TRUE(device->configure(9600, LineFormat::EightNone));
    EXPECT_EQ(device->lineStatus() & LsrDataReady, 0);
    EXPECT_EQ(device->lineStatus() & (LsrHoldingEmpty | LsrTransmitterEmpty),
              LsrHoldingEmpty | LsrTransmitterEmpty);
    // The length 7 keeps the embedded zero, at which a plain literal would end. The literal is
    // split after \x06 because A, B and C are hex digits and would be read as part of the escape.
    sendFromPeer(std::string("\x05\x06"
                             "ABC\x00\x7f",
                             7));
    EXPECT_EQ(receive(7), std::string("\x05\x06"
                                      "ABC\x00\x7f",
                                      7));
    EXPECT_EQ(device->lineStatus() & LsrDataReady, 0);
    for (char c : std::string("\x15hello\x04"))
        device->writeByte(static_cast<std::uint8_t>(c));
    EXPECT_EQ(peerReceive(7), "\x15hello\x04");
}

TEST_F(SerialPtyTest, MarkedFFBytesArriveSingle) {
    ASSERT_TRUE(device->configure(9600, LineFormat::EightNone));
    // termios input marking delivers a genuine 0xff as two bytes. The adjacent pair in the middle
    // would arrive as four and must come back as two, so the folding has to go pair by pair.
    sendFromPeer("\xff\x01\xff\xff\x02");
    EXPECT_EQ(receive(5), "\xff\x01\xff\xff\x02");
    // Nothing more: the doubling was undone, not passed on.
    EXPECT_EQ(device->lineStatus() & LsrDataReady, 0);
}

TEST_F(SerialPtyTest, ModemControlOnAPtyIsHarmless) {
    device->setModemControl(0);
    device->setModemControl(1);
    device->setModemControl(3);
    sendFromPeer("x");
    EXPECT_EQ(receive(1), "x");
}

TEST_F(SerialPtyTest, PeerThatGoesAwayLeavesAQuietLine) {
    ASSERT_TRUE(device->configure(9600, LineFormat::SevenEven));
    ::close(master);
    // Keeps TearDown from closing the same descriptor number a second time.
    master = -1;
    // The loop gives the device both status reads and writes in which to notice the hang-up;
    // gone() is checked only afterwards. The transmitter must go on reporting empty, or a caller
    // waiting to send would wait forever.
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(device->lineStatus() & LsrDataReady, 0);
        device->writeByte(0x05);
    }
    EXPECT_TRUE(device->gone());
    EXPECT_EQ(device->readByte(), 0);
    EXPECT_EQ(device->lineStatus() & (LsrHoldingEmpty | LsrTransmitterEmpty),
              LsrHoldingEmpty | LsrTransmitterEmpty);
    EXPECT_FALSE(device->configure(9600, LineFormat::SevenEven));
    device->setModemControl(3);
}

TEST_F(SerialPtyTest, OpenDevicesAreInTheWaitSet) {
    SerialWaitSet set = serialWaitSet();
    EXPECT_EQ(set.readFds.size(), 1u);
    EXPECT_FALSE(set.dataBuffered);
    sendFromPeer("ab");
    // Two bytes were sent and one taken, so the other sits in the device, where waiting on the
    // descriptor would not reveal it. dataBuffered tells the caller not to sleep.
    EXPECT_EQ(receive(1), "a");
    EXPECT_TRUE(serialWaitSet().dataBuffered);
    // Destroying the device must also take its descriptor out of the set, or a later wait would
    // use a closed one.
    device.reset();
    EXPECT_TRUE(serialWaitSet().readFds.empty());
}

TEST(SerialDevice, MissingDeviceDoesNotOpen) {
    EXPECT_EQ(LinuxSerialDevice::open("/dev/vokpc-no-such-port"), nullptr);
    EXPECT_FALSE(serialDeviceOpens("/dev/vokpc-no-such-port"));
}

} // namespace
} // namespace vok
