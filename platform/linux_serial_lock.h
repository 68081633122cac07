// Holding a serial device the way Linux serial programs agree on: flock on
// the open device, and a UUCP lock file (LCK..name in the lock directory,
// the holder's PID in ASCII, ten characters and a newline). A lock file
// whose process has ended is stale and is removed. Where the lock directory
// is missing or not writable, flock alone guards the device.
#pragma once

#include <string>
#include <sys/types.h>

namespace vok {

// Where serial programs keep their lock files.
inline constexpr const char* SerialLockDir = "/var/lock";

// The lock file of a device: /dev/ttyUSB0 -> LCK..ttyUSB0, /dev/pts/3 ->
// LCK..pts_3 (the path after /dev/, '/' as '_'). A symbolic link is
// followed, so every name of one device shares one lock.
std::string uucpLockFile(const std::string& lockDir, const std::string& devicePath);

enum class UucpLock { Taken, Unavailable, Held };
// Takes the lock file of the device (st_rdev) for this process, replacing a
// stale one: its process has ended, or its PID now names a process that,
// like every other, has not had the device open for a while. Held, with
// the live holder's PID (0 when the file names none), when another process
// has it; Unavailable when no lock file can be made here.
UucpLock takeUucpLock(const std::string& lockFile, dev_t device, pid_t& holder);
// Removes the lock file when it is this process's.
void dropUucpLock(const std::string& lockFile);

// True while the process exists and has not ended (a zombie has ended).
bool processRunning(pid_t pid);
// The program name of a process ("" when it cannot be read).
std::string processName(pid_t pid);
// A process other than this one that holds the device (st_rdev) open,
// preferring the live one that took the flock on the inode (st_dev,
// st_ino); 0 when none is found.
pid_t deviceHolder(dev_t fileSystem, ino_t inode, dev_t device);

} // namespace vok
