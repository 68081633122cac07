// The password file VOK_$AP.DAT on any bytes. A file that is not exactly
// one of ours gives empty card and backup passwords and leaves the accepted
// one as it was; one that is taken holds passwords the dialog could have
// typed, and written again with any seed reads back as the same state.
#include "fuzz_support.h"

#include "link/passwords.h"

namespace {

using vok::fuzz::check;

bool typeable(const std::string& password) {
    if (password.size() > vok::PasswordMaxLength)
        return false;
    for (char c : password) {
        auto b = static_cast<std::uint8_t>(c);
        if (b < 0x20 || b == 0x7F)
            return false;
    }
    return true;
}

bool sameState(const vok::PasswordState& a, const vok::PasswordState& b) {
    return a.cardPassword == b.cardPassword && a.acceptedPassword == b.acceptedPassword &&
           a.backupPassword == b.backupPassword;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vok;
    TestPlatform& tp = fuzz::platformWithKeys();
    fuzz::startOnce([] {
        process().programDrive = "C:";
        process().programDir = "\\PROG\\";
    });
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = programFile(PasswordFileName);

    PasswordState direct{"OLD", "KEPT", "OLDB"};
    const PasswordState before = direct;
    const bool taken = unscramblePasswords(data, size, direct);
    if (!taken) {
        check(sameState(direct, before));
    } else {
        check(size == PasswordFileBytes);
        check(typeable(direct.cardPassword) && typeable(direct.acceptedPassword) &&
              typeable(direct.backupPassword));
        const std::uint16_t seed =
            size >= 2 ? static_cast<std::uint16_t>(data[0] | data[1] << 8) : 0;
        const auto again = scramblePasswords(direct, seed);
        PasswordState back;
        check(unscramblePasswords(again.data(), again.size(), back) && sameState(back, direct));
    }

    // The same bytes as the file the program loads.
    tp.writeHostFile(path, bytes);
    PasswordState& pw = passwords();
    pw = before;
    loadPasswords();
    check(tp.readHostFile(path) == bytes);
    if (!taken) {
        check(pw.cardPassword.empty() && pw.backupPassword.empty());
        check(pw.acceptedPassword == before.acceptedPassword);
    } else {
        check(pw.cardPassword == direct.cardPassword && pw.backupPassword == direct.backupPassword);
        const std::string accepted = direct.acceptedPassword == direct.cardPassword
                                         ? std::string()
                                         : direct.acceptedPassword;
        check(pw.acceptedPassword == accepted);
    }
    return 0;
}
