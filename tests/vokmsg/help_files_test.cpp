// The shipped help directories: every language has the English topics, and
// every text line fits the help window and shows as it is written.
#include "tools/vokmsg/message_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace vok::msgtool {
namespace {

namespace fs = std::filesystem;

// Text lines start at column 6 of the help window and are cut at 79.
constexpr std::size_t HelpLineCells = 79 - 6;

// A non-empty VOKPC_SOURCE in the environment wins over the path compiled in, so an already built
// test can be pointed at another source tree.
std::string shareDir() {
    const char* env = std::getenv("VOKPC_SOURCE");
    return std::string(env && *env ? env : VOKPC_SOURCE_DIR) + "/share";
}

// File names without their directory, held in a set so that two directories compare equal whatever
// order the file system lists them in.
std::set<std::string> topics(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Only directories whose name starts with HELP- count: rfind with position 0 can match at the
// start alone. They are sorted because directory iteration has no fixed order, and failures should
// come in the same order on every run.
std::vector<fs::path> helpDirs() {
    std::vector<fs::path> dirs;
    for (const auto& entry : fs::directory_iterator(shareDir()))
        if (entry.is_directory() && entry.path().filename().string().rfind("HELP-", 0) == 0)
            dirs.push_back(entry.path());
    std::sort(dirs.begin(), dirs.end());
    return dirs;
}

// Splits at LF and drops one CR before it. A final line end adds no empty line: "a\r\n\r\nb\r\n"
// gives "a", "" and "b". Empty lines inside the text are kept, so the line numbers in failure
// messages stay right.
std::vector<std::string> lines(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        std::string line =
            bytes.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
    return out;
}

// Cells a text line takes: the bars and the colour switches are not shown.
std::size_t cells(const std::string& line) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A caret takes the character behind it along, so both count nothing: "^1ab|c|" takes 3
        // cells. Square brackets do count.
        if (line[i] == '^') {
            ++i;
            continue;
        }
        if (line[i] != '|')
            ++n;
    }
    return n;
}

TEST(ShippedHelp, EveryLanguageHasTheEnglishTopics) {
    const std::set<std::string> english = topics(shareDir() + "/HELP-UK");
    // Without this check, empty directories would all match each other and the test would pass on
    // nothing.
    ASSERT_FALSE(english.empty());
    for (const fs::path& dir : helpDirs())
        EXPECT_EQ(topics(dir), english) << dir.filename().string();
}

TEST(ShippedHelp, TextLinesFitAndShowAsWritten) {
    for (const fs::path& dir : helpDirs()) {
        for (const std::string& topic : topics(dir)) {
            std::string bytes;
            ASSERT_TRUE(readFileBytes((dir / topic).string(), bytes));
            const std::string where = dir.filename().string() + "/" + topic;
            int lineNo = 0;
            for (const std::string& line : lines(bytes)) {
                ++lineNo;
                if (!line.empty() && line[0] == '.')
                    continue; // a dot command
                EXPECT_LE(cells(line), HelpLineCells) << where << ":" << lineNo << " is cut";
                for (unsigned char delimiter : {'\'', '\xAE', '\xFD'})
                    EXPECT_EQ(line.find(static_cast<char>(delimiter)), std::string::npos)
                        << where << ":" << lineNo
                        << " holds a byte that highlights with some country code";
                // The three marks are counted together, so "[a]" gives 2 and passes, while "|a"
                // gives 1 and is reported.
                auto marks = std::count_if(line.begin(), line.end(),
                                           [](char c) { return c == '[' || c == ']' || c == '|'; });
                EXPECT_EQ(marks % 2, 0) << where << ":" << lineNo << " leaves a highlight open";
            }
        }
    }
}

} // namespace
} // namespace vok::msgtool
