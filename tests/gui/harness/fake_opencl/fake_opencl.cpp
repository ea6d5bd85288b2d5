// A scripted OpenCL run-time for the wake-up scenarios: one platform whose GPUs and failures
// come from ROMFORGE_FAKE_OPENCL, every call written to ROMFORGE_OPENCL_JOURNAL. Handles are
// small numbers, so the journal shows which object each call was given.
//
// Script: comma-separated devices "VENDOR[:STEP]" (hex vendor id; STEP fails that step:
// context, queue, program, build, input, output, kernel, arg0, arg1, launch), or "none" for a
// failing platform query.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Device {
  unsigned vendor;
  std::string failAt;
};

std::vector<Device>& Devices() {
  static std::vector<Device> devices = [] {
    std::vector<Device> out;
    const char* s = std::getenv("ROMFORGE_FAKE_OPENCL");
    std::string script = s ? s : "";
    size_t pos = 0;
    while (pos < script.size()) {
      size_t end = script.find(',', pos);
      if (end == std::string::npos) end = script.size();
      std::string item = script.substr(pos, end - pos);
      size_t colon = item.find(':');
      if (item != "none")
        out.push_back({unsigned(std::strtoul(item.substr(0, colon).c_str(), nullptr, 16)),
                       colon == std::string::npos ? "" : item.substr(colon + 1)});
      pos = end + 1;
    }
    return out;
  }();
  return devices;
}

bool PlatformFails() {
  const char* s = std::getenv("ROMFORGE_FAKE_OPENCL");
  return s && std::strcmp(s, "none") == 0;
}

void Log(const char* call, uintptr_t handle) {
  static std::FILE* f = [] {
    const char* path = std::getenv("ROMFORGE_OPENCL_JOURNAL");
    return path ? std::fopen(path, "wb") : nullptr;
  }();
  if (!f) return;
  std::fprintf(f, "%s %u\n", call, unsigned(handle));
  std::fflush(f);
}

// Each object remembers the device it belongs to: handle = device * 100 + kind.
uintptr_t Make(uintptr_t device, int kind) {
  return device * 100 + uintptr_t(kind);
}
Device& Of(uintptr_t handle) {
  return Devices()[(handle >= 100 ? handle / 100 : handle) - 1];
}

void* Create(const char* call, const char* step, uintptr_t device, int kind, int32_t* err) {
  if (Of(device).failAt == step) {
    if (err) *err = -5;
    Log((std::string(call) + "-failed").c_str(), device);
    return nullptr;
  }
  if (err) *err = 0;
  uintptr_t h = Make(device, kind);
  Log(call, h);
  return reinterpret_cast<void*>(h);
}

uintptr_t H(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

}  // namespace

extern "C" {

__declspec(dllexport) int32_t WINAPI
    clGetPlatformIDs(uint32_t n, void** platforms, uint32_t* count) {
  Log("clGetPlatformIDs", n);
  if (PlatformFails()) return -1001;
  if (count) *count = 1;
  if (n > 0 && platforms) platforms[0] = reinterpret_cast<void*>(1);
  return 0;
}

__declspec(dllexport) int32_t WINAPI
    clGetDeviceIDs(void*, uint64_t, uint32_t n, void** devices, uint32_t* count) {
  if (count) *count = uint32_t(Devices().size());
  for (uint32_t i = 0; i < n && i < Devices().size(); ++i)
    devices[i] = reinterpret_cast<void*>(uintptr_t(i + 1));
  return 0;
}

__declspec(dllexport) int32_t WINAPI
    clGetDeviceInfo(void* device, uint32_t, size_t size, void* value, size_t*) {
  if (size != 4) return -30;
  std::memcpy(value, &Of(H(device)).vendor, 4);
  return 0;
}

__declspec(dllexport) void* WINAPI
    clCreateContext(const intptr_t*, uint32_t, void* const* devices, void*, void*, int32_t* err) {
  return Create("clCreateContext", "context", H(devices[0]), 1, err);
}

__declspec(dllexport) void* WINAPI
    clCreateCommandQueue(void* context, void*, uint64_t, int32_t* err) {
  return Create("clCreateCommandQueue", "queue", H(context) / 100, 2, err);
}

__declspec(dllexport) void* WINAPI clCreateProgramWithSource(void* context, uint32_t, const char**,
                                                             const size_t* lengths, int32_t* err) {
  if (lengths == nullptr || lengths[0] != 114) {
    *err = -30;
    return nullptr;
  }
  return Create("clCreateProgramWithSource", "program", H(context) / 100, 3, err);
}

__declspec(dllexport) int32_t WINAPI
    clBuildProgram(void* program, uint32_t, void* const*, const char*, void*, void*) {
  Log("clBuildProgram", H(program));
  return Of(H(program)).failAt == "build" ? -11 : 0;
}

__declspec(dllexport) void* WINAPI
    clCreateBuffer(void* context, uint64_t flags, size_t size, void*, int32_t* err) {
  if (size != 11) {
    *err = -61;
    return nullptr;
  }
  const bool input = flags == 0x24;
  return Create(input ? "clCreateBuffer-input" : "clCreateBuffer-output",
                input ? "input" : "output", H(context) / 100, input ? 4 : 5, err);
}

__declspec(dllexport) void* WINAPI clCreateKernel(void* program, const char* name, int32_t* err) {
  if (std::strcmp(name, "addchar") != 0) {
    *err = -46;
    return nullptr;
  }
  return Create("clCreateKernel", "kernel", H(program) / 100, 6, err);
}

__declspec(dllexport) int32_t WINAPI
    clSetKernelArg(void* kernel, uint32_t index, size_t size, const void*) {
  // The argument is a memory-object handle: its size is a pointer's.
  if (size != sizeof(void*)) {
    Log("clSetKernelArg-bad-size", H(kernel));
    return -51;
  }
  Log(index == 0 ? "clSetKernelArg-0" : "clSetKernelArg-1", H(kernel));
  return Of(H(kernel)).failAt == (index == 0 ? "arg0" : "arg1") ? -51 : 0;
}

__declspec(dllexport) int32_t WINAPI
    clEnqueueNDRangeKernel(void* queue, void*, uint32_t, const size_t*, const size_t*,
                           const size_t*, uint32_t, const void*, void*) {
  Log("clEnqueueNDRangeKernel", H(queue));
  return Of(H(queue)).failAt == "launch" ? -5 : 0;
}

__declspec(dllexport) int32_t WINAPI
    clEnqueueReadBuffer(void* queue, void*, uint32_t, size_t, size_t, void*, uint32_t, const void*,
                        void*) {
  Log("clEnqueueReadBuffer", H(queue));
  return 0;
}

__declspec(dllexport) int32_t WINAPI clReleaseMemObject(void* m) {
  Log("clReleaseMemObject", H(m));
  return 0;
}
__declspec(dllexport) int32_t WINAPI clReleaseKernel(void* k) {
  Log("clReleaseKernel", H(k));
  return 0;
}
__declspec(dllexport) int32_t WINAPI clReleaseProgram(void* p) {
  Log("clReleaseProgram", H(p));
  return 0;
}
__declspec(dllexport) int32_t WINAPI clReleaseCommandQueue(void* q) {
  Log("clReleaseCommandQueue", H(q));
  return 0;
}
__declspec(dllexport) int32_t WINAPI clReleaseContext(void* c) {
  Log("clReleaseContext", H(c));
  return 0;
}

}  // extern "C"
