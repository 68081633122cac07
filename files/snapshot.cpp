// The snapshot: a 516-byte header with the current-file state and the
// record area exactly as it lies in memory. It makes opening a card file a
// single read, and it carries the parked cards of VOK_$BF.DAT from one run
// to the next.
#include "files/card_files.h"

#include "core/process.h"
#include "files/file_state.h"
#include "link/dial_out.h"
#include "platform/platform.h"
#include "store/fields.h"
#include "store/record_access.h"
#include "store/record_store.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vok {

namespace {

constexpr std::uint16_t SnapshotSignature = 0xF5E1;
constexpr std::size_t HeaderBytes = 516;
constexpr std::uint32_t BytesBehindEndMarker = 20;
constexpr std::size_t WriteChunkBytes = 61440;
constexpr const char* ParkedFileName = "VOK_$BF.DAT";
constexpr std::uint8_t MarkBitsMask = 0x3F;

// clang-format off
// Header fields: offset and size in bytes.
struct HeaderField { std::size_t offset; std::size_t size; };
constexpr HeaderField HdrSignature     {  0,   2};
constexpr HeaderField HdrBrowseDrive   {  2,   4};
constexpr HeaderField HdrBrowseDir     {  6,  66};
constexpr HeaderField HdrFileDrive     { 72,   4};
constexpr HeaderField HdrFileDir       { 76,  66};
constexpr HeaderField HdrFileName      {142,  16};
constexpr HeaderField HdrLogPath       {158,  64};
constexpr HeaderField HdrCount         {222,   2};
constexpr HeaderField HdrNumberCursor  {224,   2};
constexpr HeaderField HdrChangeCount   {226,   2};
constexpr HeaderField HdrFlaggedCount  {228,   2};
constexpr HeaderField HdrStateFlags    {230,   2};
constexpr HeaderField HdrTemplate      {232, 259};
constexpr HeaderField HdrDialNumber    {491,  25};
// clang-format on
static_assert(HdrDialNumber.offset + HdrDialNumber.size == HeaderBytes);
static_assert(HdrTemplate.size == CardTextBytes);

using Header = std::array<std::uint8_t, HeaderBytes>;

void putWord(Header& h, HeaderField f, std::uint16_t v) {
    h[f.offset] = static_cast<std::uint8_t>(v & 0xFF);
    h[f.offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t getWord(const Header& h, HeaderField f) {
    return static_cast<std::uint16_t>(h[f.offset] | (h[f.offset + 1] << 8));
}

// False when the text does not fit with its zero byte.
bool putText(Header& h, HeaderField f, const std::string& text) {
    if (text.size() >= f.size)
        return false;
    std::memcpy(h.data() + f.offset, text.data(), text.size());
    return true;
}

std::string getText(const Header& h, HeaderField f) {
    const char* start = reinterpret_cast<const char*>(h.data() + f.offset);
    std::size_t length = 0;
    while (length < f.size - 1 && start[length] != '\0')
        ++length;
    return std::string(start, length);
}

// Empties the store and the current-file state before a snapshot is taken in.
void resetForSnapshot() {
    RecordStore& rs = recordStore();
    closeSecondaryList();
    resetStore();
    rs.fieldCount = CardFieldCount;
    rs.savedCount = 0;
    rs.changeCount = 0;
    process().currentFileName.clear();
    fileState().cardLogPath.clear();
}

bool buildHeader(Header& h) {
    const ProcessState& ps = process();
    const RecordStore& rs = recordStore();
    h.fill(0);
    putWord(h, HdrSignature, SnapshotSignature);
    bool fits =
        putText(h, HdrBrowseDrive, ps.browseDrive) && putText(h, HdrBrowseDir, ps.browseDir) &&
        putText(h, HdrFileDrive, ps.currentFileDrive) &&
        putText(h, HdrFileDir, ps.currentFileDir) && putText(h, HdrFileName, ps.currentFileName) &&
        putText(h, HdrLogPath, fileState().cardLogPath);
    if (!fits)
        return false;
    putWord(h, HdrCount, static_cast<std::uint16_t>(rs.count));
    putWord(h, HdrNumberCursor, static_cast<std::uint16_t>(rs.numberCursor));
    putWord(h, HdrChangeCount, static_cast<std::uint16_t>(rs.changeCount));
    putWord(h, HdrFlaggedCount, static_cast<std::uint16_t>(rs.flaggedCount));
    putWord(h, HdrStateFlags, ps.savedStateFlags);
    if (rs.hasTemplate) {
        std::size_t length = strnlen(rs.cardTemplate.data(), CardTextBytes - 1);
        std::memcpy(h.data() + HdrTemplate.offset, rs.cardTemplate.data(), length);
    }
    std::string number = dialOutState().dialNumber;
    number.resize(std::min(number.size(), HdrDialNumber.size - 1));
    putText(h, HdrDialNumber, number);
    return true;
}

// True for a card text the views can take apart: at most the card's
// fields (a CSV card keeps one line feed behind the last), each within its
// width, no control bytes but the line feeds between them.
bool soundCardText(const char* text) {
    int field = 0;
    int width = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n') {
            ++field;
            width = 0;
            continue;
        }
        if (static_cast<unsigned char>(*c) < ' ' || field >= CardFieldCount ||
            ++width > kFieldSlots[field].width)
            return false;
    }
    return field <= CardFieldCount;
}

// The record area as the writer leaves it: every card sound, marks within
// their six bits, numbers inside the bitmap and each used once, as many
// cards as the header counts.
bool soundArea(const Header& header, int cards) {
    if (getWord(header, HdrCount) != cards)
        return false;
    std::vector<bool> used(HighestNumber + 1, false);
    for (std::uint32_t place = 0; !isEndMarker(place); place = nextRecord(place)) {
        int number = std::abs(static_cast<int>(numberOf(place)));
        if (number < 1 || number > HighestNumber || used[number] || markOf(place) > MarkBitsMask ||
            !soundCardText(textOf(place)))
            return false;
        used[number] = true;
    }
    return true;
}

} // namespace

bool writeSnapshot(const std::string& path) {
    closeSecondaryList();
    Header header;
    if (!buildHeader(header)) {
        // The store's file has moved where no snapshot can follow it.
        if (platform().fileExists(path))
            platform().deleteFile(path);
        return false;
    }
    const std::uint32_t areaBytes = bytesInUse() + BytesBehindEndMarker;
    return replaceFile({path, {}, {}}, [&](DosFile& file) {
               if (file.write(header.data(), header.size()) != header.size())
                   return false;
               const std::uint8_t* bytes = area();
               for (std::uint32_t done = 0; done < areaBytes;) {
                   std::size_t piece = std::min<std::size_t>(WriteChunkBytes, areaBytes - done);
                   if (file.write(bytes + done, piece) != piece)
                       return false;
                   done += static_cast<std::uint32_t>(piece);
               }
               return true;
           }) == ReplaceResult::Replaced;
}

int readSnapshot(const std::string& path, bool keepLocation) {
    std::unique_ptr<DosFile> file = platform().openFile(path, OpenMode::Read);
    if (!file)
        return 0;
    Header header{};
    std::size_t got = file->read(header.data(), header.size());
    resetForSnapshot();
    if (got != header.size() || getWord(header, HdrSignature) != SnapshotSignature)
        return 0;

    // A record area that the store cannot hold whole is refused rather than
    // cut: the card file's text is then read instead.
    const std::uint32_t fileBytes = file->length();
    const std::uint32_t areaBytes = fileBytes > HeaderBytes ? fileBytes - HeaderBytes : 0;
    const std::uint32_t largestArea = storeSize() + BytesBehindEndMarker - RecordOverhead;
    if (areaBytes < RecordOverhead || areaBytes > largestArea)
        return 0;
    // The area goes from the file straight into the store, in one read.
    AreaLoad load = loadAreaInPlace(
        areaBytes, [&file](std::uint8_t* to, std::size_t n) { return file->read(to, n); });
    file->close();
    // Garbage behind a good signature reads the text instead.
    if (!load.complete || bytesInUse() + RecordOverhead > areaBytes ||
        !soundArea(header, load.cards)) {
        resetForSnapshot();
        return 0;
    }

    ProcessState& ps = process();
    RecordStore& rs = recordStore();
    if (!keepLocation) {
        ps.browseDrive = getText(header, HdrBrowseDrive);
        ps.browseDir = getText(header, HdrBrowseDir);
    }
    ps.currentFileDrive = getText(header, HdrFileDrive);
    ps.currentFileDir = getText(header, HdrFileDir);
    ps.currentFileName = getText(header, HdrFileName);
    fileState().cardLogPath = getText(header, HdrLogPath);
    // The walk of the area is the count that holds; the header's is only
    // what the writer believed.
    rs.count = static_cast<std::int16_t>(load.cards);
    rs.numberCursor = static_cast<std::int16_t>(getWord(header, HdrNumberCursor));
    rs.changeCount = static_cast<std::int16_t>(getWord(header, HdrChangeCount));
    rs.flaggedCount = static_cast<std::int16_t>(getWord(header, HdrFlaggedCount));
    ps.savedStateFlags = getWord(header, HdrStateFlags);
    rs.hasTemplate = header[HdrTemplate.offset] != 0;
    rs.cardTemplate.fill(0);
    if (rs.hasTemplate)
        std::memcpy(rs.cardTemplate.data(), header.data() + HdrTemplate.offset, CardTextBytes - 1);
    dialOutState().dialNumber = getText(header, HdrDialNumber);

    // The cursor is brought into range before the cards raise it, so it
    // always ends at least at the highest number loaded.
    if (rs.numberCursor < 0 || rs.numberCursor > HighestNumber)
        rs.numberCursor = 0;
    for (std::uint32_t place = 0; !isEndMarker(place); place = nextRecord(place)) {
        int number = std::abs(static_cast<int>(numberOf(place)));
        markNumber(number);
        if (number <= HighestNumber && number > rs.numberCursor)
            rs.numberCursor = static_cast<std::int16_t>(number);
    }
    markIndexStale();
    return 1;
}

bool readParkedCards() {
    return readSnapshot(programFile(ParkedFileName)) == 1;
}

bool writeParkedCards() {
    return writeSnapshot(programFile(ParkedFileName));
}

} // namespace vok
