#include "gui/opencl_wakeup.h"

#include <algorithm>
#include <cstring>

namespace gui {

const char kWakeKernelSource[] =
    "__kernel void addchar(__global char* in, __global char* out){\t"
    "int num = get_global_id(0);\t"
    "out[num] = in[num] + 1;}";

namespace {
constexpr size_t kSampleBytes = 11;
char kSampleInput[kSampleBytes] = "wake-up!!!";
constexpr size_t kWorkItems = 10;
}  // namespace

bool OpenClWakeup::ReleaseOpenCLSlot(OpenCLSlot& slot) {
  // Reverse order of creation: what uses an object goes before it.
  if (slot.kernel) api_->ReleaseKernel(slot.kernel);
  if (slot.outputBuffer) api_->ReleaseMemObject(slot.outputBuffer);
  if (slot.inputBuffer) api_->ReleaseMemObject(slot.inputBuffer);
  if (slot.program) api_->ReleaseProgram(slot.program);
  if (slot.queue) api_->ReleaseCommandQueue(slot.queue);
  if (slot.context) api_->ReleaseContext(slot.context);
  slot = OpenCLSlot{slot.device};
  return true;
}

bool OpenClWakeup::ReleaseOpenCLSlots() {
  for (OpenCLSlot& slot : slots_) ReleaseOpenCLSlot(slot);
  slots_.clear();
  return true;
}

bool OpenClWakeup::ShutdownOpenCL() {
  if (!available()) return false;
  return ReleaseOpenCLSlots();
}

bool OpenClWakeup::SetUpSlot(OpenCLSlot& slot) {
  cl::Int err = cl::kSuccess;
  slot.queue = api_->CreateCommandQueue(slot.context, slot.device, 0, &err);
  if (err != cl::kSuccess) return false;
  slot.program = api_->CreateProgramWithSource(slot.context, kWakeKernelSource,
                                               std::strlen(kWakeKernelSource), &err);
  if (err != cl::kSuccess) return false;
  if (api_->BuildProgram(slot.program, slot.device) != cl::kSuccess) return false;
  slot.inputBuffer = api_->CreateBuffer(slot.context, cl::kMemReadOnly | cl::kMemCopyHostPtr,
                                        kSampleBytes, kSampleInput, &err);
  if (err != cl::kSuccess) return false;
  slot.outputBuffer =
      api_->CreateBuffer(slot.context, cl::kMemWriteOnly, kSampleBytes, nullptr, &err);
  if (err != cl::kSuccess) return false;
  slot.kernel = api_->CreateKernel(slot.program, "addchar", &err);
  if (err != cl::kSuccess) return false;
  if (api_->SetKernelArg(slot.kernel, 0, sizeof(cl::Mem), &slot.inputBuffer) != cl::kSuccess)
    return false;
  return api_->SetKernelArg(slot.kernel, 1, sizeof(cl::Mem), &slot.outputBuffer) == cl::kSuccess;
}

bool OpenClWakeup::WakeGpus() {
  if (!available()) return false;
  cl::Uint platformCount = 0;
  if (api_->GetPlatformIDs(0, nullptr, &platformCount) != cl::kSuccess) return false;
  std::vector<cl::PlatformId> platforms(platformCount);
  if (platformCount != 0 &&
      api_->GetPlatformIDs(platformCount, platforms.data(), nullptr) != cl::kSuccess)
    return false;

  size_t matched = 0;
  for (cl::PlatformId platform : platforms) {
    cl::Uint deviceCount = 0;
    if (api_->GetDeviceIDs(platform, cl::kDeviceTypeGpu, 0, nullptr, &deviceCount) != cl::kSuccess)
      deviceCount = 0;
    if (deviceCount == 0) continue;
    std::vector<cl::DeviceId> devices(deviceCount);
    if (api_->GetDeviceIDs(platform, cl::kDeviceTypeGpu, deviceCount, devices.data(), nullptr) !=
        cl::kSuccess)
      continue;
    for (cl::DeviceId device : devices) {
      OpenCLSlot slot{device};
      uint32_t vendor = 0;
      if (api_->GetDeviceInfo(device, cl::kDeviceVendorId, sizeof vendor, &vendor, nullptr) ==
          cl::kSuccess) {
        if (vendor != 0x1002 && vendor != 0x1022) continue;
        ++matched;
      }
      cl::Int err = cl::kSuccess;
      slot.context = api_->CreateContext(device, &err);
      if (err != cl::kSuccess) continue;
      if (!SetUpSlot(slot)) {
        ReleaseOpenCLSlot(slot);
        continue;
      }
      slots_.push_back(slot);
    }
  }

  bool launched = true;
  const size_t global = kWorkItems;
  for (OpenCLSlot& slot : slots_)
    if (api_->EnqueueNDRangeKernel(slot.queue, slot.kernel, 1, &global) != cl::kSuccess)
      launched = false;
  std::vector<char> host(kSampleBytes);
  for (OpenCLSlot& slot : slots_) {
    api_->EnqueueReadBuffer(slot.queue, slot.outputBuffer, cl::kTrue, 0, kWorkItems, host.data());
    std::fill(host.begin(), host.end(), 0);
  }
  return slots_.size() == matched && launched;
}

}  // namespace gui
