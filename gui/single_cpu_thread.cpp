#include "gui/single_cpu_thread.h"

#include "platform/services.h"

namespace gui {

int NthAllowedProcessor(uint64_t mask, int n) {
  for (int bit = 0; bit < 64; ++bit)
    if (mask >> bit & 1) {
      if (n == 0) return bit;
      --n;
    }
  return -1;
}

bool SetThreadCpu(int processor) {
  return platform::Current().desktop->SetThreadAffinity(uint64_t(1) << (processor & 63));
}

CSingleCPUThread::CSingleCPUThread() {
  platform::Desktop& desktop = *platform::Current().desktop;
  if (!desktop.ProcessAffinity(&processMask_, &systemMask_)) return;
  const int first = NthAllowedProcessor(processMask_, 0);
  const int second = NthAllowedProcessor(processMask_, 1);
  // Processors the process may not use are never asked for: a mask of 0b1010 pins to 1 and 3.
  if (second < 0) return;
  SetThreadCpu(first);
  worker_ = std::thread([this, second] {
    SetThreadCpu(second);
    platform::Current().desktop->RaiseThreadPriority();
    while (!stop_.load(std::memory_order_relaxed)) {
    }
  });
}

CSingleCPUThread::~CSingleCPUThread() {
  stop_.store(true);
  if (worker_.joinable()) worker_.join();
}

}  // namespace gui
