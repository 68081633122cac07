// The vCard reader and the card mapping on the forms other programs write.
#include "conv/bridge/vcard.h"
#include "platform/text_codec.h"

#include <gtest/gtest.h>

namespace vokconv {

using vok::Charset;
using vok::isValidUtf8;
using vok::toUtf8;
namespace {

// Reads a text that must hold exactly one card. A wrong count is noted with EXPECT, since ASSERT
// cannot leave a function that returns a value. With no card at all an empty one is returned, so
// the caller's checks go on without indexing an empty list.
CardFromVcard only(const std::string& text) {
    VcardFile file = readVcards(text);
    EXPECT_EQ(file.cards.size(), 1u);
    return file.cards.empty() ? CardFromVcard{} : cardFromVcard(file.cards[0]);
}

struct ReadCase {
    const char* what;
    const char* vcard;
    const char* bars; // the card's eleven fields
};

TEST(VcardRead, VersionsEncodingsAndCharsetsGiveTheCard) {
    // Folding to the card's letters turns u-umlaut into U, sharp s into SS and the hyphen of
    // 555-1234 into a blank. Town and postcode share the fifth field, and a card without a number
    // gets "." in the sixth.
    const ReadCase cases[] = {
        {"2.1 quoted-printable latin-1 with a soft line break",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Lef=E8v="
         "\r\nre;"
         "Ren=E9\r\nTEL;HOME;VOICE:01 23\r\nEND:VCARD\r\n",
         "LEFEVRE, RENE|||||01 23|HOME||||"},
        {"3.0 folded UTF-8 with an Apple label",
         "BEGIN:VCARD\nVERSION:3.0\nFN:J\xC3\xBCrgen Gro\n \xC3\x9F\nitem1.TEL;TYPE=voice:555-12"
         "34\nitem1.X-ABLABEL:_$!<Mobile>!$_\nEND:VCARD\n",
         "JURGEN GROSS|||||555 1234|MOBILE||||"},
        {"4.0 tel URI, address components",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann Lee\r\nADR;TYPE=work:;Suite 2;1 Main "
         "St\\nBack;Leeds;;"
         "LS1 4AP;UK\r\nTEL;VALUE=uri;TYPE=\"work,fax\":tel:0113 496\r\nEND:VCARD\r\n",
         "ANN LEE|SUITE 2|1 MAIN ST|BACK|LEEDS LS1 4AP|0113 496|WORK FAX||||"},
        {"Windows-1252 bytes without a charset, no number",
         "BEGIN:VCARD\nVERSION:2.1\nFN:Ch\xE2teau \x96 Caf\xE9\nEND:VCARD\n",
         "CHATEAU , CAFE|||||.|||||"},
    };
    for (const ReadCase& c : cases) {
        CardFromVcard card = only(c.vcard);
        EXPECT_EQ(vok::joinCardFields(card.fields, '|'), c.bars) << c.what;
    }
}

TEST(VcardRead, WhatDoesNotFitIsNamed) {
    // Five numbers compete for three places: the third lands in field 9, and the last two have to
    // be named in leftOut.
    CardFromVcard card =
        only("BEGIN:VCARD\nVERSION:3.0\nFN:A Name That Is Far Too Long For A Card\n"
             "EMAIL:a@b.c\nTEL:1\nTEL:2\nTEL:3\nTEL:4\nTEL:+44 1\n"
             "PHOTO;ENCODING=b:AAAA\nNOTE:\xE6\x97\xA5\nEND:VCARD\n");
    std::string all;
    for (const std::string& what : card.leftOut)
        all += what + "\n";
    for (const char* expected : {"cut to 24", "EMAIL \"a@b.c\"", "telephone 4", "telephone +44 1",
                                 "PHOTO (binary data)", "NOTE"})
        EXPECT_NE(all.find(expected), std::string::npos) << expected << " in\n" << all;
    EXPECT_EQ(card.fields[0], "A NAME THAT IS FAR TOO L");
    EXPECT_EQ(card.fields[9], "3");
}

TEST(VcardWrite, CardGoesOutAndComesBackTheSame) {
    // The literal is split after \x8E because the B that follows is a hex digit and would be read
    // as part of the escape.
    vok::CardFields fields = vok::splitCardFields("SMITH, JOHN|1 HIGH ST||\x8E"
                                                  "BERG|X|0123 456|HOME|0777|OFFICE|99|SISTER",
                                                  '|');
    std::string text = vcardFromCard(fields);
    // The address lines share one ADR component, joined by \n escapes. The empty second line is
    // written too; without it the later lines would move up on the way back.
    EXPECT_NE(text.find("ADR;TYPE=home:;;1 HIGH ST\\n\\n\xC3\x84"
                        "BERG\\nX;;;;\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("FN:SMITH\\, JOHN\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("N:SMITH;JOHN;;;\r\n"), std::string::npos) << text;
    VcardFile back = readVcards(text);
    ASSERT_EQ(back.cards.size(), 1u);
    CardFromVcard card = cardFromVcard(back.cards[0]);
    fields[3] = "ABERG"; // the card's side folds what it reads
    EXPECT_EQ(card.fields, fields);
    EXPECT_TRUE(card.leftOut.empty());
}

TEST(VcardWrite, LongLinesFoldOutsideUtf8Sequences) {
    vok::CardFields fields{};
    // 40 characters make 80 octets, so the name cannot fit a 75-octet line and has to fold.
    fields[0] = std::string(40, '\x8E'); // two octets each in UTF-8
    std::string text = vcardFromCard(fields);
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos;
         start = end + 2, end = text.find("\r\n", start)) {
        EXPECT_LE(end - start, 75u);
        // A fold between the two octets of a character would leave half of it on each line, and
        // neither half is valid UTF-8.
        EXPECT_TRUE(isValidUtf8(text.substr(start, end - start)));
    }
    EXPECT_EQ(readVcards(text).cards[0].properties[1].value, toUtf8(fields[0], Charset::Cp437));
}

TEST(VcardRead, BrokenInputIsReportedNotFatal) {
    // Text before the first card, a line without a colon and the missing END:VCARD are there to be
    // reported, yet both cards are kept.
    VcardFile file = readVcards("junk\nBEGIN:VCARD\nFN:A\nno colon here\nBEGIN:VCARD\nFN:B\n");
    EXPECT_EQ(file.cards.size(), 2u);
    EXPECT_GE(file.problems.size(), 3u);
}

} // namespace
} // namespace vokconv
