// The eleven fixed-width fields of a card and where each one's buffer lies
// in FieldBuffers (text padded with spaces to the width, then a zero byte).
#pragma once

#include <cstddef>
#include <iterator>

namespace vok {

enum CardField : int {
    Line1,
    Line2,
    Line3,
    Line4,
    Line5,
    Number1,
    Label1,
    Number2,
    Label2,
    Number3,
    Label3,
    CardFieldCount
};

// Where a field's buffer lies in the field buffers.
struct FieldSlot {
    int width;  // characters
    int offset; // of the buffer in FieldBuffers
};

// clang-format off
// width offset
constexpr FieldSlot kFieldSlots[] = {
    {24,     0},   // Line1
    {24,    25},   // Line2
    {24,    50},   // Line3
    {24,    75},   // Line4
    {24,   100},   // Line5
    {32,   125},   // Number1
    {10,   158},   // Label1
    {32,   169},   // Number2
    {10,   202},   // Label2
    {32,   213},   // Number3
    {10,   246},   // Label3
};
// clang-format on
static_assert(std::size(kFieldSlots) == CardFieldCount);

constexpr bool fieldOffsetsContiguous() {
    int next = 0;
    for (const FieldSlot& f : kFieldSlots) {
        if (f.offset != next)
            return false;
        next += f.width + 1;
    }
    return next == 257;
}
static_assert(fieldOffsetsContiguous(), "each buffer follows the previous one and its zero byte");

constexpr std::size_t FieldBufferBytes = 259; // 257 used, 2 spare
constexpr std::size_t CardTextBytes = 259;    // cardText, cardTemplate
constexpr int SortKeyLength = 18;             // of Line1
constexpr int SingleLineKeyLength = 31;       // key of a text without line feed

} // namespace vok
