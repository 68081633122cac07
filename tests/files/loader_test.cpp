// Opening, merging and saving card files: the grammar as the loader sees
// it, round trips through the text and the snapshot, merge rules, the
// foreign formats, and what a failed save leaves on the disk.
#include "core/recovery.h"
#include "files/card_grammar.h"
#include "files_fixture.h"
#include "ui/keyboard.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace vok::test {
namespace {

const std::string Trailer = std::string("00057\x1A");

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

class LoaderTest : public FilesTest {};

struct GrammarCase {
    const char* what;
    std::string file;
    int result;
    int cards;
};

TEST_F(LoaderTest, GrammarAcceptAndReject) {
    const std::string a = bars({"ALPHA", "", "", "", "", "1"});
    const std::string b = bars({"BETA"});
    const std::string tenFields = "A|B|C|D|E|F|G|H|I|J";
    // clang-format off
    const GrammarCase cases[] = {
        {"plain cards and trailer",  "00001\n" + a + "\n+00002\n" + b + "\n" + Trailer,      LoadDone,     2},
        {"template first",           ".t1\n\n\n\n\n\n\n\n\n\n\n\n00001\n" + a + "\n" + Trailer, LoadDone, 1},
        {"directives skipped",       ".p\n.A\n.oa\n00001\n" + a + "\n" + Trailer,            LoadDone,     1},
        {"eleven field lines",       "00001\nALPHA\n\n\n\n\n1\n\n\n\n\n\n" + Trailer,        LoadDone,     1},
        {"three lines then bars",    "00001\nALPHA\n\n\n||1|||||\n" + Trailer,               LoadDone,     1},
        {"no trailer, line end",     "00001\n" + a + "\n",                                   LoadDone,     1},
        {"last card cut short",      "00001\n" + a + "\n00002\n" + b,                        LoadDone,     1},
        {"last card ten fields",     "00001\n" + tenFields + "\n" + Trailer,                  LoadAbandoned, 1},
        {"five digits without 0",    "00001\n" + a + "\n10002\n" + b + "\n" + Trailer,       LoadAbandoned, 2},
        {"prefix with four digits",  "00001\n" + a + "\n+0002\n" + b + "\n" + Trailer,       LoadAbandoned, 2},
        {"empty file",               "",                                                      LoadAbandoned, 0},
        // Not a card file, so read as a text list whose entries are unusable.
        {"binary junk",              std::string("\x01\x02\xff\xfe\x00\x7f\n\x1b\x1b", 10),   LoadDone,      0},
    };
    // clang-format on
    for (const GrammarCase& c : cases) {
        SCOPED_TRACE(c.what);
        resetStore();
        if (c.result != LoadDone)
            tp.pushKey(KeySpace);
        writeData("G.VOK", crlf(c.file));
        EXPECT_EQ(openNamed("G.VOK"), c.result);
        EXPECT_EQ(recordStore().count, c.cards);
        if (c.result == LoadDone) {
            EXPECT_EQ(process().currentFileName, "G.VOK");
        }
    }
}

TEST_F(LoaderTest, HeaderNumbersMarksAndCursor) {
    writeData("M.VOK", crlf("00003\n" + bars({"C"}) + "\n+00001\n" + bars({"A"}) + "\n-00002\n" +
                            bars({"B"}) + "\n*00004\n" + bars({"D"}) + "\n" + Trailer));
    ASSERT_EQ(openNamed("M.VOK"), LoadDone);
    // File order, the file's numbers, the marks of the prefixes.
    std::vector<Card> expected = {
        {card({"C"}), 3, 0}, {card({"A"}), 1, 1}, {card({"B"}), -2, 9}, {card({"D"}), 4, 0x14}};
    EXPECT_EQ(cards(), expected);
    EXPECT_EQ(recordStore().numberCursor, 57);
    EXPECT_TRUE(numberInUse(2));
    EXPECT_EQ(recordStore().changeCount, 0);
    ASSERT_FALSE(logLines().empty());
    EXPECT_EQ(logLines().back(), "4 cards read from [C:\\DATA\\M.VOK]");
}

TEST_F(LoaderTest, FileNamedOnTheCommandLineOpensWithoutAPause) {
    writeData("P.VOK", crlf("00001\n" + bars({"A"}) + "\n" + Trailer));
    unsigned start = tp.virtualTicks;
    ASSERT_EQ(openNamed("P.VOK"), LoadDone);
    EXPECT_EQ(tp.virtualTicks, start);
}

// A card whose number is taken takes one no card of the file uses, once
// the whole file is read: later cards keep theirs.
TEST_F(LoaderTest, OnlyTheCardsWithABadNumberAreRenumbered) {
    writeData("R.VOK", crlf("00005\n" + bars({"A1"}) + "\n00005\n" + bars({"B2"}) + "\n00006\n" +
                            bars({"C3"}) + "\n00000\n" + bars({"D4"}) + "\n00007\n" + bars({"E5"}) +
                            "\n00007\x1A"));
    ASSERT_EQ(openNamed("R.VOK"), LoadDone);
    std::vector<Card> got = cards();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].number, 5);
    EXPECT_EQ(got[2].number, 6);
    EXPECT_EQ(got[4].number, 7);
    std::set<int> numbers;
    for (const Card& c : got)
        EXPECT_TRUE(numbers.insert(c.number).second) << c.number;
    EXPECT_EQ(numbers.count(0), 0u);
}

TEST_F(LoaderTest, NumbersOutsideTheBitmapOrTakenTwiceAreRenumbered) {
    writeData("N.VOK", crlf("09000\n" + bars({"A"}) + "\n00005\n" + bars({"B"}) + "\n00005\n" +
                            bars({"C"}) + "\n-00000\n" + bars({"D"}) + "\n" + Trailer));
    ASSERT_EQ(openNamed("N.VOK"), LoadDone);
    std::vector<Card> got = cards();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].number, 5);
    std::set<int> seen;
    for (const Card& c : got) {
        int n = c.number < 0 ? -c.number : c.number;
        EXPECT_GE(n, 1);
        EXPECT_LE(n, HighestNumber);
        EXPECT_TRUE(seen.insert(n).second) << "number " << n << " twice";
    }
    EXPECT_LT(got[3].number, 0); // a deletion-marked card keeps its sign
    EXPECT_LE(recordStore().numberCursor, HighestNumber);
}

TEST_F(LoaderTest, OnlyTheFirst2048EntriesAreRead) {
    std::string file;
    for (int i = 1; i <= 2100; ++i)
        file += "0" + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i) + "\n" +
                bars({"CARD " + std::to_string(i)}) + "\n";
    writeData("BIG.VOK", crlf(".t1\n" + bars({}) + "\n" + file));
    // The cards that were read stay, but the file is not the store's: a
    // save must not land on it unasked.
    tp.pushKey(KeySpace);
    ASSERT_EQ(openNamed("BIG.VOK"), LoadAbandoned);
    EXPECT_EQ(recordStore().count, 2047); // the template counts as one entry
    EXPECT_EQ(process().currentFileName, "");
    EXPECT_NE(tp.screenText().find("53 NOT READ OF 2048"), std::string::npos) << tp.screenText();

    // Exactly as many entries as the loader takes open whole.
    file.clear();
    for (int i = 1; i <= 2048; ++i)
        file += "0" + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i) + "\n" +
                bars({"CARD " + std::to_string(i)}) + "\n";
    writeData("FULL.VOK", crlf(file + "02048\x1A"));
    ASSERT_EQ(openNamed("FULL.VOK"), LoadDone);
    EXPECT_EQ(recordStore().count, 2048);
}

TEST_F(LoaderTest, OverlongLinesAreRefusedWithoutHarm) {
    const std::string good = bars({"GOOD"});
    // clang-format off
    const std::string files[] = {
        "00001\n" + std::string(5000, 'X') + "\n" + Trailer,                        // field line
        "00001\n" + std::string(200, 'A') + "|" + std::string(200, 'B') + "|||||||||\n" + Trailer, // card text
        "00001\n" + good + "\n" + std::string(9000, '0') + "\n" + good + "\n" + Trailer, // header line
        "00001\n\"" + std::string(3000, 'Q') + "\n" + Trailer,                      // open quote
    };
    // clang-format on
    for (const std::string& f : files) {
        resetStore();
        tp.pushKey(KeySpace);
        writeData("L.VOK", f);
        EXPECT_EQ(openNamed("L.VOK"), LoadAbandoned);
        for (const Card& c : cards())
            EXPECT_LE(c.text.size(), CardTextChars);
        EXPECT_EQ(readData("L.VOK"), f); // nothing written back
    }
}

TEST_F(LoaderTest, AFailedOpenForgetsThePreviousName) {
    writeData("A.VOK", crlf("00001\n" + bars({"A"}) + "\n" + Trailer));
    ASSERT_EQ(openNamed("A.VOK"), LoadDone);
    writeData("BAD.VOK", crlf("00001\nA|B\n" + Trailer));
    tp.pushKey(KeySpace);
    EXPECT_EQ(openNamed("BAD.VOK"), LoadAbandoned);
    EXPECT_NE(process().currentFileName, "A.VOK");
}

TEST_F(LoaderTest, MissingFileOffersANewOne) {
    writeData("OTHER.VOK", crlf("00001\n" + bars({"A"}) + "\n" + Trailer));
    tp.pushText("N");
    EXPECT_EQ(openNamed("NEW.VOK"), LoadRetry);
    tp.pushText("Y");
    EXPECT_EQ(openNamed("NEW.VOK"), LoadDone);
    EXPECT_EQ(recordStore().count, 0);
    EXPECT_EQ(process().currentFileName, "NEW.VOK");
    EXPECT_FALSE(dataExists("NEW.VOK"));
}

// With nothing to choose from, asking ends at once; a name from the
// command line is still offered as a new file.
TEST_F(LoaderTest, NoFileOfTheKind) {
    EXPECT_EQ(loadCardFile(SourceAsk, false), LoadNoFiles);
    tp.pushText("Y");
    tp.pushKey(KeyEnter);
    EXPECT_EQ(openNamed("X"), LoadDone);
    EXPECT_EQ(process().currentFileName, "X.VOK");
    EXPECT_FALSE(tp.keyWaiting()); // the question took the answer
}

class RoundTripTest : public FilesTest {
  protected:
    // A store with every state: none, selected (toggled and stored),
    // toggled back, deletion, P; a template and a cursor.
    void fillStore() {
        RecordStore& rs = recordStore();
        const char* names[] = {"ADAMS", "BAKER", "CLARK", "DAVIS", "EVANS", "FOX"};
        for (int i = 0; i < 6; ++i) {
            std::string text =
                card({names[i], "1 ROAD", "", "", "", "0123 " + std::to_string(i), "HOME"});
            ASSERT_NE(insertSorted(text.c_str(), static_cast<std::int16_t>(i + 1), 0, 0), -1);
            markNumber(i + 1);
        }
        toggleSelect(1, false);                     // BAKER selected (mark 2)
        setMarkBits(recordAt(2), MarkFileSelected); // CLARK stored "+", toggled back
        toggleSelect(2, false);
        setMarkBits(recordAt(3), MarkFileSelected); // DAVIS stored "+"
        toggleSelect(4, true);                      // EVANS deletion-marked
        toggleP(5);                                 // FOX in P
        setMarkBits(recordAt(0), MarkEdited);
        std::string tmpl = card({"NAME", "STREET"});
        std::memcpy(rs.cardTemplate.data(), tmpl.c_str(), tmpl.size() + 1);
        rs.hasTemplate = true;
        rs.numberCursor = 321;
        process().currentFileName = "CARDS.VOK";
        countMarks();
    }
};

TEST_F(RoundTripTest, TextAndSnapshotGiveTheSameCards) {
    fillStore();
    std::vector<int> states;
    for (std::uint32_t p = 0; !isEndMarker(p); p = nextRecord(p))
        states.push_back(cardState(p));
    saveCardFile(true);
    ASSERT_TRUE(dataExists("CARDS.VOK"));
    ASSERT_TRUE(dataExists("CARDS.BIN"));
    EXPECT_EQ(recordStore().changeCount, 0);
    std::vector<Card> saved = cards();
    // Written states took their stored form; none and toggled-back kept theirs.
    EXPECT_EQ(saved[1].mark, MarkFileSelected);
    EXPECT_EQ(saved[2].mark, 3);
    EXPECT_EQ(saved[3].mark, MarkFileSelected);
    EXPECT_EQ(saved[4].mark, MarkFileDeletion);
    EXPECT_EQ(saved[5].mark, MarkFileP);
    EXPECT_EQ(saved[0].mark, MarkEdited);

    std::string text = readData("CARDS.VOK");
    EXPECT_EQ(text.substr(0, 5), ".t1\r\n");
    EXPECT_NE(text.find("+00002\r\nBAKER|1 ROAD||||0123 1|HOME||||\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n00003\r\nCLARK"), std::string::npos);
    EXPECT_NE(text.find("-00005\r\nEVANS"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 6), std::string("00321\x1A"));

    // From the snapshot: everything, the editor's mark included.
    resetStore();
    ASSERT_EQ(openNamed("CARDS.VOK"), LoadDone);
    EXPECT_EQ(cards(), saved);
    EXPECT_EQ(recordStore().numberCursor, 321);
    EXPECT_TRUE(recordStore().hasTemplate);

    // From the text: same texts, numbers and states, the template, the cursor.
    tp.files.remove("C:\\DATA\\CARDS.BIN");
    resetStore();
    recordStore().hasTemplate = false;
    ASSERT_EQ(openNamed("CARDS.VOK"), LoadDone);
    std::vector<Card> loaded = cards();
    ASSERT_EQ(loaded.size(), saved.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(loaded[i].text, saved[i].text);
        EXPECT_EQ(loaded[i].number, saved[i].number);
        EXPECT_EQ(cardState(recordAt(static_cast<int>(i))), states[i]) << i;
    }
    EXPECT_EQ(std::string(recordStore().cardTemplate.data()), card({"NAME", "STREET"}));
    EXPECT_EQ(recordStore().numberCursor, 321);
}

TEST_F(RoundTripTest, SecondSaveKeepsTheFirstAsBackup) {
    fillStore();
    saveCardFile(true);
    std::string first = readData("CARDS.VOK");
    deleteAt(0);
    saveCardFile(true);
    EXPECT_EQ(readData("CARDS.BAK"), first);
    EXPECT_NE(readData("CARDS.VOK"), first);
    EXPECT_FALSE(dataExists("VK$SAVE.TMP"));
}

TEST_F(RoundTripTest, AFailedWriteLeavesFileBackupAndSnapshot) {
    fillStore();
    saveCardFile(true);
    deleteAt(0);
    saveCardFile(true);
    const std::string file = readData("CARDS.VOK"), backup = readData("CARDS.BAK"),
                      snapshot = readData("CARDS.BIN");
    // The temporary file cannot be created: a directory has its name.
    ASSERT_TRUE(tp.files.makeDirectory("C:\\DATA\\VK$SAVE.TMP"));
    deleteAt(0);
    recordStore().changeCount = 5;
    tp.pushKey(KeySpace);
    EXPECT_EQ(saveCardFile(true), 0);
    EXPECT_EQ(readData("CARDS.VOK"), file);
    EXPECT_EQ(readData("CARDS.BAK"), backup);
    EXPECT_EQ(readData("CARDS.BIN"), snapshot);
    EXPECT_EQ(recordStore().changeCount, 5);
    EXPECT_NE(tp.screenText().find("M388"), std::string::npos);
}

TEST_F(RoundTripTest, OnlyTheMarkedCards) {
    fillStore();
    saveCardFile(true);
    ASSERT_TRUE(dataExists("CARDS.BIN"));
    const std::string whole = readData("CARDS.VOK");
    recordStore().changeCount = 3;
    // Onto the open card file, the marked cards alone are asked for first;
    // "no" starts the dialogue again, and Esc there leaves it.
    tp.pushText("M");     // only the marked cards
    tp.pushKey(KeyEnter); // the offered name
    tp.pushText("N");
    tp.pushKey(KeyEnter);
    tp.pushKey(KeyEsc);
    saveCardFile(false);
    EXPECT_EQ(readData("CARDS.VOK"), whole);
    EXPECT_TRUE(dataExists("CARDS.BIN"));

    tp.pushText("M");
    tp.pushKey(KeyEnter);
    tp.pushText("Y");
    tp.pushKey(KeyEnter);
    saveCardFile(false);
    std::string text = readData("CARDS.VOK");
    EXPECT_EQ(text.find(".t1"), std::string::npos);
    EXPECT_EQ(text.find("ADAMS"), std::string::npos);
    EXPECT_EQ(text.find("CLARK"), std::string::npos);
    EXPECT_NE(text.find("BAKER"), std::string::npos);
    EXPECT_EQ(readData("CARDS.BAK"), whole);
    EXPECT_FALSE(dataExists("CARDS.BIN"));
    EXPECT_EQ(process().currentFileName, "CARDS.VOK");
    // The store was not saved: the changes still count, quitting asks.
    EXPECT_EQ(recordStore().changeCount, 3);
}

// An export offers the name without ".VOK", writes its own format, and
// leaves the store's changes to be saved.
TEST_F(RoundTripTest, AnExportNeverLandsOnTheCardFile) {
    fillStore();
    saveCardFile(true);
    const std::string whole = readData("CARDS.VOK");
    recordStore().changeCount = 2;
    clearMarks(ClearAllMarks);
    fileState().fileKind = KindAnyAsTextList;
    tp.pushKey(KeyEnter); // the offered name
    tp.onKeysExhausted = [](TestPlatform& p) { p.pushKey(KeyEsc); };
    saveCardFile(false);
    EXPECT_EQ(readData("CARDS.VOK"), whole);
    ASSERT_TRUE(dataExists("CARDS"));
    EXPECT_EQ(readData("CARDS").find("00001"), std::string::npos);
    EXPECT_NE(readData("CARDS").find("ADAMS\r\n1 ROAD"), std::string::npos);
    EXPECT_EQ(process().currentFileName, "CARDS.VOK");
    EXPECT_EQ(recordStore().changeCount, 2);
}

// Only a save of the whole store to its own file clears the parked flag.
TEST_F(RoundTripTest, ASaveOrAnOpenClearsTheParkedFlag) {
    fillStore();
    process().savedStateFlags = SavedStateParked | 0x04;
    saveCardFile(true);
    EXPECT_EQ(process().savedStateFlags, 0x04);
    // A snapshot that still carries the flag (an older program wrote it).
    process().savedStateFlags = SavedStateParked;
    ASSERT_TRUE(writeSnapshot("C:\\DATA\\CARDS.BIN"));
    resetStore();
    ASSERT_EQ(openNamed("CARDS.VOK"), LoadDone);
    EXPECT_EQ(recordStore().count, 6); // from the snapshot
    EXPECT_EQ(process().savedStateFlags & SavedStateParked, 0);
}

TEST_F(RoundTripTest, CsvAndTextListExports) {
    fillStore();
    fileState().fileKind = KindCsvFile;
    process().currentFileName = "BOOK.CSV";
    saveCardFile(true);
    std::string csv = readData("BOOK.CSV");
    EXPECT_EQ(csv.substr(0, 10), "\"ADAMS\",\"\"");
    EXPECT_EQ(csv.substr(csv.size() - 6), std::string("00321\x1A")); // ".CSV" keeps the trailer
    EXPECT_FALSE(dataExists("BOOK.BIN"));

    fileState().fileKind = KindAnyAsCsv;
    process().currentFileName = "BOOK.001";
    saveCardFile(true);
    std::string plain = readData("BOOK.001");
    EXPECT_EQ(plain.substr(plain.size() - 4), "\"\"\r\n");

    fileState().fileKind = KindAnyAsTextList;
    process().currentFileName = "LIST.TXT";
    saveCardFile(true);
    EXPECT_EQ(readData("LIST.TXT").find("ADAMS\r\n1 ROAD\r\n\r\n0123 0\r\nHOME\r\n\r\nBAKER"), 0u);

    // The exports read back through the loader.
    fileState().fileKind = KindAnyAsCsv;
    resetStore();
    ASSERT_EQ(openNamed("BOOK.001"), LoadDone);
    EXPECT_EQ(recordStore().count, 6);
    EXPECT_EQ(std::string(textOf(recordAt(0))),
              card({"ADAMS", "1 ROAD", "", "", "", "0123 0", "HOME"}));
    fileState().fileKind = KindAnyAsTextList;
    resetStore();
    ASSERT_EQ(openNamed("LIST.TXT"), LoadDone);
    EXPECT_EQ(recordStore().count, 6);
}

class MergeTest : public FilesTest {};

TEST_F(MergeTest, IntoItselfAddsOnlyDeletionMarkedCopies) {
    writeData("S.VOK", crlf("00001\n" + bars({"ANNA"}) + "\n-00002\n" + bars({"BERT"}) +
                            "\n00003\n" + bars({"CARL"}) + "\n" + Trailer));
    ASSERT_EQ(openNamed("S.VOK"), LoadDone);
    tp.files.remove("C:\\DATA\\S.BIN");
    tp.pushKey(KeySpace);
    ASSERT_EQ(openNamed("S.VOK", true), LoadDone);
    std::vector<Card> got = cards();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].text, card({"BERT"}));
    EXPECT_EQ(got[2].text, card({"BERT"}));
    EXPECT_EQ(recordStore().changeCount, 1);
    EXPECT_EQ(logLines().back(), "M83");
}

TEST_F(MergeTest, AddedCardsAreSelectedWhenNoneWasMarked) {
    writeData("S.VOK", crlf("00001\n" + bars({"ANNA"}) + "\n" + Trailer));
    ASSERT_EQ(openNamed("S.VOK"), LoadDone);
    writeData("T.VOK", crlf("00001\n" + bars({"ANNA"}) + "\n00002\n" + bars({"ZOE"}) +
                            "\n+00003\n" + bars({"BOB"}) + "\n" + Trailer));
    tp.pushKey(KeySpace);
    ASSERT_EQ(openNamed("T.VOK", true), LoadDone);
    std::vector<Card> got = cards();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].text, card({"ANNA"}));
    EXPECT_EQ(got[1].text, card({"BOB"}));
    EXPECT_EQ(cardState(recordAt(1)), StateSelected); // its own mark
    EXPECT_EQ(got[2].text, card({"ZOE"}));
    EXPECT_EQ(cardState(recordAt(2)), StateSelected); // selected as new
    EXPECT_EQ(cardState(recordAt(0)), StateNone);
    EXPECT_EQ(process().currentFileName, "S.VOK"); // a merge keeps the current file

    // With a card marked before, new cards come in unmarked.
    writeData("U.VOK", crlf("00001\n" + bars({"UMA"}) + "\n" + Trailer));
    tp.pushKey(KeySpace);
    ASSERT_EQ(openNamed("U.VOK", true), LoadDone);
    EXPECT_EQ(std::string(textOf(recordAt(2))), card({"UMA"}));
    EXPECT_EQ(cardState(recordAt(2)), StateNone);
}

TEST_F(LoaderTest, OrganiserCsvImport) {
    fileState().fileKind = KindAnyAsCsv;
    std::string line21 = "\"O'Neil-Smith & Co\",\"x\",\"1 "
                         "Road\",\"\",\"\",\"\",\"\",\"\",\"\",\"0123\",\"Mobile & Car\"";
    for (int i = 11; i < 21; ++i)
        line21 += ",\"\"";
    std::string line20 = "\"SHORT\"";
    for (int i = 1; i < 20; ++i)
        line20 += ",\"\"";
    writeData("BOOK.001", line21 + "\r\n" + line20 + "\r\nnot csv\r\n" + line21);
    logLines().clear();
    ASSERT_EQ(openNamed("BOOK.001"), LoadDone);
    // The short line and the unquoted one are dropped, and the result says so.
    ASSERT_FALSE(logLines().empty());
    EXPECT_EQ(logLines().back(), "2 SKIPPED");
    // The last line has no line end and is still read; the duplicate is kept
    // (an open appends in file order).
    ASSERT_EQ(recordStore().count, 2);
    EXPECT_EQ(std::string(textOf(recordAt(0))),
              card({"O.NEIL,SMITH * CO", "1 ROAD", "", "", "", "0123", "MOBILE & C"}));
    EXPECT_NE(numberOf(recordAt(0)), numberOf(recordAt(1)));
}

// A spreadsheet's UTF-8 export (with its byte order mark) comes in folded to
// the card's characters instead of one "#" per byte; other lines are read as
// the bytes they are.
TEST_F(LoaderTest, Utf8CsvIsFoldedAndCodePageLinesStay) {
    fileState().fileKind = KindAnyAsCsv;
    auto csvLine = [](const std::string& name) {
        std::string line = "\"" + name + "\"";
        for (int i = 1; i < 21; ++i)
            line += ",\"\"";
        return line;
    };
    writeData("UTF8.CSV", "\xEF\xBB\xBF" + csvLine("Lef\xC3\xA8vre") + "\r\n" +
                              csvLine("M\xC3\xBCller") + "\r\n" + csvLine("M\x81LLER") + "\r\n");
    logLines().clear();
    ASSERT_EQ(openNamed("UTF8.CSV"), LoadDone);
    ASSERT_EQ(recordStore().count, 3);
    // An empty label field reads as "." (as for any organiser CSV line).
    EXPECT_EQ(std::string(textOf(recordAt(0))), card({"LEFEVRE", "", "", "", "", "."}));
    EXPECT_EQ(std::string(textOf(recordAt(1))), card({"MULLER", "", "", "", "", "."}));
    // Not UTF-8: the bytes meet the card's own rules, as before.
    EXPECT_EQ(std::string(textOf(recordAt(2))), card({"M#LLER", "", "", "", "", "."}));
}

// A spreadsheet's CSV without quotes gives no card, and the load says why.
TEST_F(LoaderTest, APlainSpreadsheetCsvReportsItsSkippedLines) {
    fileState().fileKind = KindAnyAsCsv;
    writeData("SHEET.CSV", "Name,Street,Phone\r\nSmith,1 Road,0123\r\nJones,2 Road,0456\r\n");
    logLines().clear();
    ASSERT_EQ(openNamed("SHEET.CSV"), LoadDone);
    EXPECT_EQ(recordStore().count, 0);
    ASSERT_FALSE(logLines().empty());
    EXPECT_EQ(logLines().back(), "3 SKIPPED");
    EXPECT_NE(tp.screenText().find("3 SKIPPED"), std::string::npos);
}

TEST_F(LoaderTest, ACardFileWithCsvKindGivesNoCards) {
    writeData("G.VOK", crlf("00001\n" + bars({"A"}) + "\n" + Trailer));
    fileState().fileKind = KindCsvFile;
    writeData("G.CSV", readData("G.VOK"));
    EXPECT_EQ(openNamed("G.CSV"), LoadDone);
    EXPECT_EQ(recordStore().count, 0);
}

} // namespace
} // namespace vok::test

namespace vok::test {
namespace {

TEST_F(LoaderTest, TheDemoCardFileOpensCleanly) {
    const char* source = std::getenv("VOKPC_SOURCE");
    if (source == nullptr)
        GTEST_SKIP() << "VOKPC_SOURCE names the source tree";
    std::ifstream in(std::string(source) + "/tools/demo/DEMO.VOK", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ASSERT_FALSE(bytes.str().empty());
    writeData("DEMO.VOK", bytes.str());
    ASSERT_EQ(openNamed("DEMO.VOK"), LoadDone);
    EXPECT_EQ(recordStore().count, 12);
    countMarks();
    EXPECT_EQ(recordStore().markedCount, 4);
    // The cards lie in sorted order, so a merge of the file finds its own cards.
    for (int i = 1; i < recordStore().count; ++i)
        EXPECT_LT(std::string(textOf(recordAt(i - 1))), std::string(textOf(recordAt(i))));
    // Every field fits its buffer.
    for (std::uint32_t p = 0; !isEndMarker(p); p = nextRecord(p)) {
        CardFields f = splitCardFields(textOf(p), '\n');
        for (int i = 0; i < CardFieldCount; ++i)
            EXPECT_LE(static_cast<int>(f[static_cast<std::size_t>(i)].size()),
                      kFieldSlots[i].width);
    }
}

} // namespace
} // namespace vok::test

namespace vok::test {
namespace {

// Files built from the bytes the readers care about, in random order: every
// one loads or is refused, and the store stays well formed.
TEST_F(LoaderTest, ScrambledFilesNeverHurt) {
    const std::string alphabet =
        std::string("0+-*.tpa\"|,\n\r \x1A", 16) + std::string(1, '\0') + "A9#&";
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        std::size_t length = next() % 3000;
        for (std::size_t i = 0; i < length; ++i)
            bytes += alphabet[next() % alphabet.size()];
        for (FileKind kind : {KindCardFile, KindAnyAsCsv, KindAnyAsTextList, KindCsvFile}) {
            resetStore();
            fileState().fileKind = kind;
            const std::string name = kind == KindCsvFile ? "R.CSV" : "R.VOK";
            writeData(name, bytes);
            tp.onKeysExhausted = [](TestPlatform& t) { t.pushKey(KeySpace); };
            int result = openNamed(name);
            EXPECT_TRUE(result == LoadDone || result == LoadAbandoned) << result;
            for (std::uint32_t p = 0; !isEndMarker(p); p = nextRecord(p))
                ASSERT_LE(textLengthOf(p), CardTextChars);
            ASSERT_EQ(readData(name), bytes);
        }
    }
}

} // namespace
} // namespace vok::test

namespace vok::test {
namespace {

// A field line that begins with a NUL byte, then a line cut by another:
// read without touching bytes outside the line, nothing written to disk.
TEST_F(FilesTest, NulLedFieldLinesAreReadSafely) {
    std::string bytes(".t\n\0\nIYERRIAA|FL 24WU\0\n\0", 25);
    writeData("NUL.VOK", bytes);
    // The format report waits for a key: every wait gets a Space.
    tp.onKeysExhausted = [](TestPlatform& p) { p.pushKey(KeySpace); };
    try {
        openNamed("NUL");
    } catch (const LoadAbortPoint&) {
        // A refused file may unwind to the load recovery point.
    }
    EXPECT_EQ(readData("NUL.VOK"), bytes);
    EXPECT_FALSE(dataExists("NUL.BIN"));
}

} // namespace
} // namespace vok::test

namespace vok::test {
namespace {

// A file that hands out one byte per read, so the screen can be looked at
// while the loader works through it (and once more as it is closed).
class ByteFile : public DosFile {
  public:
    ByteFile(std::unique_ptr<DosFile> file, std::function<void()> onRead)
        : file_(std::move(file)), onRead_(std::move(onRead)) {}
    std::size_t read(void* buffer, std::size_t length) override {
        onRead_();
        return file_->read(buffer, std::min<std::size_t>(length, 1));
    }
    std::size_t write(const void* b, std::size_t n) override { return file_->write(b, n); }
    bool readLine(std::string& line) override { return file_->readLine(line); }
    bool seek(std::uint32_t offset) override { return file_->seek(offset); }
    std::uint32_t length() override { return file_->length(); }
    bool flush() override { return file_->flush(); }
    bool close() override {
        onRead_();
        return file_->close();
    }

  private:
    std::unique_ptr<DosFile> file_;
    std::function<void()> onRead_;
};

class WatchedPlatform : public TestPlatform {
  public:
    std::unique_ptr<DosFile> openFile(const std::string& p, OpenMode m) override {
        std::unique_ptr<DosFile> file = TestPlatform::openFile(p, m);
        if (!file || m != OpenMode::Read)
            return file;
        return std::make_unique<ByteFile>(std::move(file), [this] { seen.insert(screenText()); });
    }
    std::set<std::string> seen;
};

class LoaderScreenTest : public LoaderTest {
  protected:
    void SetUp() override {
        LoaderTest::SetUp();
        setPlatform(&wp);
        wp.files.makeDirectory("C:\\DATA");
        catalog().loadLines(messageTexts(389, {{79, "Reading card %d"},
                                               {82, "%d cards read from %s"},
                                               {86, "MA"},
                                               {124, "OMSDRCK"}}));
    }
    void writeFile(const std::string& name, int cards) {
        std::string text;
        for (int i = 1; i <= cards; ++i)
            text += "0000" + std::to_string(i) + "\n" + bars({"CARD" + std::to_string(i)}) + "\n";
        wp.writeHostFile("C:\\DATA\\" + name, crlf(text + Trailer));
    }
    WatchedPlatform wp;
};

// The progress line counts cards only: the file's end line is none.
TEST_F(LoaderScreenTest, ProgressNeverRunsPastTheCardsRead) {
    for (int cards : {3, 4}) {
        writeFile("F.VOK", cards);
        wp.seen.clear();
        ASSERT_EQ(openNamed("F.VOK"), LoadDone);
        ASSERT_EQ(recordStore().count, cards);
        int highest = 0;
        for (const std::string& s : wp.seen) {
            std::size_t at = s.find("Reading card ");
            if (at != std::string::npos)
                highest = std::max(highest, std::atoi(s.c_str() + at + 13));
        }
        EXPECT_GE(highest, cards - 1) << cards;
        EXPECT_LE(highest, cards) << cards;
    }
}

// An open over unsaved cards: the quit question and the result each stand
// under one title, and the picker's rows are gone under the result.
TEST_F(LoaderScreenTest, ResultReplacesThePickerAndTheTitleStandsOnce) {
    writeFile("A.VOK", 3);
    writeFile("BETA.VOK", 1);
    ASSERT_EQ(openNamed("BETA.VOK"), LoadDone);
    ++recordStore().changeCount;
    std::string question, picker;
    wp.onKeysExhausted = [&](TestPlatform& p) {
        const std::string now = p.screenText();
        if (question.empty() && now.find("M331") != std::string::npos) {
            question = now;
            p.pushText("n"); // keep the cards unsaved
        } else if (picker.empty() && now.find("M74") != std::string::npos) {
            picker = now;
            p.pushText("A\r");
        } else if (p.keyWaitsWithoutKey > 100000) {
            p.pushKey(KeyEsc);
        }
    };
    EXPECT_EQ(loadCardFile(SourceAsk, false), LoadDone);
    auto occurrences = [](const std::string& s, const std::string& what) {
        int n = 0;
        for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(occurrences(question, "M73"), 1) << question;
    EXPECT_EQ(occurrences(picker, "M73"), 1) << picker;
    EXPECT_NE(picker.find("BETA"), std::string::npos) << picker; // the picker lists the files
    const std::string result = wp.screenText();
    EXPECT_NE(result.find("3 cards read from [C:\\DATA\\A.VOK]"), std::string::npos) << result;
    EXPECT_EQ(occurrences(result, "M73"), 1) << result;
    EXPECT_EQ(result.find("BETA"), std::string::npos) << result;
    EXPECT_EQ(result.find("Reading card"), std::string::npos) << result;
    EXPECT_EQ(recordStore().count, 3);
}

} // namespace
} // namespace vok::test
