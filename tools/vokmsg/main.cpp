// vokmsg: the message-file tool.
//   vokmsg scramble IN OUT       writes the scrambled form of a plain file
//   vokmsg check FILE [--count N] reads FILE as the catalog does and lists
//                                 every problem, one per line
// Exit status: 0 done or clean, 1 problems found or the file failed,
// 2 wrong usage.
#include "core/standard_options.h"
#include "tools/vokmsg/checker.h"
#include "tools/vokmsg/message_reader.h"
#include "tools/vokmsg/scrambler.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitProblems = 1;
constexpr int ExitUsage = 2;

int usage() {
    std::fputs("usage: vokmsg scramble IN OUT\n"
               "       vokmsg check FILE [--count N]\n",
               stderr);
    return ExitUsage;
}

// Nothing is written unless the whole file scrambles without errors: the input is read into
// memory, converted there, and only then written and renamed into place. Until the rename, a file
// that already stands at out is left as it was.
int runScramble(const std::string& in, const std::string& out) {
    std::string plain;
    if (!vok::msgtool::readFileBytes(in, plain)) {
        std::fprintf(stderr, "vokmsg: cannot read %s\n", in.c_str());
        return ExitProblems;
    }
    std::string scrambled;
    std::vector<std::string> errors;
    if (!vok::msgtool::scrambleMessageBytes(plain, scrambled, errors)) {
        for (const std::string& e : errors)
            std::fprintf(stderr, "%s:%s\n", in.c_str(), e.c_str());
        return ExitProblems;
    }
    // Written beside the target first, so a failed write leaves no half file.
    std::string temp = out + ".tmp";
    {
        // Binary mode keeps line ends and scrambled bytes from being translated. The stream lives
        // in this inner block so that it is flushed and closed before the rename below.
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file.write(scrambled.data(), static_cast<std::streamsize>(scrambled.size()));
        if (!file) {
            std::fprintf(stderr, "vokmsg: cannot write %s\n", temp.c_str());
            std::remove(temp.c_str());
            return ExitProblems;
        }
    }
    if (std::rename(temp.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "vokmsg: cannot write %s\n", out.c_str());
        std::remove(temp.c_str());
        return ExitProblems;
    }
    return ExitOk;
}

// Problems go to stdout and a failed read to stderr, so a redirected list holds nothing but
// problems. The path also chooses the language for the check; count is the number of messages
// expected in the file.
int runCheck(const std::string& path, int count) {
    vok::msgtool::MessageFile file;
    std::string error;
    if (!vok::msgtool::readMessageFile(path, file, error)) {
        std::fprintf(stderr, "vokmsg: %s\n", error.c_str());
        return ExitProblems;
    }
    std::vector<vok::msgtool::Problem> problems =
        vok::msgtool::checkMessageFile(file, count, vok::msgtool::languageOfPath(path));
    for (const vok::msgtool::Problem& p : problems)
        std::printf("%s\n", vok::msgtool::formatProblem(path, p).c_str());
    return problems.empty() ? ExitOk : ExitProblems;
}

} // namespace

constexpr const char* HelpText =
    R"(Usage: vokmsg scramble IN OUT
       vokmsg check FILE [--count N]
       vokmsg --help | --version

scramble  writes the scrambled form of the message file IN to OUT.
check     checks a message file: numbering, placeholders, letter lists,
          bracketed items, widths where the screens draw each text, menu
          letters; N is the number of messages expected.

Exit status: 0 done and no problems; 1 problems found or a file that
cannot be read or written; 2 wrong words on the command line.
)";

int main(int argc, char** argv) {
    if (auto option = vok::standardOption(argc, argv))
        return vok::answerStandardOption(*option, "vokmsg", HelpText);
    std::vector<std::string> args(argv + 1, argv + argc);
    // A scramble with more or fewer than two file names does not match here and ends at the usage
    // text at the bottom.
    if (args.size() == 3 && args[0] == "scramble")
        return runScramble(args[1], args[2]);
    if (!args.empty() && args[0] == "check") {
        std::string path;
        int count = vok::msgtool::ExpectedMessageCount;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--count" && i + 1 < args.size()) {
                char* end = nullptr;
                // The increment takes the number along with its option, so the loop does not see
                // it again as a path. When --count is given twice, the last one counts.
                long n = std::strtol(args[++i].c_str(), &end, 10);
                // The whole word must be a number: for 12x the conversion stops at x, which is not
                // the end. An overflowing number comes back as LONG_MAX or LONG_MIN and falls
                // outside 0 to 100000, so the cast to int below loses nothing.
                if (*end != '\0' || n < 0 || n > 100000)
                    return usage();
                count = static_cast<int>(n);
            } else if (path.empty()) {
                path = args[i];
            } else {
                return usage();
            }
        }
        if (path.empty())
            return usage();
        return runCheck(path, count);
    }
    return usage();
}
