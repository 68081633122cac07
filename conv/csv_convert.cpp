// Converting the organiser's CSV lines into card-file entries.
#include "conv/csv_convert.h"

#include "platform/text_codec.h"

#include <vector>

namespace vokconv {

namespace {

constexpr std::size_t LineChars = 1023;

// A spreadsheet's UTF-8 export (with or without its byte order mark)
// folded to the card's characters; other lines stay the bytes they are.
void unicodeToCard(std::string& line, bool first) {
    if (first)
        vok::dropByteOrderMark(line);
    vok::foldUtf8Line(line);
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
