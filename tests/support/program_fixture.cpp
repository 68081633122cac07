/*
 * Builds message texts and their file form, and runs the program on a test platform. SetUp writes
 * no message file, so a test that needs one calls writeMessages before run.
 */
#include "support/program_fixture.h"

#include "core/exit.h"
#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/program.h"
#include "core/timer.h"
#include "link/serial_port.h"
#include "ui/keyboard.h"
#include "ui/line_editor.h"
#include "ui/screen.h"

namespace vok::test {

// highest must be at least 3, as entries 0 and 3 are set without a check; the higher special
// entries are set only when they exist.
std::vector<std::string> messageTexts(int highest, const std::map<int, std::string>& overrides) {
    std::vector<std::string> texts;
    for (int n = 0; n <= highest; ++n)
        texts.push_back("M" + std::to_string(n));
    // Letter lists the core and the toolkit read.
    texts[0] = "OBDLFTSRAUPWEXYCINZVQK";
    texts[3] = "YN";
    if (highest >= 354)
        texts[354] = "RBPLFSHQ";
    if (highest >= 337)
        texts[337] = "NVDTF";
    if (highest >= 51)
        texts[51] = "Not enough memory for %s";
    // Overrides come last so that they win over the letter lists; a number outside 0..highest is
    // dropped.
    for (const auto& [n, t] : overrides)
        if (n >= 0 && n <= highest)
            texts[static_cast<std::size_t>(n)] = t;
    return texts;
}

std::string messageFile(const std::vector<std::string>& texts) {
    std::string file = "; test messages\r\n";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i % 50 == 0)
            file += "; group " + std::to_string(i) + "\r\n";
        file += "\"" + texts[i] + "\"\r\n";
    }
    return file;
}

void ProgramTest::SetUp() {
    resetProcessState();
    setPlatform(&tp);
}

void ProgramTest::TearDown() {
    // tp is destroyed with the fixture, so the global platform pointer is cleared first.
    setPlatform(nullptr);
}

void ProgramTest::writeMessages(const std::vector<std::string>& texts) {
    tp.writeHostFile("C:\\PROG\\MSGS.UK", messageFile(texts));
}

int ProgramTest::run(const std::vector<std::string>& args) {
    std::vector<std::string> words{tp.programPath()};
    words.insert(words.end(), args.begin(), args.end());
    return runProgram(words);
}

} // namespace vok::test
