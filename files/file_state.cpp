// The card files' state and the small name helpers the dialogues share.
#include "files/file_state.h"

#include "core/process.h"
#include "platform/platform.h"
#include "views/card_search.h"

namespace vok {

// Holds the one FileState that the program shares and answers the dialogues' questions about names
// and paths by cutting and comparing strings; only removeIfPresent() touches the disk.
FileState& fileState() {
    static FileState state;
    return state;
}

std::string currentBaseName() {
    const std::string& name = process().currentFileName;
    // Without a dot, find gives npos and the whole name is returned.
    return name.substr(0, name.find('.'));
}

std::string currentFilePath() {
    const ProcessState& ps = process();
    if (ps.currentFileName.empty())
        return std::string();
    return ps.currentFileDrive + ps.currentFileDir + ps.currentFileName;
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool sameFile(const std::string& a, const std::string& b) {
    // Testing one side is enough: if only b is empty, the comparison fails anyway.
    return !a.empty() && upper(a) == upper(b);
}

bool removeIfPresent(const std::string& path) {
    Platform& p = platform();
    // A missing file counts as success, so callers can clear leftovers without asking first.
    return !p.fileExists(path) || p.deleteFile(path);
}

std::string kindExtension(int kind) {
    if (kind == KindCardFile)
        return ".VOK";
    if (kind == KindCsvFile)
        return ".CSV";
    return std::string();
}

std::string kindPatternExtension(int kind) {
    std::string ext = kindExtension(kind);
    return ext.empty() ? std::string(".*") : ext;
}

EditContext nameFieldContext() {
    EditContext context;
    context.fileKind = fileState().fileKind;
    context.searchList = searchCards;
    return context;
}

bool isPlainFileName(const std::string& name) {
    // The two dots are looked for anywhere, so a name like A..B is refused too.
    if (name.empty() || name.find("..") != std::string::npos)
        return false;
    return name.find_first_of("\\/:") == std::string::npos;
}

} // namespace vok
