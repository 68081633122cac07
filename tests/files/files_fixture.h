// A program state for the card-file tests: the test platform with drive C:
// in a temporary directory, a message catalog of recognisable texts, a
// fresh record store and the browse directory C:\DATA\.
#pragma once

#include "core/message_catalog.h"
#include "core/options.h"
#include "core/process.h"
#include "core/timer.h"
#include "files/card_files.h"
#include "files/file_state.h"
#include "link/link_log.h"
#include "platform/fault_platform.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "support/program_fixture.h"
#include "support/start_up.h"
#include "ui/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vok::test {

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        startUpTo(Stage::Timer, tp,
                  {messageTexts(400, {{86, "MA"},
                                      {124, "OMSDRCK"},
                                      {125, "FOCK"},
                                      {126, "ODRCK"},
                                      {75, "Cannot open %s"},
                                      {82, "%d cards read from %s"},
                                      {84, "%d cards added, %ld bytes"},
                                      {96, "%d cards written to %s"},
                                      {390, "%d NOT READ OF %d"},
                                      {391, "%d SKIPPED"}}),
                   "\\DATA\\", DefaultStoreSize});
    }
    void TearDown() override {
        setStoreFullHandler(nullptr);
        setPlatform(nullptr);
    }

    // The lines of the link log written last, without their time stamps.
    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        const std::string& path = linkLog().linkLogPath;
        if (path.empty() || !platform().fileExists(path))
            return lines;
        std::string text = tp.readHostFile(path);
        constexpr std::size_t StampChars = 19; // " dd/mm/yy hh:mm:ss "
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line.size() > StampChars ? line.substr(StampChars) : line);
            at = end + 1;
        }
        return lines;
    }

    // Opens (or merges) a file of C:\DATA\ as if it had been named on the
    // command line, so no dialogue runs.
    int openNamed(const std::string& name, bool merge = false) {
        setOptionValue(Option::File, name);
        fileState().commandLineNameUsed = false;
        recordStore().changeCount = 0;
        recordStore().flaggedCount = 0;
        return loadCardFile(SourceStart, merge);
    }

    void writeData(const std::string& name, const std::string& bytes) {
        tp.writeHostFile("C:\\DATA\\" + name, bytes);
    }
    std::string readData(const std::string& name) { return tp.readHostFile("C:\\DATA\\" + name); }
    bool dataExists(const std::string& name) { return tp.files.exists("C:\\DATA\\" + name); }

  public:
    // A card of the store: text, number and mark.
    struct Card {
        std::string text;
        int number;
        int mark;
        bool operator==(const Card&) const = default;
    };

  protected:
    // The cards of the store in list order.
    std::vector<Card> cards() {
        std::vector<Card> out;
        for (std::uint32_t p = 0; !isEndMarker(p); p = nextRecord(p))
            out.push_back({textOf(p), numberOf(p), markOf(p)});
        return out;
    }

    void pushLine(const std::string& text) {
        tp.pushText(text);
        tp.pushKey(KeyEnter);
    }

    // Counts file calls; a test may make one fail or stop there.
    FaultPlatform tp;
};

inline std::ostream& operator<<(std::ostream& os, const FilesTest::Card& c) {
    return os << "{" << c.number << "," << c.mark << ",\"" << c.text << "\"}";
}

// A card text of the given fields (the rest empty).
inline std::string card(const std::vector<std::string>& fields) {
    std::string text;
    for (int i = 0; i < CardFieldCount; ++i) {
        if (i > 0)
            text += '\n';
        if (i < static_cast<int>(fields.size()))
            text += fields[static_cast<std::size_t>(i)];
    }
    return text;
}

// The same card as one card-file field line with bars.
inline std::string bars(const std::vector<std::string>& fields) {
    std::string text = card(fields);
    for (char& c : text)
        if (c == '\n')
            c = '|';
    return text;
}

} // namespace vok::test
