// VOKPC: the desktop companion of the organiser.
#include "core/program.h"
#include "core/standard_options.h"
#include "link/serial_port.h"
#include "platform/linux_platform.h"

#include <cstdio>
#include <exception>

namespace {

// Plain English: it is printed before any message file is chosen.
constexpr const char* HelpText =
    R"(Usage: vokpc [/OPTION...] [CARDFILE]
       vokpc --help | --version

The desktop companion of the organiser: card files in an 80 x 25 text
screen and the serial link to the organiser. Options are DOS-style words,
upper or lower case; a value follows its colon in the same word.

  /f:FILE    card file to open (also a bare word)
  /l:XX      language: UK GR FR SP IT NL AU US (XXS: scrambled messages)
  /p:N       serial port: 0 COM1, 1 COM2, 2 COM3, 3 COM4
  /b:RATE    starting bit rate: 9600 19200 38400 57600 115200
  /s8        8 data bits without parity (else 7 data bits, even parity)
  /mo        monochrome display          /np      no start-up picture
  /buff:KB   record store in kilobytes   /l       open the card list at once
  /h:N       show help topic N and end   /k:KEYS  keys typed at start (^X: Ctrl)
  /so /pr /dr  start from the parked cards (VOK_$BF.DAT): settings, print, menu
  /rs:VALUE  unattended pass-on: to a dial string, or FILE.VOK to its & numbers
  /sr:TARGET /u:ACTION /m:TEXT /t:WHEN  unattended dial-out to TARGET (a dial
             string, a card name, & or &DIALLIST), ACTION P or E first, at WHEN
  /z         unattended organiser erase
  Link details: /lf:NAME /w:1 /xw:N /x:N /dt:N /c /t /up /pc:TEXT /ac:TEXT /ps:N

Exit status: 0 quit; 1 start-up error or user abort; 2 link failure of an
unattended run; 201 settings hand-off, 202 print hand-off, 203 cards parked
(the launcher starts the program again for these); other: an unattended run.

Environment: VOKPC_HOME, VOKPC_DRIVES, VOKPC_COM1..VOKPC_COM4, VOKPC_PRINTER,
VOKPC_COUNTRY, XDG_DATA_HOME, ESCDELAY. See vokpc(1).
)";

} // namespace

int main(int argc, char** argv) {
    if (auto option = vok::standardOption(argc, argv))
        return vok::answerStandardOption(*option, "vokpc", HelpText);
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
    // The ports' devices belong to the host platform: close them (and let
    // their locks go) while the platform still exists.
    vok::closePorts();
    return code;
}
