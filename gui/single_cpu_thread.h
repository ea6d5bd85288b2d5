#pragma once
// Keeps the second processor busy while a ROM is programmed: the programming thread runs on the
// first allowed processor, a worker spins at the highest priority on the second.
#include <atomic>
#include <cstdint>
#include <thread>

namespace gui {

// The processor number of the n-th (0-based) set bit of mask, or -1.
int NthAllowedProcessor(uint64_t mask, int n);

class CSingleCPUThread {
 public:
  CSingleCPUThread();
  // Stops the worker and waits for it.
  virtual ~CSingleCPUThread();
  CSingleCPUThread(const CSingleCPUThread&) = delete;
  CSingleCPUThread& operator=(const CSingleCPUThread&) = delete;

  bool hasWorker() const { return worker_.joinable(); }
  uint64_t processMask() const { return processMask_; }

 private:
  uint64_t processMask_ = 0;
  uint64_t systemMask_ = 0;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

// SetThreadAffinityMask of the calling thread to one processor.
bool SetThreadCpu(int processor);

}  // namespace gui
