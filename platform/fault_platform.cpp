// The test platform whose file calls can be made to fail or to stop.
#include "platform/fault_platform.h"

namespace vok {

FaultPlatform::FaultPlatform() {
    resetFaults();
}

void FaultPlatform::resetFaults() {
    faults_ = FileFaults{};
    faults_.onKill = [] { throw Killed{}; };
    files.setFaults(&faults_);
}

void FaultPlatform::failAt(long n, int error) {
    resetFaults();
    faults_.failAt(n, error);
}

void FaultPlatform::killAt(long n) {
    resetFaults();
    faults_.killAt(n);
}

} // namespace vok
