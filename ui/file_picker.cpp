// The file picker, the choice list, the protected names, the existence test
// and the path builders.
#include "ui/file_picker.h"

#include "core/message_catalog.h"
#include "core/process.h"
#include "store/record_access.h"
#include "store/record_store.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text_format.h"

#include <cctype>
#include <cstring>
#include <iterator>

namespace vok {

namespace {

// clang-format off
constexpr const char* kProtectedNames[] = {
    ".EXE", ".COM", ".BAT", ".LOG", ".ZIP", ".PIF", ".BAK", ".OBJ", ".ICO", ".ICN",
    ".BIN", ".CMD", "MSGS.", "VOK_", "VK$", ".INI", "VOKPI", "OPT_", "PTYPE",
};
// clang-format on
static_assert(std::size(kProtectedNames) == 19);

constexpr const char* AnyFileSuffix = "\\*.*";
constexpr int ListColumn = 6;
constexpr int ListRightEdge = 75;
constexpr int ListLastRow = 19;
// The two kept title zones count too, so at most 124 entries can be clicked; later ones are still
// drawn.
constexpr int ListZoneLimit = 126;
constexpr int KeptTitleZones = 2;
constexpr int HeadingExtra = 7;
constexpr int DirHeadingExtra = 9;
constexpr int ChoiceAppendPosition = 99;

void drawHeadingLine(int row, std::size_t length) {
    gotoXY(ListColumn, row + 1);
    setAttribute(AttrNormal);
    writeText(std::string(length, static_cast<char>(BoxDoubleHorizontal)));
}

// The entries in columns from row + 3, each with its zone, and the key bar.
void drawEntries(int row) {
    const int count = recordStore().count;
    int y = row + 3;
    // With row greater than 16 no entry fits and just the key bar appears, yet the callers still
    // return the full count.
    if (y <= ListLastRow) {
        gotoXY(ListColumn, y);
        setAttribute(AttrHighlight);
        for (int i = 0; i < count; ++i) {
            std::string entry = textOf(recordAt(i));
            int length = static_cast<int>(entry.size());
            // Names are not split across rows: at column 70 a name of 5 characters stays (75), one
            // of 6 moves to the next row (76).
            if (whereX() + length > ListRightEdge) {
                ++y;
                if (y > ListLastRow)
                    break;
                gotoXY(ListColumn, y);
            }
            int first = cursorScreenColumn();
            int screenRow = cursorScreenRow();
            writeText(entry + "  ");
            if (zoneCount() < ListZoneLimit)
                addClickZone(first, screenRow, first + length - 1, screenRow,
                             static_cast<std::uint16_t>(KeyListEntry + i));
        }
        setAttribute(AttrNormal);
    }
    setWindow(2, 1, 79, 25);
    setAttribute(AttrNormal);
    showTitleWithZones(message(MsgPickerKeyBar), 25, -1, -1, {KeyUp, KeyDown, KeyEnter, KeySpace});
    setWindow(WindowContent);
}

} // namespace

// The pattern picks the mode: exactly "\*.*" lists directories, a longer one containing it
// ("C:\X\*.*") lists files with extensions, another ("C:\X\*.CRD") lists them without. The
// secondary list and the zones are already reset when 0 is returned.
int listFiles(const std::string& pattern, int row) {
    openSecondaryList();
    setZoneCount(KeptTitleZones);
    const bool dirMode = pattern == AnyFileSuffix;
    const bool keepExtension = pattern.find(AnyFileSuffix) != std::string::npos;
    const ProcessState& p = process();
    std::string searchPath = dirMode ? p.browseDrive + AnyFileSuffix : pattern;
    // A browse drive of "C:" gives "C:\" here, which directory mode inserts first so that the root
    // itself can be picked.
    std::string drivePart = searchPath.substr(0, 3);
    if (dirMode)
        insertSorted(drivePart.c_str(), 0, 0, 0);

    for (const DirEntry& hit : platform().findFiles(searchPath, true)) {
        if (hit.name.empty() || hit.name[0] == '.')
            continue;
        bool isDirectory = (hit.attributes & AttrDirectory) != 0;
        std::string name = dirMode ? drivePart + hit.name : hit.name;
        // The protected test needs the full name: once the extension is cut below, parts such as
        // ".EXE" could no longer match.
        if (isDirectory != dirMode || isProtectedName(name))
            continue;
        // The cut is at the first dot: A.B.CRD becomes A, and a name without a dot stays whole.
        std::string entry;
        if (dirMode)
            entry = name + "\\";
        else if (keepExtension)
            entry = name;
        else
            entry = name.substr(0, name.find('.'));
        if (!entry.empty())
            insertSorted(entry.c_str(), 0, 0, 0);
    }
    const int count = recordStore().count;
    if (count == 0)
        return 0;

    gotoXY(ListColumn, row);
    if (dirMode) {
        writeMarkup(formatText(message(MsgDirectoryHeading), {searchPath}));
        drawHeadingLine(row, pattern.size() + DirHeadingExtra);
    } else {
        writeMarkup(formatText(message(MsgFileListHeading), {pattern}));
        drawHeadingLine(row, pattern.size() + HeadingExtra);
    }
    drawEntries(row);
    return count;
}

// Delimiters are consumed in pairs: with | standing for FEh, "|Yes| or |No|" gives Yes and No. An
// empty pair adds nothing, and an opening delimiter without a partner ends the scan.
int showChoiceList(const std::string& text, int row) {
    openSecondaryList();
    setZoneCount(KeptTitleZones);
    const std::string copy = text;
    std::size_t from = 0;
    for (;;) {
        std::size_t open = copy.find(static_cast<char>(ChoiceDelimiter), from);
        if (open == std::string::npos)
            break;
        std::size_t close = copy.find(static_cast<char>(ChoiceDelimiter), open + 1);
        if (close == std::string::npos)
            break;
        std::string choice = copy.substr(open + 1, close - open - 1);
        if (!choice.empty())
            insertSorted(choice.c_str(), 0, 0, ChoiceAppendPosition);
        // Continuing after the closing delimiter keeps it from opening the next pair, which would
        // turn the text between two choices into a choice.
        from = close + 1;
    }
    const int count = recordStore().count;
    if (count == 0)
        return 0;
    std::string heading = message(MsgChoiceHeading);
    gotoXY(ListColumn, row);
    writeMarkup(heading);
    drawHeadingLine(row, heading.size());
    drawEntries(row);
    return count;
}

// The match is case-sensitive and may lie anywhere in the name: MYVOK_1.TXT is protected,
// vok_1.txt is not.
bool isProtectedName(const std::string& name) {
    for (const char* part : kProtectedNames)
        if (name.find(part) != std::string::npos)
            return true;
    return false;
}

bool fileExists(const std::string& dosPath) {
    if (dosPath.size() >= 2 && dosPath[1] == ':') {
        char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(dosPath[0])));
        // A drive that is not there (an empty floppy) is never asked about,
        // so no critical-error question can come up.
        if (!platform().driveExists(drive))
            return false;
    }
    // Dot names are no hit, so a wildcard path into a directory holding only "." and ".." gives
    // false.
    for (const DirEntry& hit : platform().findFiles(dosPath, true))
        if (!hit.name.empty() && hit.name[0] != '.')
            return true;
    return false;
}

std::string cardFilePath(const std::string& name) {
    ProcessState& p = process();
    // The fallback is stored, so after the first call with an empty drive a later change of
    // browseDrive no longer affects these paths.
    if (p.currentFileDrive.empty())
        p.currentFileDrive = p.browseDrive;
    return p.currentFileDrive + p.currentFileDir + name;
}

std::string browsePath(const std::string& name) {
    const ProcessState& p = process();
    return p.browseDrive + p.browseDir + name;
}

std::string programPath(const std::string& name) {
    const ProcessState& p = process();
    return p.programDrive + p.programDir + name;
}

std::string programPath() {
    std::string path = programPath(std::string());
    // The last character goes whatever it is, so programDir must end in a backslash: "C:" and
    // "\VOK\" give "C:\VOK". pop_back on an empty string would be undefined.
    if (!path.empty())
        path.pop_back();
    return path;
}

bool programFileExists(const std::string& name) {
    return fileExists(programPath(name));
}

} // namespace vok
