// Converting the organiser's CSV lines into card-file entries.
#include "conv/csv_convert.h"

#include "conv/bridge/text_codec.h"

#include <algorithm>
#include <vector>

namespace vokconv {

namespace {

constexpr std::size_t LineChars = 1023;

// A spreadsheet's UTF-8 export (with or without its byte order mark)
// folded to the card's characters; other lines stay the bytes they are.
void unicodeToCard(std::string& line, bool first) {
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
        line.erase(0, 3);
    bool high = std::any_of(line.begin(), line.end(), [](char c) { return c & 0x80; });
    if (!high || !isValidUtf8(line))
        return;
    bool lost = false;
    line = foldForCard(line, lost);
}

} // namespace

Conversion convertCsv(InputFile& in, const std::function<bool(const std::string&)>& write) {
    Conversion c;
    std::string line;
    bool first = true;
    while (in.readLine(line, LineChars)) {
        unicodeToCard(line, first);
        first = false;
        std::vector<std::string_view> fields = vok::quotedFields(line);
        if (static_cast<int>(fields.size()) < vok::CsvMinimumFields)
            break;
        if (c.cards == MaxCards) {
            ++c.leftOut;
            continue;
        }
        vok::CardFields card = vok::cardFromCsv(fields, vok::NormaliseLine);
        std::string entry =
            vok::cardFileEntry("", c.cards + 1, vok::joinCardFields(card, vok::FieldSeparator));
        if (!write(textModeBytes(entry))) {
            c.written = false;
            break;
        }
        ++c.cards;
    }
    return c;
}

} // namespace vokconv
