// The simulated desktop's models: each follows the system call's own rules, including
// sequences the dialog program never makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/services.h"
#include "sim/json_util.h"
#include "sim/machine.h"

namespace {

using namespace platform;

std::unique_ptr<sim::Machine> Desktop(const std::string& block) {
  return sim::Machine::FromJson("{\"desktop\": " + block + "}");
}

// Matches a whole line exactly, so callers must include the two leading spaces that follow-up
// lines such as the refusals carry.
bool Journalled(const sim::Machine& m, const std::string& line) {
  auto lines = m.DesktopCalls();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A raw string, so the doubled backslashes are JSON escapes and the first name loads as
// \\.\DISPLAY1. The second device gives no id, key or pci, which lets the test see what an entry
// without them reports.
const char* kTwoDevices = R"({
  "screen": {"width": 1280, "height": 1024},
  "display_devices": [
    {"name": "\\\\.\\DISPLAY1", "string": "Zuq Tessar 9600", "flags": 5,
     "id": "PCI\\VEN_1002&DEV_4150&SUBSYS_00021002&REV_00",
     "key": "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{AB12}\\0000",
     "pci": {"instance": "4&1a&0&0008", "location": "PCI bus 1, device 0, function 0"}},
    {"name": "\\\\.\\DISPLAYV1", "string": "Mirror", "flags": 8}
  ]
})";

TEST(SimDesktop, DisplayDevicesAndTheirDeviceRegistryEntries) {
  auto m = Desktop(kTwoDevices);
  Services s = m->Services();
  EXPECT_EQ(s.display->ScreenWidth(), 1280);
  EXPECT_EQ(s.display->ScreenHeight(), 1024);
  DisplayDeviceRecord d;
  ASSERT_TRUE(s.display->EnumDisplayDevice(0, &d));
  EXPECT_EQ(d.name, "\\\\.\\DISPLAY1");
  EXPECT_EQ(d.text, "Zuq Tessar 9600");
  EXPECT_EQ(d.stateFlags, 5u);
  ASSERT_TRUE(s.display->EnumDisplayDevice(1, &d));
  // d still held the first device's id from the call before, so an empty id shows that the record
  // is overwritten even for a device without one.
  EXPECT_EQ(d.id, "");
  EXPECT_FALSE(s.display->EnumDisplayDevice(2, &d));
  EXPECT_FALSE(s.display->EnumDisplayDevice(0xFFFFFFFF, &d));

  const std::string base =
      "SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_1002&DEV_4150&SUBSYS_00021002&REV_00";
  // The device's id becomes the path under Enum, and pci.instance the only subkey below it, so
  // index 1 finds nothing.
  EXPECT_EQ(s.registry->SubkeyName(RegistryRoot::LocalMachine, base, 0), "4&1a&0&0008");
  EXPECT_FALSE(s.registry->SubkeyName(RegistryRoot::LocalMachine, base, 1));
  auto video = s.registry->QueryValue(RegistryRoot::LocalMachine,
                                      base + "\\4&1a&0&0008\\Device Parameters", "VideoID", 255);
  ASSERT_TRUE(video);
  EXPECT_EQ(RegistryString(*video), "{AB12}") << "taken from the device key";
  auto location = s.registry->QueryValue(RegistryRoot::LocalMachine, base + "\\4&1a&0&0008",
                                         "LocationInformation", 255);
  ASSERT_TRUE(location);
  EXPECT_EQ(RegistryString(*location), "PCI bus 1, device 0, function 0");
  EXPECT_TRUE(Journalled(*m, "display-device 2 none"));
}

TEST(SimDesktop, ScreenContextsComeBackExactlyOnce) {
  auto m = Desktop("{}");
  Display& display = *m->Services().display;
  EXPECT_FALSE(display.ReleaseScreenDc(reinterpret_cast<DeviceContext>(0x1000)))
      << "never handed out";
  DeviceContext a = display.GetScreenDc();
  DeviceContext b = display.GetScreenDc();
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(m->HeldScreenDcs(), 2u);
  EXPECT_TRUE(display.ReleaseScreenDc(a));
  EXPECT_FALSE(display.ReleaseScreenDc(a)) << "released twice";
  // Both records carry their correct sizes in the first byte. On a live context a desktop without
  // a driver answers 0 to this escape, as the cases further down show, so -1 here points to the
  // released context.
  uint8_t in[16] = {16};
  uint8_t out[64] = {64};
  EXPECT_EQ(display.ExtEscape(a, kDriverEscape, in, 16, out, 64), -1) << "released context";
  EXPECT_EQ(m->HeldScreenDcs(), 1u);
  EXPECT_TRUE(display.ReleaseScreenDc(b));
  EXPECT_EQ(m->HeldScreenDcs(), 0u);
}

std::vector<uint8_t> Query(uint32_t code) {
  std::vector<uint8_t> in(16, 0);
  in[0] = 16;
  std::memcpy(&in[4], &code, 4);
  return in;
}

uint32_t Dword(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

// The first query gives no result of its own, which the cases below expect as 0, while the second
// returns the one it names. A code not listed takes unknown_query_result, so 0x123456 yields -2.
const char* kDriver = R"({
  "driver_escape": {
    "unknown_query_result": -2,
    "queries": {
      "0x400103": {"size": 64, "fields": [{"offset": 4, "value": "0x180"},
                                          {"offset": 20, "value": "0x10000000"},
                                          {"offset": 48, "width": 2, "value": 600}]},
      "0x110004": {"result": "0x10001", "size": 1288,
                   "fields": [{"offset": 4, "text": "SYSTEM\\Video\\{AB12}\\0000"}]}
    }
  }
})";

TEST(SimDesktop, DriverEscapeAnswersPerQueryAndRefusesBadBuffers) {
  // sizeField goes into the first dword of the output buffer, separately from the outSize passed
  // to the call, so a case can make them disagree. written tells whether the buffer beyond that
  // dword is expected to change.
  struct Case {
    const char* name;
    const char* block;
    int escape;
    uint32_t query, inSize, outSize, sizeField;
    int result;
    bool written;
  } cases[] = {
      {"answered", kDriver, kDriverEscape, 0x400103, 16, 64, 64, 0, true},
      {"answered into a larger buffer", kDriver, kDriverEscape, 0x400103, 16, 128, 128, 0, true},
      {"result passed as the driver gives it", kDriver, kDriverEscape, 0x110004, 16, 1288, 1288,
       0x10001, true},
      {"query the driver does not know", kDriver, kDriverEscape, 0x123456, 16, 64, 64, -2, false},
      {"input record too short", kDriver, kDriverEscape, 0x400103, 8, 64, 64, -1, false},
      {"output buffer too small", kDriver, kDriverEscape, 0x400103, 16, 32, 32, -1, false},
      {"size field not the buffer's", kDriver, kDriverEscape, 0x400103, 16, 64, 0, -1, false},
      {"another escape", kDriver, 0x7307, 0x400103, 16, 64, 64, 0, false},
      {"driver without the escape", "{}", kDriverEscape, 0x400103, 16, 64, 64, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Desktop(c.block);
    Display& display = *m->Services().display;
    DeviceContext dc = display.GetScreenDc();
    std::vector<uint8_t> in = Query(c.query);
    // The buffer never shrinks below the 16 bytes Query made, so the case with inSize 8 declares a
    // short record without cutting the storage.
    in.resize(std::max<size_t>(in.size(), c.inSize));
    // 0xEE marks bytes the call leaves alone, which lets the checks tell a zero written by the
    // driver from a byte it never touched.
    std::vector<uint8_t> out(c.outSize, 0xEE);
    if (c.outSize >= 4) std::memcpy(out.data(), &c.sizeField, 4);
    EXPECT_EQ(display.ExtEscape(dc, c.escape, in.data(), c.inSize, out.data(), c.outSize),
              c.result);
    if (c.outSize >= 4) {
      EXPECT_EQ(Dword(out, 0), c.sizeField) << "size field kept";
    }
    if (c.written && c.query == 0x400103) {
      EXPECT_EQ(Dword(out, 4), 0x180u);
      EXPECT_EQ(Dword(out, 20), 0x10000000u);
      // The field is two bytes wide, low byte first: 600 is 0x0258, stored as 0x58 and 0x02.
      EXPECT_EQ(out[48] | out[49] << 8, 600);
      EXPECT_EQ(out[63], 0) << "the driver fills its whole record";
      if (c.outSize > 64) {
        EXPECT_EQ(out[64], 0xEE) << "nothing past its record";
      }
    } else if (c.written) {
      EXPECT_STREQ(reinterpret_cast<const char*>(&out[4]), "SYSTEM\\Video\\{AB12}\\0000");
    } else if (c.outSize > 4) {
      EXPECT_EQ(out[4], 0xEE) << "nothing written";
    }
    display.ReleaseScreenDc(dc);
  }
}

TEST(SimDesktop, DirectDrawIsMissingUnlessScripted) {
  // The temporary machine lives until the end of the full expression, so chaining through
  // Services() is valid; the display must not be kept for use after the statement.
  EXPECT_FALSE(Desktop("{}")->Services().display->DirectDrawFreeVideoMemory());
  EXPECT_FALSE(
      Desktop(R"({"direct_draw": "fail"})")->Services().display->DirectDrawFreeVideoMemory());
  EXPECT_EQ(Desktop(R"({"direct_draw": {"free_video_memory": "0x0FF00000"}})")
                ->Services()
                .display->DirectDrawFreeVideoMemory(),
            0x0FF00000u);
}

TEST(SimDesktop, PowerStatusFollowsItsSequenceAndRepeatsTheLast) {
  auto m = Desktop(R"({"power": [{"ac_line": 0, "battery_flag": 2, "battery_percent": 20},
                                 "fail", {"ac_line": 1, "battery_percent": 90}]})");
  PowerStatus& power = *m->Services().powerStatus;
  PowerStatusRecord r;
  ASSERT_TRUE(power.GetSystemPowerStatus(&r));
  EXPECT_EQ(r.acLine, 0);
  EXPECT_EQ(r.batteryPercent, 20);
  // A value that no scripted entry contains, so a write by the failing call would show.
  r.batteryPercent = 77;
  EXPECT_FALSE(power.GetSystemPowerStatus(&r));
  EXPECT_EQ(r.batteryPercent, 77) << "a failed call leaves the record";
  // The first pass takes the third entry; the next two find the script used up and get it again.
  // battery_flag is not given there, so it comes back as kBatteryNone.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(power.GetSystemPowerStatus(&r));
    EXPECT_EQ(r.acLine, 1);
    EXPECT_EQ(r.batteryFlag, kBatteryNone);
    EXPECT_EQ(r.batteryPercent, 90);
  }
  // Unscripted: a desktop on AC without battery.
  ASSERT_TRUE(Desktop("{}")->Services().powerStatus->GetSystemPowerStatus(&r));
  EXPECT_EQ(r.acLine, kAcOnline);
  EXPECT_EQ(r.batteryFlag, kBatteryNone);
  EXPECT_EQ(r.batteryPercent, kPowerUnknown);
}

TEST(SimDesktop, ExecutionStateKeepsTheSystemsFlagRules) {
  auto m = Desktop("{}");
  PowerStatus& power = *m->Services().powerStatus;
  // The steps run in order on one thread, and each expected previous value is the state the
  // earlier steps left. Step two sets kEsContinuous | kEsSystemRequired, the four refusals return
  // 0 and keep it, the one-time display request reports it, and the next step reports it again
  // while resetting to kEsContinuous.
  struct Step {
    uint32_t flags, previous;
  } steps[] = {
      {kEsSystemRequired, kEsContinuous},  // once only: the state stays
      {kEsContinuous | kEsSystemRequired, kEsContinuous},
      {kEsUserPresent, 0},                                      // refused
      {kEsContinuous | kEsSystemRequired | kEsUserPresent, 0},  // refused in any combination
      {kEsAwayModeRequired, 0},                                 // needs kEsContinuous
      {0x100, 0},                                               // unknown bit
      {kEsDisplayRequired, kEsContinuous | kEsSystemRequired},
      {kEsContinuous, kEsContinuous | kEsSystemRequired},
      {kEsContinuous, kEsContinuous},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.flags);
    EXPECT_EQ(power.SetThreadExecutionState(s.flags), s.previous);
  }
  power.SetThreadExecutionState(kEsContinuous | kEsSystemRequired);
  EXPECT_EQ(m->ExecutionState(std::this_thread::get_id()), kEsContinuous | kEsSystemRequired);
  // Per thread: another thread starts from the plain state.
  uint32_t other = 0;
  // The join completes before other is read, so the plain variable needs no lock. The main thread
  // still has kEsSystemRequired set, which must not show in the new thread's previous state.
  std::thread([&] { other = power.SetThreadExecutionState(kEsContinuous); }).join();
  EXPECT_EQ(other, kEsContinuous);
  EXPECT_TRUE(Journalled(*m, "execution-state 0x4 refused"));
}

TEST(SimDesktop, MemoryStatusDemandsTheRecordsLength) {
  auto m = Desktop(R"({"memory": {"total_physical": 1024000000, "available_physical": 512}})");
  SystemInfo& system = *m->Services().system;
  MemoryStatusRecord r;
  ASSERT_TRUE(system.GlobalMemoryStatus(&r));
  EXPECT_EQ(r.totalPhysical, 1024000000u);
  EXPECT_EQ(r.availablePhysical, 512u);
  MemoryStatusRecord bad;
  // A default record already carries the length the call accepts; 32 is not it, and the call must
  // fail without filling anything in.
  bad.length = 32;
  EXPECT_FALSE(system.GlobalMemoryStatus(&bad));
  EXPECT_EQ(bad.totalPhysical, 0u);
  EXPECT_FALSE(Desktop(R"({"memory": "fail"})")->Services().system->GlobalMemoryStatus(&r));
  // More memory available than installed is refused when the machine is loaded, before any service
  // is asked.
  EXPECT_THROW(Desktop(R"({"memory": {"total_physical": 1, "available_physical": 2}})"),
               sim::MachineError);
}

// Joins the 16 bytes of each of the three brand leaves, eax to edx and low byte first, into 48
// characters. The text ends at the first NUL; with none, find gives npos and substr keeps all 48.
std::string BrandOf(SystemInfo& s) {
  std::string text;
  for (uint32_t leaf = 0x80000002; leaf <= 0x80000004; ++leaf) {
    CpuidRegisters r = s.Cpuid(leaf);
    for (uint32_t v : {r.eax, r.ebx, r.ecx, r.edx})
      for (int i = 0; i < 4; ++i) text.push_back(char(v >> (8 * i)));
  }
  return text.substr(0, text.find('\0'));
}

TEST(SimDesktop, CpuidLeavesFromVendorAndBrand) {
  auto m = Desktop(R"({"cpu": {"vendor": "ZuqInventCPU", "brand": "  Zuq Prism 8-Core 4.2GHz",
                               "max_basic_leaf": 2, "leaves": {"1": [1, 2, 3, 4],
                                                               "2": [5, 6, 7, 8]}}})");
  SystemInfo& s = *m->Services().system;
  CpuidRegisters v = s.Cpuid(0);
  EXPECT_EQ(v.eax, 2u);
  // Twelve vendor characters plus a terminator. Leaf 0 spreads them over ebx, edx and ecx in that
  // order, so "ZuqInventCPU" splits into "ZuqI", "nven" and "tCPU".
  char vendor[13] = {};
  std::memcpy(vendor, &v.ebx, 4);
  std::memcpy(vendor + 4, &v.edx, 4);
  std::memcpy(vendor + 8, &v.ecx, 4);
  EXPECT_STREQ(vendor, "ZuqInventCPU");
  // The brand occupies leaves up to 0x80000004, which is then the highest extended leaf;
  // 0x80000008 further down is past it and gets leaf 2's registers.
  EXPECT_EQ(s.Cpuid(0x80000000).eax, 0x80000004u);
  EXPECT_EQ(BrandOf(s), "  Zuq Prism 8-Core 4.2GHz");
  EXPECT_EQ(s.Cpuid(1), (CpuidRegisters{1, 2, 3, 4}));
  // Beyond either range: what the highest basic leaf returns.
  EXPECT_EQ(s.Cpuid(7), (CpuidRegisters{5, 6, 7, 8}));
  EXPECT_EQ(s.Cpuid(0x80000008), (CpuidRegisters{5, 6, 7, 8}));

  auto plain = Desktop(R"({"cpu": {"brand": null}})");
  EXPECT_EQ(plain->Services().system->Cpuid(0x80000000).eax, 0x80000000u) << "no brand leaves";
  EXPECT_THROW(Desktop(R"({"cpu": {"vendor": "ThirteenChars"}})"), sim::MachineError);
}

// The initial name is 16 characters long, which matters to tests that pass a small maxPath: 20
// holds it and 10 does not. The filter is a description and a pattern separated by a bar and
// closed by two.
FileDialogRequest Request(uint32_t flags, uint32_t maxPath = 260) {
  FileDialogRequest r;
  r.flags = flags;
  r.initialName = "C:\\work\\test.rom";
  r.filter = "All Files (*.*)|*.*||";
  r.maxPath = maxPath;
  return r;
}

TEST(SimDesktop, OpenDialogRefusesWhatItsFlagsForbidAndTheUserPicksAgain) {
  // The entries are used up one after another across the calls, and a refused pick moves on to the
  // next within the same call. The first call therefore takes gone.rom and new.rom, the second
  // a.rom, then come the cancel and the error, and the fifth finds nothing left.
  auto m = Desktop(R"({"current_directory": "C:\\images", "file_dialogs": [
      {"path": "C:\\images\\gone.rom", "exists": false},
      {"dialog": "open", "path": "C:\\images\\new.rom", "exists": true},
      {"path": "C:\\deep\\a.rom", "exists": true},
      "cancel",
      {"error": "0x3002"}]})");
  FileDialogs& dialogs = *m->Services().fileDialogs;
  EXPECT_EQ(dialogs.CurrentDirectory(), "C:\\images");
  const uint32_t flags = kOfnHideReadOnly | kOfnNoChangeDir | kOfnPathMustExist | kOfnFileMustExist;
  FileDialogResult r = dialogs.OpenFileName(Request(flags));
  EXPECT_EQ(r.answer, FileDialogAnswer::kOk);
  EXPECT_EQ(r.path, "C:\\images\\new.rom") << "the missing file was refused";
  EXPECT_TRUE(Journalled(*m, "  refused \"C:\\images\\gone.rom\": file must exist"));
  EXPECT_TRUE(Journalled(*m,
                         "open-file-dialog owner=none flags=0x180c "
                         "initial=\"C:\\work\\test.rom\" filter=\"All Files (*.*)|*.*||\" "
                         "max=260"));
  // Without kOfnNoChangeDir the chosen file's folder becomes the current directory.
  r = dialogs.OpenFileName(Request(kOfnFileMustExist));
  EXPECT_EQ(r.answer, FileDialogAnswer::kOk);
  EXPECT_EQ(dialogs.CurrentDirectory(), "C:\\deep");
  EXPECT_EQ(dialogs.OpenFileName(Request(flags)).answer, FileDialogAnswer::kCancel);
  r = dialogs.OpenFileName(Request(flags));
  EXPECT_EQ(r.answer, FileDialogAnswer::kError);
  EXPECT_EQ(r.error, 0x3002u);
  EXPECT_EQ(dialogs.OpenFileName(Request(flags)).answer, FileDialogAnswer::kCancel)
      << "script used up";
}

TEST(SimDesktop, FileDialogRequestsTheSystemRefuses) {
  // The first path is 23 characters, too long for a buffer of 20 although the initial name fits,
  // so that case fails on the choice and the one with 10 on the initial name.
  const char* script = R"({"file_dialogs": [{"path": "C:\\a\\very-long-name.rom", "exists": true},
                                            {"dialog": "save", "path": "C:\\a.rom"}]})";
  struct Case {
    const char* name;
    FileDialogRequest request;
    uint32_t error;
  } cases[] = {
      {"chosen path longer than the buffer", Request(0, 20), kFnErrBufferTooSmall},
      {"initial name longer than the buffer", Request(0, 10), kFnErrBufferTooSmall},
      {"buffer without room", Request(0, 1), kCdErrInitialization},
      {"filter without its closing bar",
       [] {
         auto r = Request(0);
         r.filter = "All Files (*.*)|*.*|";
         return r;
       }(),
       kCdErrInitialization},
      {"filter with a description alone",
       [] {
         auto r = Request(0);
         r.filter = "All Files||";
         return r;
       }(),
       kCdErrInitialization},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Desktop(script);
    FileDialogResult r = m->Services().fileDialogs->OpenFileName(c.request);
    EXPECT_EQ(r.answer, FileDialogAnswer::kError);
    EXPECT_EQ(r.error, c.error);
  }
  // An open dialog where the script expects the user in a save dialog.
  auto m = Desktop(script);
  FileDialogs& dialogs = *m->Services().fileDialogs;
  // Uses up the first entry so that the save entry is next; the open call that follows doesn't fit
  // it and ends as a cancel.
  dialogs.OpenFileName(Request(0));
  EXPECT_EQ(dialogs.OpenFileName(Request(0)).answer, FileDialogAnswer::kCancel);
  EXPECT_TRUE(Journalled(*m, "  script expected a save dialog"));
}

TEST(SimDesktop, SaveDialogAsksBeforeReplacing) {
  // replace is the user's answer to the overwrite prompt and counts as yes when left out. The
  // first call has the prompt on: it declines bios.rom and goes on to bios2.rom. The second has it
  // off, so bios3.rom is returned despite its "replace": false.
  auto m = Desktop(R"({"file_dialogs": [
      {"path": "C:\\out\\bios.rom", "exists": true, "replace": false},
      {"path": "C:\\out\\bios2.rom", "exists": true},
      {"path": "C:\\out\\bios3.rom", "exists": true, "replace": false}]})");
  FileDialogs& dialogs = *m->Services().fileDialogs;
  FileDialogResult r =
      dialogs.SaveFileName(Request(kOfnOverwritePrompt | kOfnNoChangeDir | kOfnHideReadOnly));
  EXPECT_EQ(r.path, "C:\\out\\bios2.rom") << "declined the first, replaced the second";
  EXPECT_TRUE(Journalled(*m, "  overwrite-prompt \"C:\\out\\bios.rom\" no"));
  EXPECT_EQ(dialogs.SaveFileName(Request(kOfnNoChangeDir)).path, "C:\\out\\bios3.rom")
      << "no prompt without the flag";
  EXPECT_EQ(dialogs.CurrentDirectory(), "C:\\work");
}

TEST(SimDesktop, JournalSinkSeesEachLineAsWritten) {
  auto m = Desktop("{}");
  std::vector<std::string> seen;
  // Installed before the calls, with seen captured by reference. The comparison is on the whole
  // list, so it also shows that fetching the services writes no line of its own.
  m->SetDesktopJournalSink([&](const std::string& line) { seen.push_back(line); });
  m->Services().display->ScreenWidth();
  m->Services().fileDialogs->CurrentDirectory();
  EXPECT_EQ(seen, (std::vector<std::string>{"screen-width 1024", "current-directory C:\\work"}));
}

TEST(SimDesktop, UnusableBlocksAreRefused) {
  const char* blocks[] = {
      R"({"screens": {}})",
      R"({"display_devices": [{"name": "\\\\.\\DISPLAY1-with-a-name-far-too-long"}]})",
      R"({"display_devices": [{"id": "no-bus-name", "pci": {}}]})",
      R"({"driver_escape": {"queries": {"0x400103": {"size": 2, "bytes": "010203"}}}})",
      R"({"driver_escape": {"queries": {"0x400103": {"bytes": "123"}}}})",
      R"({"power": [{"ac": 1}]})",
      R"({"file_dialogs": [{"dialog": "print", "path": "x"}]})",
      R"({"file_dialogs": [{"exists": true}]})",
      R"({"direct_draw": 5})",
  };
  for (const char* b : blocks) EXPECT_THROW(Desktop(b), sim::MachineError) << b;
}

// The documented example is a working block.
TEST(SimDesktop, DocumentedExampleLoads) {
  // The test needs this variable to point at the source tree and fails without it, since the
  // documentation is read from there at run time.
  const char* source = std::getenv("ROMFORGE_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::ifstream doc(std::string(source) + "/docs/sim-machine.md");
  std::stringstream text;
  text << doc.rdbuf();
  const std::string all = text.str();
  // Starting at the heading keeps the search from stopping at a JSON example in an earlier
  // section.
  size_t at = all.find("## Desktop (`desktop`)");
  ASSERT_NE(at, std::string::npos);
  at = all.find("```json\n\"desktop\": {", at);
  ASSERT_NE(at, std::string::npos);
  // Skips the opening fence with its json label and newline, 8 characters. Without this the search
  // for the closing fence would find the opening one and give an empty block.
  at += 8;
  const std::string block = all.substr(at, all.find("```", at) - at);
  // The documented block is a bare "desktop" member, so braces are added to make it a machine
  // file.
  auto m = sim::Machine::FromJson("{" + block + "}");
  Services s = m->Services();
  EXPECT_EQ(s.display->ScreenWidth(), 1280);
  DisplayDeviceRecord d;
  EXPECT_TRUE(s.display->EnumDisplayDevice(0, &d));
  EXPECT_EQ(s.fileDialogs->CurrentDirectory(), "C:\\romforge");
  EXPECT_EQ(s.display->DirectDrawFreeVideoMemory(), 0x0F000000u);
}

}  // namespace
