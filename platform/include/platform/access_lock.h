#pragma once
// The machine-wide lock a program holds while its hardware access is open. Two flashers on one
// machine would interleave their command streams in one chip, so the second one must refuse
// instead of starting. On Windows it is a named mutex in the global namespace, seen by every
// session; on the simulated PC it is a lock on a file beside the machine file, so that programs
// on separate simulated machines never wait on each other.
namespace platform {

class HardwareAccessLock {
 public:
  virtual ~HardwareAccessLock() = default;
  // Takes the lock without waiting; true when this process holds it now (also when it held it
  // already). False when another program holds it. A lock whose holder ended without giving
  // it back is taken.
  virtual bool TryAcquire() = 0;
  // Gives the lock back; nothing when it is not held.
  virtual void Release() = 0;
};

}  // namespace platform
