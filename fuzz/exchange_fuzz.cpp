// The CSV and text-list readers and the card-file grammar on any bytes.
// The first byte picks the file kind; the rest is read line by line as the
// loader reads it. Every card a reader builds has eleven fields within
// their widths, a telephone number first and at most 256 characters; the
// readers always move on; normalising is idempotent and stays within its
// character set; a card written as CSV reads back as the same card.
#include "fuzz_support.h"
#include "memory_file.h"

#include "files/card_grammar.h"
#include "files/exchange.h"
#include "files/text_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

using vok::fuzz::check;

// The text has to come without a newline at its end: newlines stand between fields only, so eleven
// fields make exactly ten, and one more fails the count.
void checkCardText(std::string_view text) {
    check(text.size() <= vok::CardTextChars);
    vok::CardFields fields = vok::splitCardFields(text, '\n');
    check(std::count(text.begin(), text.end(), '\n') == vok::CardFieldCount - 1);
    for (int f = 0; f < vok::CardFieldCount; ++f)
        check(fields[static_cast<std::size_t>(f)].size() <=
              static_cast<std::size_t>(vok::kFieldSlots[f].width));
    check(vok::isTelephoneText(fields[vok::Number1]));
}

bool allowedIn(char c, int mode) {
    if (c >= '0' && c <= '9')
        return true;
    // strchr also finds the terminating NUL of its set, so without the test for '\0' a NUL byte
    // would pass as allowed.
    if (mode == vok::NormaliseNumber)
        return c != '\0' && std::strchr("#MP*TX,. ", c) != nullptr;
    if (c >= 'A' && c <= 'Z')
        return true;
    return (c != '\0' && std::strchr("#*,. ", c) != nullptr) ||
           (mode == vok::NormaliseLabel && c == '&');
}

void checkGrammar(std::string_view line) {
    using namespace vok;
    long n = headerNumber(line);
    check(n >= -32767 && n <= 32767);
    if (isCardHeader(line)) {
        check(line.back() == '\n');
        check(line.size() == 6 || line.size() == 7);
    }
    std::uint8_t mark = markForHeader(line);
    check(mark == 0 || mark == 1 || mark == 9 || mark == 20);
    for (int mode : {NormaliseLine, NormaliseNumber, NormaliseLabel}) {
        std::string once = normaliseText(line, mode);
        check(once.size() <= line.size());
        check(normaliseText(once, mode) == once);
        check(once.empty() || (once.front() != ' ' && once.back() != ' '));
        int ampersands = 0;
        for (char c : once) {
            check(allowedIn(c, mode));
            ampersands += c == '&';
        }
        check(ampersands <= 1);
        if (mode == NormaliseNumber && !once.empty())
            check(isTelephoneText(once));
    }
    for (std::string_view f : quotedFields(line)) {
        check(f.find('"') == std::string_view::npos);
        // The fields are views, so they must lie inside the caller's line; one pointing into a
        // temporary copy would dangle.
        check(f.data() >= line.data() && f.data() + f.size() <= line.data() + line.size());
    }
    // Joining puts back every separator and fills up to ten.
    const auto bars = std::count(line.begin(), line.end(), FieldSeparator);
    // The line "A|B" has one separator, so nine are appended. A line with twelve gets none and
    // must come back unchanged, surplus separators included.
    std::string filled(line);
    filled.append(bars < CardFieldCount - 1 ? CardFieldCount - 1 - bars : 0, FieldSeparator);
    check(joinCardFields(splitCardFields(line, FieldSeparator), FieldSeparator) == filled);
}

// The card the organiser would give back for these fields: normalised,
// cut to width, the numbered pairs packed to the front, "." alone when
// there is no number.
vok::CardFields canonicalCard(std::string_view line) {
    using namespace vok;
    CardFields raw = splitCardFields(line, '\t');
    CardFields card;
    // Cutting can expose a space at the new end, hence the second pass: at width 5, "ABCD EF"
    // becomes "ABCD " and then "ABCD".
    auto fit = [](std::string_view text, int field, int mode) {
        std::string s = normaliseText(text, mode);
        s.resize(std::min(s.size(), static_cast<std::size_t>(kFieldSlots[field].width)));
        return normaliseText(s, mode);
    };
    for (int f = Line1; f <= Line5; ++f)
        card[static_cast<std::size_t>(f)] = fit(raw[static_cast<std::size_t>(f)], f, NormaliseLine);
    int pair = 0;
    // Numbers and labels alternate, so the step is two. If only the second number has text, it
    // lands in Number1 with its label behind it; the label of an empty number is dropped.
    for (int f = Number1; f <= Number3; f += 2) {
        std::string number = fit(raw[static_cast<std::size_t>(f)], f, NormaliseNumber);
        if (number.empty())
            continue;
        int to = Number1 + 2 * pair++;
        card[static_cast<std::size_t>(to)] = number;
        card[static_cast<std::size_t>(to + 1)] =
            fit(raw[static_cast<std::size_t>(f + 1)], f + 1, NormaliseLabel);
    }
    if (pair == 0)
        card[Number1] = ".";
    return card;
}

void checkCsvRoundTrip(std::string_view line) {
    using namespace vok;
    CardFields card = canonicalCard(line);
    std::string text;
    // Normalised fields hold no '|', quote or newline, so joining them with either separator is
    // unambiguous. csvLine takes the card with '|', while the reader returns it with newlines.
    check(readCsvEntry(csvLine(joinCardFields(card, FieldSeparator)), KindCardFile, text) > 0);
    check(text == joinCardFields(card, '\n'));
}

void checkNumberedEntry(std::string_view line) {
    using namespace vok;
    const char* prefixes[] = {"", "+", "-", "*"};
    int number = static_cast<int>(headerNumber(line));
    // The sign goes first, because % would keep it; the result lies between 0 and HighestNumber.
    // Negating cannot overflow, as checkGrammar holds headerNumber to 32767 either way.
    number = (number < 0 ? -number : number) % (HighestNumber + 1);
    // The line's length picks the prefix: with length 6 it is "-", so an entry numbered 12 must
    // read back as -12, while the other three prefixes leave the number as it is.
    const char* prefix = prefixes[line.size() % 4];
    std::string entry = cardFileEntry(prefix, number, "A|B");
    std::string header = entry.substr(0, entry.find('\n') + 1);
    check(isCardHeader(header));
    check(headerNumber(header) == (prefix[0] == '-' ? -number : number));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vok;
    if (size == 0)
        return 0;
    const int kind = data[0] & 3;
    fuzz::MemoryFile file(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    TextReader reader(file);
    std::string line, text;
    for (int entry = 0; entry < 4096 && reader.readLine(line, HeaderLineChars); ++entry) {
        check(line.size() <= HeaderLineChars);
        checkGrammar(line);
        if (entry < 8) {
            checkCsvRoundTrip(line);
            checkNumberedEntry(line);
        }
        text.clear();
        // A positive result is the number of quoted fields of an accepted entry, a negative one
        // refuses the line, and zero passes it on to the text-list reader.
        int csv = readCsvEntry(line, kind, text);
        if (csv > 0) {
            check(csv >= CsvMinimumFields && csv == static_cast<int>(quotedFields(line).size()));
            checkCardText(text);
            continue;
        }
        if (csv < 0) {
            check(csv == -1 || -csv < CsvMinimumFields);
            continue;
        }
        check(kind == KindCardFile || kind == KindAnyAsTextList);
        const std::uint32_t before = reader.position();
        // The reader goes in along with the line, so the call can move the position on; it must
        // not end up further back unless the reader is at its end.
        int list = readTextListEntry(line, reader, text);
        check(list >= -2 && list <= 1);
        check(reader.position() >= before || reader.atEnd());
        if (list == 1) {
            check(!text.empty() && text.back() == '\n');
            // The text-list reader ends its text with a newline, unlike the CSV reader; it comes
            // off here because checkCardText counts the newlines exactly.
            checkCardText(std::string_view(text).substr(0, text.size() - 1));
        }
    }
    return 0;
}
