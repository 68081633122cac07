// The message catalog: every text the user sees is a numbered line of the
// message file "MSGS." + language code in the program directory, read once at
// start. The file may be plain or scrambled (third extension letter 'S').
#pragma once

#include "core/message_numbers.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vok {

// Room for every shipped message and some to come; lines beyond it are
// ignored.
constexpr int MessageTableSize = 420;
constexpr int LanguageCount = 8;

enum Language { LangUK, LangGR, LangFR, LangSP, LangIT, LangNL, LangAU, LangUS };

class MessageCatalog {
  public:
    // Reads the file; false when it cannot be opened (path() names it).
    bool load(const std::string& path, bool scrambled);
    // Loads texts directly (tests); numbering as in a file.
    void loadLines(const std::vector<std::string>& texts);

    // Text of message n; an empty text for a number the file lacks.
    const char* text(int n) const;
    int highestNumber() const { return highest_; }
    bool has(int n) const { return n >= 0 && n <= highest_; }

    int languageIndex = LangUK;
    std::string languageText; // empty: none
    std::string path;

  private:
    void parseLine(std::string& line, bool scrambled);
    std::vector<char> block_;
    std::vector<std::uint32_t> offsets_;
    int highest_ = -1;
};

MessageCatalog& catalog();

// The language a DOS country code chooses when no option or file does
// (its low byte decides; the US messages are never a default).
int defaultLanguage(int countryCode);
// The two-letter code of a language index ("UK" for one out of range).
const char* languageCode(int index);

// Shorthand for catalog().text(n).
inline const char* message(int n) {
    return catalog().text(n);
}

// Start-up step: chooses the language and file and loads it; prints
// "File %s not found" and ends with exit code 1 when it is missing.
void loadCatalog();

// The text of one message line after the opening quote: the closing quote
// cut, descrambled when asked, escapes replaced. Shared with the tests.
std::string decodeMessageText(std::string_view afterQuote, bool scrambled);

} // namespace vok
