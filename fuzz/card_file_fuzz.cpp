// Card files through the loader: the first byte picks the file kind, open
// or merge, whether a full store throws or returns, and (high nibble Fh)
// the whole loader over a file on disk instead of its reading alone over
// the bytes in memory; the rest is the file. Whatever the bytes, the store
// keeps its zero rule, every card and the template stay within 256
// characters, an opened file's numbers are distinct and in range, and the
// file on disk is never touched.
#include "fuzz_support.h"
#include "memory_file.h"

#include "files/card_files.h"
#include "files/card_grammar.h"
#include "store/record_access.h"

#include <cstring>
#include <set>

namespace {

constexpr std::uint32_t SmallStore = 0x2000;

void returnOnFull() {}

void preloadForMerge() {
    const char* cards[] = {"BAKER\n\n\n\n\n0123\nHOME\n\n\n\n", "ADAMS\n\n\n\n\n.\n\n\n\n\n"};
    std::int16_t number = 1;
    for (const char* text : cards) {
        vok::insertSorted(text, number, 0, 0);
        vok::markNumber(number++);
    }
    vok::recordStore().numberCursor = 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vok;
    using vok::fuzz::check;
    if (size == 0)
        return 0;
    TestPlatform& tp = fuzz::platformWithKeys();
    fuzz::startOnce([&] {
        fuzz::loadMessages({{75, "Cannot open %s"},
                            {82, "%d cards read from %s"},
                            {84, "%d cards added, %ld bytes"},
                            {86, "MA"},
                            {124, "OMSDRCK"},
                            {125, "FOCK"},
                            {126, "ODRCK"}});
        check(initStore(SmallStore));
        installTimerHandler();
        tp.files.makeDirectory("C:\\DATA");
    });
    const std::uint8_t mode = data[0];
    const auto kind = static_cast<FileKind>(mode & 3);
    const bool merge = (mode & 4) != 0;
    const bool handlerReturns = (mode & 8) != 0;
    const bool wholeLoader = (mode & 0xF0) == 0xF0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    fuzz::resetProgramState();
    ProcessState& ps = process();
    ps.programDrive = "C:";
    ps.programDir = "\\PROG\\";
    ps.browseDrive = ps.currentFileDrive = "C:";
    ps.browseDir = ps.currentFileDir = "\\DATA\\";
    fileState().fileKind = kind;
    setStoreFullHandler(handlerReturns ? returnOnFull : nullptr);
    resetStore();
    RecordStore& rs = recordStore();
    rs.hasTemplate = false;
    rs.cardTemplate.fill(0);
    if (merge)
        preloadForMerge();
    rs.changeCount = 0;
    rs.flaggedCount = 0;

    if (wholeLoader) {
        int result = 0;
        const std::string name = kind == KindCsvFile ? "F.CSV" : "F.VOK";
        const std::string path = "C:\\DATA\\" + name;
        tp.writeHostFile(path, bytes);
        setOptionValue(Option::File, name);
        ps.currentFileName = "OLD.VOK";
        try {
            result = loadCardFile(SourceStart, merge);
        } catch (const StoreFullError&) {
            // The part of a file that an open took in before the store was
            // full goes under no name, the old file's or its own.
            check(merge || ps.currentFileName.empty());
            // A merge cut short leaves the cards as they were.
            check(!merge || rs.count == 2);
            result = LoadCancelled;
        }
        check(result != LoadNoFiles);
        // A refused merge leaves the cards as they were.
        if (merge && result == LoadAbandoned)
            check(rs.count == 2);
        check(tp.readHostFile(path) == bytes);
        check(!tp.fileExists("C:\\DATA\\F.BIN") && !tp.fileExists("C:\\DATA\\F.BAK"));
    } else {
        fuzz::MemoryFile file(bytes);
        screen().outputSuppressed = true;
        try {
            CardFileRead read = readCardEntries(file, merge, kind);
            check(read.cardsRead <= MaxCardEntries);
            check(merge || rs.count <= read.cardsRead);
        } catch (const StoreFullError&) {
        }
    }
    check(fuzz::zeroBehindEndMarker());
    // The records may fill the store to its last byte: the end marker lies in
    // the spare bytes behind it.
    check(bytesInUse() <= storeSize());
    check(bytesInUse() + RecordOverhead <= areaSize());
    if (rs.hasTemplate)
        check(strnlen(rs.cardTemplate.data(), CardTextBytes) <= CardTextChars);

    int walked = 0;
    std::set<int> numbers;
    bool distinct = true;
    for (std::uint32_t p = 0; !isEndMarker(p); p = nextRecord(p)) {
        ++walked;
        const std::uint32_t length = textLengthOf(p);
        check(length >= 1 && length <= CardTextChars);
        int n = numberOf(p);
        n = n < 0 ? -n : n;
        check(n >= 1 && n <= HighestNumber);
        check(numberInUse(n));
        distinct = numbers.insert(n).second && distinct;
    }
    check(walked == rs.count);
    check(distinct);
    check(rs.numberCursor >= 0 && rs.numberCursor <= HighestNumber);

    // Every card the loader took in can be split into its fields and put
    // back unchanged in length limits.
    for (int position = 0; position < rs.count; ++position) {
        splitCard(position);
        for (int f = 0; f < CardFieldCount; ++f)
            check(std::strlen(fieldBuffer(f)) <= static_cast<std::size_t>(fieldWidth(f)));
    }
    return 0;
}
