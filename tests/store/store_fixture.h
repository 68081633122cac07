// A fresh record store for every test, card texts built from fields, and a
// checker for the store's layout (well-formed list, zero rule, stack).
#pragma once

#include "store/record_access.h"
#include "store/record_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vok::test {

// A card text: the given fields, the rest empty, 11 fields in all.
inline std::string cardFields(const std::vector<std::string>& fields) {
    std::string text;
    for (int i = 0; i < CardFieldCount; ++i) {
        if (i > 0)
            text += '\n';
        if (i < static_cast<int>(fields.size()))
            text += fields[i];
    }
    return text;
}

inline std::string cardOf(const std::string& line1) {
    return cardFields({line1});
}

// Texts of the current list, walked by place.
inline std::vector<std::string> listTexts() {
    std::vector<std::string> texts;
    std::uint32_t start = secondaryListOpen() ? recordStore().secondaryStart : 0;
    for (std::uint32_t p = start; !isEndMarker(p); p = nextRecord(p))
        texts.emplace_back(textOf(p));
    return texts;
}

// First lines of the current list.
inline std::vector<std::string> firstLines() {
    std::vector<std::string> lines;
    for (const std::string& t : listTexts())
        lines.push_back(t.substr(0, t.find('\n')));
    return lines;
}

// Checks the main list and the area behind it: every record non-empty,
// with the given number of fields, inside StoreSize; count agrees; the end
// marker and every byte behind it up to the stack (or the area's end) are
// zero; the stack's entries are well-formed down from StoreSize - 10.
inline void expectWellFormed(int fields = 11) {
    const RecordStore& s = recordStore();
    const std::uint8_t* a = area();
    std::uint32_t place = 0;
    int cards = 0;
    while (a[place] != 0) {
        const std::uint8_t* zero =
            static_cast<const std::uint8_t*>(std::memchr(a + place, 0, s.storeSize - place));
        ASSERT_NE(zero, nullptr) << "record at " << place << " has no terminator";
        std::uint32_t length = static_cast<std::uint32_t>(zero - (a + place));
        ASSERT_LE(place + length + 4, s.storeSize) << "record at " << place;
        std::string text(reinterpret_cast<const char*>(a + place), length);
        if (!secondaryListOpen() || place < s.secondaryStart) {
            EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\n')), fields - 1)
                << "record at " << place;
        }
        place += length + 4;
        ++cards;
    }
    if (!secondaryListOpen()) {
        EXPECT_EQ(cards, s.count);
        EXPECT_EQ(place, bytesInUse());
    }
    std::uint32_t zeroUntil = s.stackTop == PlaceNone ? areaSize() : s.stackTop;
    ASSERT_LE(place + 4, zeroUntil);
    for (std::uint32_t i = place; i < zeroUntil; ++i)
        ASSERT_EQ(a[i], 0) << "byte " << i << " behind the end marker at " << place;
    if (s.stackTop != PlaceNone) {
        std::uint32_t p = s.stackTop;
        while (p < s.storeSize - 10) {
            ASSERT_NE(a[p], 0) << "empty stack entry at " << p;
            std::uint32_t length =
                static_cast<std::uint32_t>(std::strlen(reinterpret_cast<const char*>(a + p)));
            p += length + 3;
        }
        EXPECT_EQ(p, s.storeSize - 10);
        for (std::uint32_t i = s.storeSize - 10; i < areaSize(); ++i)
            ASSERT_EQ(a[i], 0) << "byte " << i << " below the top of the area";
    }
}

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override { init(DefaultStoreSize); }
    void TearDown() override {
        setStoreFullHandler(nullptr);
        setFieldFormatErrorHandler(nullptr);
        setMarksChangedHandler(nullptr);
    }
    void init(std::uint32_t size) {
        ASSERT_TRUE(initStore(size));
        setStoreFullHandler(nullptr);
        setFieldFormatErrorHandler(nullptr);
        setMarksChangedHandler(nullptr);
    }
    // Appends cards in the order given, numbered 1, 2, ... with the given marks.
    void load(const std::vector<std::string>& texts, const std::vector<std::uint8_t>& marks = {}) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            std::uint8_t mark = i < marks.size() ? marks[i] : 0;
            auto number = static_cast<std::int16_t>(i + 1);
            if (mark == MarkFileDeletion)
                number = static_cast<std::int16_t>(-number);
            ASSERT_NE(appendRecord(texts[i].c_str(), number, mark), PlaceNone);
            markNumber(number);
        }
    }
    RecordStore& s() { return recordStore(); }
};

} // namespace vok::test
