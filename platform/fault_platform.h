// The test platform with faults in its file calls: the n-th file call from
// a chosen point fails as a disk error would, or the process "dies" there
// (the call and every later one reach no file, and the running operation
// unwinds with Killed, as far as the test that caught it). Tests run an
// operation once to count its calls, then fault each call in turn and look
// at the files that are left.
#pragma once

#include "platform/file_faults.h"
#include "platform/test_platform.h"

#include <string>

namespace vok {

class FaultPlatform : public TestPlatform {
  public:
    // Thrown at the kill point.
    struct Killed {};

    FaultPlatform();
    // Counting starts again from here; nothing is planned.
    void resetFaults();
    void failAt(long n, int error = EIO);
    void killAt(long n);
    // Calls counted since resetFaults.
    long fileCalls() const { return faults_.calls(); }
    bool killed() const { return faults_.killed(); }
    bool failedOn(FileCall call) const { return faults_.failedOn(call); }

  private:
    FileFaults faults_;
};

} // namespace vok
