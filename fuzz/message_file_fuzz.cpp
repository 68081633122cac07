// Message files: any bytes, plain and scrambled.
#include "core/message_catalog.h"
#include "platform/test_platform.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vok::TestPlatform tp;
    vok::setPlatform(&tp);
    std::string bytes(reinterpret_cast<const char*>(data), size);
    tp.writeHostFile("C:\\PROG\\MSGS.UK", bytes);
    vok::MessageCatalog catalog;
    for (bool scrambled : {false, true}) {
        catalog.load("C:\\PROG\\MSGS.UK", scrambled);
        for (int n = -1; n <= vok::MessageTableSize; ++n)
            (void)catalog.text(n);
    }
    return 0;
}
