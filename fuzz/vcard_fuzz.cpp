// The vCard reader and the card mapping on arbitrary bytes: every card it
// maps goes out as a vCard that reads back as the same card, whole.
#include "conv/bridge/vcard.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const vokconv::Vcard& card : vokconv::readVcards(bytes).cards) {
        vokconv::CardFromVcard mapped = vokconv::cardFromVcard(card);
        std::string again = vokconv::vcardFromCard(mapped.fields);
        vokconv::VcardFile back = vokconv::readVcards(again);
        if (back.cards.size() != 1 || !back.problems.empty())
            __builtin_trap();
        vokconv::CardFromVcard twice = vokconv::cardFromVcard(back.cards[0]);
        if (twice.fields != mapped.fields || !twice.leftOut.empty())
            __builtin_trap();
    }
    return 0;
}
