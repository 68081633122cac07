/*
 * Renders a test platform's screen as text and compares it byte by byte with a stored copy.
 * screenFile builds the text, goldenPath finds the stored copy, and expectGoldenScreen either
 * writes the text there or fails with the position of the first difference, worked back from its
 * byte offset.
 */
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vok::test {

namespace {

constexpr int Rows = 25;
constexpr int Columns = 80;

// 25 rows of the characters, a line "--", then 25 rows of two hex digits
// an attribute.
std::string screenFile(const TestPlatform& tp) {
    std::string file;
    for (int row = 0; row < Rows; ++row)
        file += tp.rowText(row) + "\n";
    file += "--\n";
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", tp.attrAt(column, row));
            file += hex;
        }
        file += "\n";
    }
    return file;
}

// Beside this file's folder, wherever the test runs from.
std::string goldenPath(const std::string& name) {
    // The last /support/ in the path is the one cut, so a checkout below another folder of that
    // name still resolves.
    std::string here = __FILE__;
    std::string tests = here.substr(0, here.rfind("/support/"));
    return tests + "/golden/" + name + ".screen";
}

} // namespace

void expectGoldenScreen(const TestPlatform& tp, const std::string& name) {
    const std::string path = goldenPath(name);
    const std::string got = screenFile(tp);
    const char* regenerate = std::getenv("VOKPC_GOLDEN");
    if (regenerate && std::string(regenerate) == "1") {
        // Writing returns before the comparison, so a regenerating run checks nothing about the
        // screen.
        std::ofstream(path, std::ios::binary) << got;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path << " is missing; VOKPC_GOLDEN=1 writes it";
    std::stringstream want;
    want << in.rdbuf();
    if (want.str() == got)
        return;
    // The first differing cell, by row and column as the screen counts them.
    const std::string w = want.str();
    std::size_t at = 0;
    while (at < w.size() && at < got.size() && w[at] == got[at])
        ++at;
    const std::size_t attributesAt = got.find("--\n") + 3;
    const bool inAttributes = at >= attributesAt;
    const std::size_t offset = inAttributes ? at - attributesAt : at;
    const std::size_t lineLength = inAttributes ? 2 * Columns + 1 : Columns + 1;
    const std::size_t row = offset / lineLength + 1;
    const std::size_t column = (offset % lineLength) / (inAttributes ? 2 : 1) + 1;
    ADD_FAILURE() << name << ": the " << (inAttributes ? "attribute" : "character") << " at row "
                  << row << ", column " << column << " differs from " << path
                  << " (VOKPC_GOLDEN=1 rewrites it)\nscreen now:\n"
                  << got.substr(0, attributesAt);
}

} // namespace vok::test
