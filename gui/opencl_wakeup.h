#pragma once
// Wakes every GPU of the maker that the OpenCL run-time reports: a context, a queue, a one-line
// kernel over ten work items and a read-back on each, kept alive until the program shuts down.
#include <vector>

#include "gui/opencl_api.h"

namespace gui {

struct OpenCLSlot {
  cl::DeviceId device = nullptr;
  cl::Context context = nullptr;
  cl::CommandQueue queue = nullptr;
  cl::Mem inputBuffer = nullptr;
  cl::Mem outputBuffer = nullptr;
  cl::Program program = nullptr;
  cl::Kernel kernel = nullptr;
};

extern const char kWakeKernelSource[];

class OpenClWakeup {
 public:
  // api may be null: the run-time library is absent and nothing is ever called.
  explicit OpenClWakeup(cl::Api* api) : api_(api) {}
  bool available() const { return api_ != nullptr; }
  bool WakeGpus();
  // Releases every slot's objects; false without a call when the library is absent.
  bool ShutdownOpenCL();
  const std::vector<OpenCLSlot>& slots() const { return slots_; }

 private:
  bool ReleaseOpenCLSlot(OpenCLSlot& slot);
  bool ReleaseOpenCLSlots();
  bool SetUpSlot(OpenCLSlot& slot);

  cl::Api* api_;
  std::vector<OpenCLSlot> slots_;
};

}  // namespace gui
