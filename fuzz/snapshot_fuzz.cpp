// Snapshots and parked cards on any bytes, and the store's own loadArea.
// The first byte picks the reader. A refused snapshot leaves an empty,
// all-zero store; a taken one holds exactly the cards its walk counts,
// keeps the zero rule, has every number entered in the bitmap, splits into
// fields safely, and written again reads back to the same bytes. The file
// read is never changed.
#include "fuzz_support.h"

#include "files/card_files.h"
#include "store/record_access.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using vok::fuzz::check;

constexpr std::uint32_t SmallStore = 0x2000;

int walkedCards() {
    int n = 0;
    for (std::uint32_t p = 0; !vok::isEndMarker(p); p = vok::nextRecord(p))
        ++n;
    return n;
}

void checkArea(const std::uint8_t* data, std::size_t length) {
    using namespace vok;
    RecordStore& rs = recordStore();
    rs.count = 0;
    AreaLoad load = loadArea(data, length);
    const std::uint32_t end = bytesInUse();
    check(load.cards == walkedCards());
    check(end <= std::min<std::size_t>(length, storeSize()));
    check(std::memcmp(area(), data, end) == 0);
    check(fuzz::zeroBehindEndMarker());
}

void checkSnapshot(vok::TestPlatform& tp, const std::string& path, bool parked) {
    using namespace vok;
    RecordStore& rs = recordStore();
    const std::string before = tp.readHostFile(path);
    const int result = parked ? (readParkedCards() ? 1 : 0) : readSnapshot(path);
    check(tp.readHostFile(path) == before);
    check(fuzz::zeroBehindEndMarker());
    if (result != 1) {
        check(result == 0);
        check(rs.count == 0 && bytesInUse() == 0);
        return;
    }
    check(rs.count == walkedCards());
    check(rs.numberCursor >= 0 && rs.numberCursor <= HighestNumber);
    for (std::uint32_t p = 0; !isEndMarker(p); p = nextRecord(p)) {
        int n = numberOf(p);
        n = n < 0 ? -n : n;
        if (n >= 1 && n <= HighestNumber)
            check(numberInUse(n));
        // The cursor stands at the highest number loaded at least.
        if (numberOf(p) >= 1 && numberOf(p) <= HighestNumber)
            check(rs.numberCursor >= numberOf(p));
    }
    for (int position = 0; position < rs.count; ++position) {
        splitCard(position);
        for (int f = 0; f < CardFieldCount; ++f)
            check(std::strlen(fieldBuffer(f)) == static_cast<std::size_t>(fieldWidth(f)));
    }

    const std::uint32_t used = bytesInUse() + RecordOverhead;
    const std::vector<std::uint8_t> bytes(area(), area() + used);
    const int count = rs.count;
    const std::int16_t cursor = rs.numberCursor;
    const std::string name = process().currentFileName;
    const std::string copy = "C:\\DATA\\AGAIN.BIN";
    check(writeSnapshot(copy));
    resetStore();
    check(readSnapshot(copy) == 1);
    check(rs.count == count);
    check(rs.numberCursor == cursor);
    check(process().currentFileName == name);
    check(bytesInUse() + RecordOverhead == used);
    check(std::equal(bytes.begin(), bytes.end(), area()));
    tp.deleteFile(copy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vok;
    if (size == 0)
        return 0;
    TestPlatform& tp = fuzz::platformWithKeys();
    fuzz::startOnce([&] {
        fuzz::loadMessages();
        check(initStore(SmallStore));
        tp.files.makeDirectory("C:\\DATA");
    });
    const std::uint8_t mode = data[0] % 3;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz::resetProgramState();
    ProcessState& ps = process();
    ps.programDrive = ps.browseDrive = ps.currentFileDrive = "C:";
    ps.programDir = "\\PROG\\";
    ps.browseDir = ps.currentFileDir = "\\DATA\\";
    resetStore();

    if (mode == 0) {
        checkArea(data + 1, size - 1);
    } else if (mode == 1) {
        tp.writeHostFile("C:\\DATA\\X.BIN", bytes);
        checkSnapshot(tp, "C:\\DATA\\X.BIN", false);
    } else {
        tp.writeHostFile("C:\\PROG\\VOK_$BF.DAT", bytes);
        checkSnapshot(tp, "C:\\PROG\\VOK_$BF.DAT", true);
    }
    return 0;
}
