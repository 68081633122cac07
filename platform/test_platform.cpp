// The in-memory platform of the tests.
#include "platform/test_platform.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vok {

namespace {

// US keyboard scan codes of the printable characters, unshifted and shifted.
// clang-format off
struct ScanRow { char plain, shifted; std::uint8_t scan; };
// Stands in for the real machine in tests, with scripted input, a cell array as screen, captured
// output and a temporary directory as drive C. A test queues keys and mouse events, runs the
// program code, then inspects the screen text, printer output or started programs. Time moves when
// the code under test idles, one tick per call, and the clock and tick counts derive from that
// counter. Polls that find no key are counted too, so that a program waiting for input that will
// not come ends with an exception instead of hanging.
constexpr ScanRow kScanTable[] = {
    {'1','!',0x02},{'2','@',0x03},{'3','#',0x04},{'4','$',0x05},{'5','%',0x06},
    {'6','^',0x07},{'7','&',0x08},{'8','*',0x09},{'9','(',0x0A},{'0',')',0x0B},
    {'-','_',0x0C},{'=','+',0x0D},{'q','Q',0x10},{'w','W',0x11},{'e','E',0x12},
    {'r','R',0x13},{'t','T',0x14},{'y','Y',0x15},{'u','U',0x16},{'i','I',0x17},
    {'o','O',0x18},{'p','P',0x19},{'[','{',0x1A},{']','}',0x1B},{'a','A',0x1E},
    {'s','S',0x1F},{'d','D',0x20},{'f','F',0x21},{'g','G',0x22},{'h','H',0x23},
    {'j','J',0x24},{'k','K',0x25},{'l','L',0x26},{';',':',0x27},{'\'','"',0x28},
    {'`','~',0x29},{'\\','|',0x2B},{'z','Z',0x2C},{'x','X',0x2D},{'c','C',0x2E},
    {'v','V',0x2F},{'b','B',0x30},{'n','N',0x31},{'m','M',0x32},{',','<',0x33},
    {'.','>',0x34},{'/','?',0x35},{' ',' ',0x39},
};
// clang-format on

constexpr unsigned kMaxIdleWithoutKeys = 200000;

} // namespace

// Scan code in the high byte, character in the low: a gives 0x1E61 and A gives 0x1E41. The control
// characters are handled first because the table lacks them.
std::uint16_t biosWordForChar(char c) {
    if (c == '\r' || c == '\n')
        return 0x1C0D;
    if (c == 27)
        return 0x011B;
    if (c == '\t')
        return 0x0F09;
    if (c == 8)
        return 0x0E08;
    for (const auto& row : kScanTable)
        if (row.plain == c || row.shifted == c)
            return static_cast<std::uint16_t>(row.scan << 8 | static_cast<std::uint8_t>(c));
    // Characters outside the table get scan code 0. The unsigned cast keeps a negative char from
    // filling the high byte with ones.
    return static_cast<std::uint8_t>(c);
}

TestPlatform::TestPlatform() {
    // mkdtemp writes the chosen name into this array, so it must be writable.
    char pattern[] = "/tmp/vokpc-test-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr)
        std::abort();
    // The members below build on root_, so it is set before the drive is mapped.
    root_ = dir;
    std::filesystem::create_directories(root_ + "/PROG");
    files.mapDrive('C', root_);
    files.setCurrentDirectory("C:\\");
    for (Cell& c : screen_)
        c = makeCell(' ', 0x07);
}

TestPlatform::~TestPlatform() {
    std::error_code ec;
    // The error_code form reports failure without a filesystem exception, which must not leave a
    // destructor.
    std::filesystem::remove_all(root_, ec);
}

std::string TestPlatform::hostProgramDir() const {
    return root_ + "/PROG";
}

// Makes missing parent directories first and replaces the content of an existing file.
void TestPlatform::writeHostFile(const std::string& dosPath, const std::string& bytes) {
    std::string host = files.hostPath(dosPath);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string TestPlatform::readHostFile(const std::string& dosPath) {
    std::ifstream in(files.hostPath(dosPath), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void TestPlatform::pushKey(std::uint16_t word, std::uint8_t shiftFlags) {
    keys_.push_back({word, shiftFlags});
}

// Capital letters carry the left shift flag; other shifted characters, such as !, are queued with
// flags 0.
void TestPlatform::pushText(const std::string& text) {
    for (char c : text) {
        std::uint8_t flags = 0;
        if (c >= 'A' && c <= 'Z')
            flags = ShiftLeft;
        pushKey(biosWordForChar(c), flags);
    }
}

// Takes text cells and queues pixels: column 10, row 5 becomes 80, 40. Also switches the mouse on.
void TestPlatform::pushMouse(int column, int row, int buttons) {
    mouseEnabled = true;
    mouseEvents_.push_back({column * 8, row * 8, buttons});
    // A click is a press followed by a release.
    mouseEvents_.push_back({column * 8, row * 8, 0});
}

void TestPlatform::pushWheel(int steps) {
    mouseEnabled = true;
    // The turn happens where the pointer will be by then: at the last queued event, or at the
    // current position when the queue is empty. After a click, that is its release, with no button
    // down.
    MouseReport turn = mouseEvents_.empty() ? mouseNow_ : mouseEvents_.back();
    turn.wheelSteps = steps;
    mouseEvents_.push_back(turn);
}

// Rows lie one after another, so row 2 starts at cell 160. Attributes are dropped, and row must be
// 0 to 24.
std::string TestPlatform::rowText(int row) const {
    std::string s;
    for (int col = 0; col < ScreenColumns; ++col)
        s += static_cast<char>(cellChar(screen_[row * ScreenColumns + col]));
    return s;
}

std::uint8_t TestPlatform::attrAt(int column, int row) const {
    return cellAttr(screen_[row * ScreenColumns + column]);
}

// Gives 25 lines of 80 characters, trailing blanks included, each ended by a newline.
std::string TestPlatform::screenText() const {
    std::string s;
    for (int row = 0; row < ScreenRows; ++row) {
        s += rowText(row);
        s += '\n';
    }
    return s;
}

void TestPlatform::breakNow(bool withShift) {
    break_ = true;
    breakShift_ = withShift;
}

// A character without a pair comes back unchanged.
std::uint8_t TestPlatform::upcaseHigh(std::uint8_t ch) {
    // clang-format off
    static constexpr std::uint8_t kPairs[][2] = {
        {0x81,0x9A},{0x82,0x90},{0x84,0x8E},{0x86,0x8F},{0x87,0x80},
        {0x91,0x92},{0x94,0x99},{0xA4,0xA5},
    };
    // clang-format on
    for (const auto& p : kPairs)
        if (p[0] == ch)
            return p[1];
    return ch;
}

DosDateTime TestPlatform::localDateTime() {
    DosDateTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 31;
    t.hour = 12;
    // 18.2 ticks make a second, scaled by ten to stay in integers: 1092 ticks give 10920 / 182 =
    // 60 seconds, so 12:01:00. The hour stays 12, as the minutes wrap at 60.
    unsigned seconds = virtualTicks * 10 / 182;
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    return t;
}

void TestPlatform::setCursorPosition(int column, int row) {
    cursorColumn_ = column;
    cursorRow_ = row;
}

void TestPlatform::cursorPosition(int& column, int& row) {
    column = cursorColumn_;
    row = cursorRow_;
}

bool TestPlatform::keyWaiting() {
    if (!keys_.empty())
        return true;
    if (onKeysExhausted) {
        // Runs a copy, so the hook may replace or clear onKeysExhausted while it is running.
        auto hook = onKeysExhausted;
        hook(*this);
        if (!keys_.empty())
            return true;
    }
    // Counts polls in a row without a key; takeKey resets it and idle compares it with the limit.
    ++keyWaitsWithoutKey;
    return false;
}

std::uint16_t TestPlatform::takeKey() {
    if (keys_.empty())
        return 0;
    ScriptedKey k = keys_.front();
    keys_.pop_front();
    // The flags belong to the key just taken and stay until the next key or break.
    shift_ = k.shiftFlags;
    keyWaitsWithoutKey = 0;
    return k.word;
}

// Takes one queued event per call; with none left, it repeats the last position and buttons.
MouseReport TestPlatform::mouse() {
    if (!mouseEvents_.empty()) {
        mouseNow_ = mouseEvents_.front();
        mouseEvents_.pop_front();
    }
    MouseReport out = mouseNow_;
    // Cleared after the copy, so a wheel turn is reported once, though the position stays.
    mouseNow_.wheelSteps = 0;
    return out;
}

// Remembers the count already reported, so a second call without an idle between gives 0.
unsigned TestPlatform::ticksElapsed() {
    unsigned n = virtualTicks - reportedTicks_;
    reportedTicks_ = virtualTicks;
    return n;
}

void TestPlatform::idle() {
    ++virtualTicks;
    // Throws when nothing is queued, no hook could supply keys and the polls exceed the limit. A
    // loop that idles without calling keyWaiting does not raise that count.
    if (keys_.empty() && mouseEvents_.empty() && !onKeysExhausted &&
        static_cast<unsigned>(keyWaitsWithoutKey) > kMaxIdleWithoutKeys)
        throw NoMoreKeys{};
}

bool TestPlatform::takeBreak() {
    if (!break_)
        return false;
    break_ = false;
    // Sets the shift state anew, replacing the flags of the last key.
    shift_ = breakShift_ ? ShiftLeft : 0;
    return true;
}

int TestPlatform::runProgram(const std::string& dosPath, const std::vector<std::string>& args) {
    std::string line = dosPath;
    for (const auto& a : args)
        line += " " + a;
    // Recorded before the check below, so a program that does not exist is listed too.
    programsRun.push_back(line);
    if (!files.exists(dosPath))
        return -1;
    return programExitStatus;
}

bool TestPlatform::printerWrite(const void* data, std::size_t length) {
    if (printerFails)
        return false;
    // Output of successive calls is joined; a failing call adds nothing.
    printerOutput.append(static_cast<const char*>(data), length);
    return true;
}

std::unique_ptr<SerialDevice> TestPlatform::openSerial(int portIndex, SerialProblem& problem) {
    problem = SerialProblem{};
    problem.devicePath = "/dev/ttyS" + std::to_string(portIndex);
    std::unique_ptr<SerialDevice> device;
    const bool known = portIndex >= 0 && portIndex <= 3;
    // A scripted refusal comes before the factory and replaces the whole problem, device path
    // included. The range check must stand first, as it guards the array index.
    if (known && serialRefusals[portIndex].fault != SerialFault::None)
        problem = serialRefusals[portIndex];
    else if (known && serialPorts[portIndex] && serialFactory)
        device = serialFactory(portIndex);
    // Reached for an index out of range, a port switched off, no factory, or a factory that
    // returned null; a null result thus carries a fault.
    if (!device && problem.fault == SerialFault::None) {
        problem.fault = SerialFault::Missing;
        problem.error = ENOENT;
    }
    return device;
}

// Refusals are not consulted, so a port can exist here and still be refused by openSerial.
bool TestPlatform::serialPortExists(int portIndex) {
    return portIndex >= 0 && portIndex <= 3 && serialPorts[portIndex];
}

} // namespace vok
