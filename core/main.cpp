// VOKPC: the desktop companion of the organiser.
#include "core/program.h"
#include "link/serial_port.h"
#include "platform/linux_platform.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    vok::LinuxPlatform host;
    vok::setPlatform(&host);
    std::vector<std::string> words;
    words.push_back(host.programPath());
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i]);
    int code = 1;
    try {
        code = vok::runProgram(words);
    } catch (const std::exception& e) {
        // The terminal is given back before the reason is printed.
        host.suspendScreen();
        std::fprintf(stderr, "vokpc: %s\n", e.what());
    }
    // The port's device belongs to the host platform: close it while the
    // platform still exists.
    vok::serialPort().device.reset();
    return code;
}
