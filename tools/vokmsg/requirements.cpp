/*
 * Builds the requirement table at compile time by expanding each row of core/messages.def through
 * VOK_MESSAGE, and looks rows up by message number; an empty placeholder string becomes nullptr on
 * the way.
 */
#include "tools/vokmsg/requirements.h"

#include "core/message_numbers.h"

#include <algorithm>
#include <iterator>

namespace vok::msgtool {

namespace {

constexpr const char* formatOf(const char* placeholders) {
    return placeholders[0] == '\0' ? nullptr : placeholders;
}

constexpr MessageRequirement kRequirements[] = {
#define VOK_MESSAGE(number, name, placeholders, letters, why, ...)                                 \
    {number, #name, formatOf(placeholders), letters, why, {__VA_ARGS__}},
#include "core/messages.def"
#undef VOK_MESSAGE
};

} // namespace

std::span<const MessageRequirement> messageRequirements() {
    return kRequirements;
}

const MessageRequirement* requirementFor(int number) {
    // The binary search needs the rows in ascending order of number. For a number without a row it
    // stops at the next higher one or at the end, hence both tests below.
    auto it = std::lower_bound(std::begin(kRequirements), std::end(kRequirements), number,
                               [](const MessageRequirement& r, int n) { return r.number < n; });
    return it == std::end(kRequirements) || it->number != number ? nullptr : &*it;
}

} // namespace vok::msgtool
