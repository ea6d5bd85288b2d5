#pragma once
// The few OpenCL entry points the GPU wake-up calls, as an interface so that the run-time
// library (or a scripted one in tests) stands behind it. Types and constants follow the
// OpenCL 1.x API definition.
#include <cstddef>
#include <cstdint>

namespace gui::cl {

using Int = int32_t;
using Uint = uint32_t;
using Bitfield = uint64_t;
using PlatformId = struct OpaquePlatform*;
using DeviceId = struct OpaqueDevice*;
using Context = struct OpaqueContext*;
using CommandQueue = struct OpaqueQueue*;
using Program = struct OpaqueProgram*;
using Kernel = struct OpaqueKernel*;
using Mem = struct OpaqueMem*;

constexpr Int kSuccess = 0;
constexpr Bitfield kDeviceTypeGpu = 1 << 2;
constexpr Uint kDeviceVendorId = 0x1001;
constexpr Bitfield kMemWriteOnly = 1 << 1;
constexpr Bitfield kMemReadOnly = 1 << 2;
constexpr Bitfield kMemCopyHostPtr = 1 << 5;
constexpr Uint kTrue = 1;

class Api {
 public:
  virtual ~Api() = default;
  virtual Int GetPlatformIDs(Uint entries, PlatformId* platforms, Uint* count) = 0;
  virtual Int GetDeviceIDs(PlatformId platform, Bitfield type, Uint entries, DeviceId* devices,
                           Uint* count) = 0;
  virtual Int GetDeviceInfo(DeviceId device, Uint name, size_t size, void* value,
                            size_t* sizeRet) = 0;
  virtual Context CreateContext(DeviceId device, Int* error) = 0;
  virtual CommandQueue CreateCommandQueue(Context context, DeviceId device, Bitfield properties,
                                          Int* error) = 0;
  virtual Program CreateProgramWithSource(Context context, const char* source, size_t length,
                                          Int* error) = 0;
  virtual Int BuildProgram(Program program, DeviceId device) = 0;
  virtual Mem CreateBuffer(Context context, Bitfield flags, size_t size, void* host,
                           Int* error) = 0;
  virtual Kernel CreateKernel(Program program, const char* name, Int* error) = 0;
  virtual Int SetKernelArg(Kernel kernel, Uint index, size_t size, const void* value) = 0;
  virtual Int EnqueueNDRangeKernel(CommandQueue queue, Kernel kernel, Uint dimensions,
                                   const size_t* globalSize) = 0;
  virtual Int EnqueueReadBuffer(CommandQueue queue, Mem buffer, Uint blocking, size_t offset,
                                size_t size, void* host) = 0;
  virtual Int ReleaseMemObject(Mem mem) = 0;
  virtual Int ReleaseKernel(Kernel kernel) = 0;
  virtual Int ReleaseProgram(Program program) = 0;
  virtual Int ReleaseCommandQueue(CommandQueue queue) = 0;
  virtual Int ReleaseContext(Context context) = 0;
};

}  // namespace gui::cl
