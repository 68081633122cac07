// The numbers of the messages the code names, one constant per row of the
// message table (core/messages.def).
#pragma once

#include <cstddef>
#include <iterator>

namespace vok {

#define VOK_MESSAGE(number, name, ...) constexpr int name = number;
#include "core/messages.def"
#undef VOK_MESSAGE

inline constexpr int kNamedMessages[] = {
#define VOK_MESSAGE(number, ...) number,
#include "core/messages.def"
#undef VOK_MESSAGE
};

// One name per number: the rows rise, so no number is named twice.
constexpr bool messageRowsRise() {
    for (std::size_t i = 1; i < std::size(kNamedMessages); ++i)
        if (kNamedMessages[i] <= kNamedMessages[i - 1])
            return false;
    return true;
}
static_assert(messageRowsRise(), "core/messages.def: each row's number must exceed the last");

// The messages of a complete file: numbers 0 to the last row's.
constexpr int MessageCount = kNamedMessages[std::size(kNamedMessages) - 1] + 1;

} // namespace vok
