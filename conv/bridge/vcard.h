// vCard in and out for the card file: a reader for versions 2.1, 3.0 and
// 4.0 (folded lines, quoted-printable, the usual charsets), a 3.0 writer,
// and the mapping between a vCard and the eleven fields of a card. What a
// vCard holds that a card cannot is named in the result, never dropped
// without a word.
#pragma once

#include "files/card_grammar.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vokconv {

struct VcardProperty {
    std::string group; // before the ".", as written
    std::string name;  // upper case
    // Parameter names upper case; a bare 2.1 type word is given as TYPE.
    std::vector<std::pair<std::string, std::string>> params;
    std::string value; // UTF-8, escapes still in place
    bool binary = false;
};

struct Vcard {
    std::string version;
    std::vector<VcardProperty> properties;
};

struct VcardFile {
    std::vector<Vcard> cards;
    // Lines that could not be read, with their line numbers.
    std::vector<std::string> problems;
};

VcardFile readVcards(std::string_view bytes);

struct CardFromVcard {
    vok::CardFields fields;
    std::vector<std::string> leftOut; // what did not fit, one text each
};

CardFromVcard cardFromVcard(const Vcard& card);

// One vCard 3.0 of a card (its bytes in code page 437), CR LF line ends,
// lines folded at 75 octets.
std::string vcardFromCard(const vok::CardFields& fields);

// The components of a structured value, escapes resolved.
std::vector<std::string> vcardComponents(std::string_view value);

} // namespace vokconv
