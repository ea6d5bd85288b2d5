#include "gui/win/opencl_library.h"

#include <windows.h>

#include <string>

namespace gui {
namespace {

// Entry points by the run-time's exported names; calls of an entry point that is missing fail
// with the run-time's "invalid value" code.
class RuntimeLibrary final : public cl::Api {
 public:
  explicit RuntimeLibrary(HMODULE module) : module_(module) {}

  template <class Fn>
  Fn* Entry(const char* name, void*& cache) {
    if (cache == nullptr) cache = reinterpret_cast<void*>(GetProcAddress(module_, name));
    return reinterpret_cast<Fn*>(cache);
  }

#define ROMFORGE_CL_CALL(fallback, name, signature, ...) \
  static void* slot = nullptr;                           \
  auto fn = Entry<signature>(name, slot);                \
  if (fn == nullptr) return fallback;                    \
  return fn(__VA_ARGS__)

  static constexpr cl::Int kInvalid = -30;

  cl::Int GetPlatformIDs(cl::Uint n, cl::PlatformId* p, cl::Uint* count) override {
    ROMFORGE_CL_CALL(kInvalid, "clGetPlatformIDs",
                     cl::Int WINAPI(cl::Uint, cl::PlatformId*, cl::Uint*), n, p, count);
  }
  cl::Int GetDeviceIDs(cl::PlatformId p, cl::Bitfield t, cl::Uint n, cl::DeviceId* d,
                       cl::Uint* count) override {
    ROMFORGE_CL_CALL(
        kInvalid, "clGetDeviceIDs",
        cl::Int WINAPI(cl::PlatformId, cl::Bitfield, cl::Uint, cl::DeviceId*, cl::Uint*), p, t, n,
        d, count);
  }
  cl::Int GetDeviceInfo(cl::DeviceId d, cl::Uint name, size_t size, void* v, size_t* ret) override {
    ROMFORGE_CL_CALL(kInvalid, "clGetDeviceInfo",
                     cl::Int WINAPI(cl::DeviceId, cl::Uint, size_t, void*, size_t*), d, name, size,
                     v, ret);
  }
  cl::Context CreateContext(cl::DeviceId d, cl::Int* err) override {
    *err = kInvalid;
    ROMFORGE_CL_CALL(
        nullptr, "clCreateContext",
        cl::Context WINAPI(const intptr_t*, cl::Uint, const cl::DeviceId*, void*, void*, cl::Int*),
        nullptr, 1, &d, nullptr, nullptr, err);
  }
  cl::CommandQueue CreateCommandQueue(cl::Context c, cl::DeviceId d, cl::Bitfield props,
                                      cl::Int* err) override {
    *err = kInvalid;
    ROMFORGE_CL_CALL(nullptr, "clCreateCommandQueue",
                     cl::CommandQueue WINAPI(cl::Context, cl::DeviceId, cl::Bitfield, cl::Int*), c,
                     d, props, err);
  }
  cl::Program CreateProgramWithSource(cl::Context c, const char* src, size_t len,
                                      cl::Int* err) override {
    *err = kInvalid;
    ROMFORGE_CL_CALL(
        nullptr, "clCreateProgramWithSource",
        cl::Program WINAPI(cl::Context, cl::Uint, const char**, const size_t*, cl::Int*), c, 1,
        &src, &len, err);
  }
  cl::Int BuildProgram(cl::Program p, cl::DeviceId d) override {
    ROMFORGE_CL_CALL(
        kInvalid, "clBuildProgram",
        cl::Int WINAPI(cl::Program, cl::Uint, const cl::DeviceId*, const char*, void*, void*), p, 1,
        &d, nullptr, nullptr, nullptr);
  }
  cl::Mem CreateBuffer(cl::Context c, cl::Bitfield flags, size_t size, void* host,
                       cl::Int* err) override {
    *err = kInvalid;
    ROMFORGE_CL_CALL(nullptr, "clCreateBuffer",
                     cl::Mem WINAPI(cl::Context, cl::Bitfield, size_t, void*, cl::Int*), c, flags,
                     size, host, err);
  }
  cl::Kernel CreateKernel(cl::Program p, const char* name, cl::Int* err) override {
    *err = kInvalid;
    ROMFORGE_CL_CALL(nullptr, "clCreateKernel",
                     cl::Kernel WINAPI(cl::Program, const char*, cl::Int*), p, name, err);
  }
  cl::Int SetKernelArg(cl::Kernel k, cl::Uint i, size_t size, const void* v) override {
    ROMFORGE_CL_CALL(kInvalid, "clSetKernelArg",
                     cl::Int WINAPI(cl::Kernel, cl::Uint, size_t, const void*), k, i, size, v);
  }
  cl::Int EnqueueNDRangeKernel(cl::CommandQueue q, cl::Kernel k, cl::Uint dims,
                               const size_t* global) override {
    ROMFORGE_CL_CALL(kInvalid, "clEnqueueNDRangeKernel",
                     cl::Int WINAPI(cl::CommandQueue, cl::Kernel, cl::Uint, const size_t*,
                                    const size_t*, const size_t*, cl::Uint, const void*, void*),
                     q, k, dims, nullptr, global, nullptr, 0, nullptr, nullptr);
  }
  cl::Int EnqueueReadBuffer(cl::CommandQueue q, cl::Mem m, cl::Uint blocking, size_t offset,
                            size_t size, void* host) override {
    ROMFORGE_CL_CALL(kInvalid, "clEnqueueReadBuffer",
                     cl::Int WINAPI(cl::CommandQueue, cl::Mem, cl::Uint, size_t, size_t, void*,
                                    cl::Uint, const void*, void*),
                     q, m, blocking, offset, size, host, 0, nullptr, nullptr);
  }
  cl::Int ReleaseMemObject(cl::Mem m) override {
    ROMFORGE_CL_CALL(kInvalid, "clReleaseMemObject", cl::Int WINAPI(cl::Mem), m);
  }
  cl::Int ReleaseKernel(cl::Kernel k) override {
    ROMFORGE_CL_CALL(kInvalid, "clReleaseKernel", cl::Int WINAPI(cl::Kernel), k);
  }
  cl::Int ReleaseProgram(cl::Program p) override {
    ROMFORGE_CL_CALL(kInvalid, "clReleaseProgram", cl::Int WINAPI(cl::Program), p);
  }
  cl::Int ReleaseCommandQueue(cl::CommandQueue q) override {
    ROMFORGE_CL_CALL(kInvalid, "clReleaseCommandQueue", cl::Int WINAPI(cl::CommandQueue), q);
  }
  cl::Int ReleaseContext(cl::Context c) override {
    ROMFORGE_CL_CALL(kInvalid, "clReleaseContext", cl::Int WINAPI(cl::Context), c);
  }
#undef ROMFORGE_CL_CALL

 private:
  HMODULE module_;
};

}  // namespace

cl::Api* LoadOpenCL() {
  static RuntimeLibrary* library = []() -> RuntimeLibrary* {
    char dir[MAX_PATH] = {};
    UINT n = GetSystemDirectoryA(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    // Only the system's copy: a library of that name beside the program or in the working
    // directory would run its code in a process with administrator rights.
    HMODULE module = LoadLibraryA((std::string(dir) + "\\OpenCL.dll").c_str());
    return module ? new RuntimeLibrary(module) : nullptr;
  }();
  return library;
}

}  // namespace gui
