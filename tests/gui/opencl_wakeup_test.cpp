// The GPU wake-up against a scripted run-time: which devices get a slot, what the result says,
// and that every object is released once, in reverse order, on every path.
#include "gui/opencl_wakeup.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace gui;

struct Device {
  int vendorResult = cl::kSuccess;
  uint32_t vendor = 0x1002;
  std::string failAt;  // "context", "queue", "program", "build", "in", "out", "kernel", "arg1"
};

// Handles are numbers; every call is written to the journal as "<call> <handle>".
class ScriptedRuntime : public cl::Api {
 public:
  std::vector<std::vector<Device>> platforms;
  int platformResult = cl::kSuccess;
  std::vector<std::string> journal;
  std::set<uintptr_t> live;
  size_t argSize = 0;

  template <class T>
  T Make(const char* what, const std::string& fail, Device* d, cl::Int* err) {
    if (d && d->failAt == fail) {
      *err = -5;
      return nullptr;
    }
    *err = cl::kSuccess;
    uintptr_t h = ++next_;
    live.insert(h);
    journal.push_back(std::string(what) + " " + std::to_string(h));
    return reinterpret_cast<T>(h);
  }
  int Release(const char* what, void* h) {
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    EXPECT_EQ(live.erase(v), 1u) << what << " " << v << " released twice or never made";
    journal.push_back(std::string(what) + " " + std::to_string(v));
    return cl::kSuccess;
  }
  Device* Of(cl::DeviceId id) { return devices_[id]; }
  Device* OfContext(cl::Context c) { return owner_[reinterpret_cast<uintptr_t>(c)]; }

  cl::Int GetPlatformIDs(cl::Uint n, cl::PlatformId* out, cl::Uint* count) override {
    if (platformResult != cl::kSuccess) return platformResult;
    if (count) *count = cl::Uint(platforms.size());
    for (cl::Uint i = 0; i < n; ++i) out[i] = reinterpret_cast<cl::PlatformId>(uintptr_t(i + 1));
    return cl::kSuccess;
  }
  cl::Int GetDeviceIDs(cl::PlatformId p, cl::Bitfield type, cl::Uint n, cl::DeviceId* out,
                       cl::Uint* count) override {
    EXPECT_EQ(type, cl::kDeviceTypeGpu);
    auto& list = platforms[reinterpret_cast<uintptr_t>(p) - 1];
    if (count) *count = cl::Uint(list.size());
    for (cl::Uint i = 0; i < n; ++i) {
      out[i] = reinterpret_cast<cl::DeviceId>(&list[i]);
      devices_[out[i]] = &list[i];
    }
    return cl::kSuccess;
  }
  cl::Int GetDeviceInfo(cl::DeviceId d, cl::Uint name, size_t size, void* value, size_t*) override {
    EXPECT_EQ(name, cl::kDeviceVendorId);
    EXPECT_EQ(size, 4u);
    if (Of(d)->vendorResult != cl::kSuccess) return Of(d)->vendorResult;
    *static_cast<uint32_t*>(value) = Of(d)->vendor;
    return cl::kSuccess;
  }
  cl::Context CreateContext(cl::DeviceId d, cl::Int* err) override {
    auto c = Make<cl::Context>("context", "context", Of(d), err);
    if (c) owner_[reinterpret_cast<uintptr_t>(c)] = Of(d);
    return c;
  }
  cl::CommandQueue CreateCommandQueue(cl::Context c, cl::DeviceId, cl::Bitfield props,
                                      cl::Int* err) override {
    EXPECT_EQ(props, 0u);
    return Make<cl::CommandQueue>("queue", "queue", OfContext(c), err);
  }
  cl::Program CreateProgramWithSource(cl::Context c, const char* src, size_t len,
                                      cl::Int* err) override {
    EXPECT_EQ(len, 114u);
    EXPECT_EQ(std::string(src, len), kWakeKernelSource);
    auto p = Make<cl::Program>("program", "program", OfContext(c), err);
    if (p) programOwner_[p] = OfContext(c);
    return p;
  }
  cl::Int BuildProgram(cl::Program p, cl::DeviceId) override {
    return programOwner_[p]->failAt == "build" ? -11 : cl::kSuccess;
  }
  cl::Mem CreateBuffer(cl::Context c, cl::Bitfield flags, size_t size, void* host,
                       cl::Int* err) override {
    EXPECT_EQ(size, 11u);
    const bool in = flags == 0x24;
    EXPECT_TRUE(in || flags == 0x2);
    EXPECT_EQ(host != nullptr, in);
    return Make<cl::Mem>(in ? "in" : "out", in ? "in" : "out", OfContext(c), err);
  }
  cl::Kernel CreateKernel(cl::Program p, const char* name, cl::Int* err) override {
    EXPECT_STREQ(name, "addchar");
    auto k = Make<cl::Kernel>("kernel", "kernel", programOwner_[p], err);
    if (k) kernelOwner_[k] = programOwner_[p];
    return k;
  }
  cl::Int SetKernelArg(cl::Kernel k, cl::Uint index, size_t size, const void*) override {
    argSize = size;
    return kernelOwner_[k]->failAt == "arg" + std::to_string(index) ? -51 : cl::kSuccess;
  }
  cl::Int EnqueueNDRangeKernel(cl::CommandQueue q, cl::Kernel, cl::Uint dims,
                               const size_t* global) override {
    EXPECT_EQ(dims, 1u);
    EXPECT_EQ(*global, 10u);
    journal.push_back("launch " + std::to_string(reinterpret_cast<uintptr_t>(q)));
    return cl::kSuccess;
  }
  cl::Int EnqueueReadBuffer(cl::CommandQueue, cl::Mem, cl::Uint blocking, size_t offset,
                            size_t size, void*) override {
    EXPECT_EQ(blocking, cl::kTrue);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(size, 10u);
    return cl::kSuccess;
  }
  cl::Int ReleaseMemObject(cl::Mem m) override { return Release("release-mem", m); }
  cl::Int ReleaseKernel(cl::Kernel k) override { return Release("release-kernel", k); }
  cl::Int ReleaseProgram(cl::Program p) override { return Release("release-program", p); }
  cl::Int ReleaseCommandQueue(cl::CommandQueue q) override { return Release("release-queue", q); }
  cl::Int ReleaseContext(cl::Context c) override { return Release("release-context", c); }

 private:
  uintptr_t next_ = 100;
  std::map<cl::DeviceId, Device*> devices_;
  std::map<uintptr_t, Device*> owner_;
  std::map<cl::Program, Device*> programOwner_;
  std::map<cl::Kernel, Device*> kernelOwner_;
};

TEST(OpenClWakeup, AbsentLibraryCallsNothing) {
  OpenClWakeup w(nullptr);
  EXPECT_FALSE(w.WakeGpus());
  EXPECT_FALSE(w.ShutdownOpenCL());
}

TEST(OpenClWakeup, Results) {
  struct Case {
    const char* name;
    std::vector<std::vector<Device>> platforms;
    bool expected;
    size_t slots;
  } cases[] = {
      {"no platforms", {}, true, 0},
      {"platform without GPUs", {{}}, true, 0},
      {"other vendors only", {{{0, 0x10DE, ""}, {0, 0x8086, ""}}}, true, 0},
      {"both vendor ids count", {{{0, 0x1002, ""}}, {{0, 0x1022, ""}}}, true, 2},
      {"program fails to build", {{{0, 0x1002, "build"}, {0, 0x1002, ""}}}, false, 1},
      {"vendor query fails but set-up works", {{{-30, 0, ""}}}, false, 1},
      {"second argument fails", {{{0, 0x1002, "arg1"}}}, false, 0},
      {"context fails", {{{0, 0x1002, "context"}}}, false, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRuntime rt;
    rt.platforms = c.platforms;
    OpenClWakeup w(&rt);
    EXPECT_EQ(w.WakeGpus(), c.expected);
    EXPECT_EQ(w.slots().size(), c.slots);
    EXPECT_EQ(rt.live.size(), c.slots * 6) << "a failed device left objects behind";
    if (c.slots) {
      EXPECT_EQ(rt.argSize, sizeof(cl::Mem));
    }
    EXPECT_TRUE(w.ShutdownOpenCL());
    EXPECT_TRUE(rt.live.empty());
    const size_t before = rt.journal.size();
    EXPECT_TRUE(w.ShutdownOpenCL());
    EXPECT_EQ(rt.journal.size(), before);
  }
}

TEST(OpenClWakeup, PlatformQueryFailureCreatesNothing) {
  ScriptedRuntime rt;
  rt.platformResult = -1001;
  OpenClWakeup w(&rt);
  EXPECT_FALSE(w.WakeGpus());
  EXPECT_TRUE(rt.journal.empty());
}

TEST(OpenClWakeup, ReleasesInReverseOrderAndSparesListedSlots) {
  ScriptedRuntime rt;
  rt.platforms = {{{0, 0x1002, ""}, {0, 0x1002, "kernel"}}};
  OpenClWakeup w(&rt);
  EXPECT_FALSE(w.WakeGpus());
  // The second device's failure releases only its own objects (handles 107-111).
  const std::vector<std::string> expected = {"context 101",       "queue 102",
                                             "program 103",       "in 104",
                                             "out 105",           "kernel 106",
                                             "context 107",       "queue 108",
                                             "program 109",       "in 110",
                                             "out 111",           "release-mem 111",
                                             "release-mem 110",   "release-program 109",
                                             "release-queue 108", "release-context 107",
                                             "launch 102"};
  EXPECT_EQ(rt.journal, expected);
  rt.journal.clear();
  w.ShutdownOpenCL();
  EXPECT_EQ(rt.journal, (std::vector<std::string>{"release-kernel 106", "release-mem 105",
                                                  "release-mem 104", "release-program 103",
                                                  "release-queue 102", "release-context 101"}));
}

}  // namespace
