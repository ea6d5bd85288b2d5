#pragma once
// The board updater: checks the display driver, installs the tool driver, reads the card's PPID
// and part number, stamps the PPID into the matching image and has the command-line flasher
// program it through a batch file; a success ends in a forced restart.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "updater/host.h"
#include "updater/library_calls.h"

namespace updater {

inline constexpr int kPartNumberEntries = 100;
inline constexpr size_t kPartNumberLineMax = 49;
inline constexpr uint32_t kPpidOffset = 0x1FFC0;
inline constexpr size_t kPpidReadMax = 127;
// The stamp with its CR LF NUL must end below the 128 KiB mark.
inline constexpr size_t kPpidStampMax = 0x20000 - kPpidOffset - 3;
inline constexpr size_t kInfoRecordSize = 10 * 1024 + 256;
inline constexpr size_t kCardPartNumberMax = 127;
inline constexpr int32_t kAdapterCountMax = 64;

// What one flasher run wrote: success only with its success text and without a sign of failure.
bool FlashOutputReportsSuccess(const std::string& output);
// The lines of a part-number list as the loader stores them (entry 0 stays empty).
std::array<std::string, kPartNumberEntries> ParsePartNumberList(const std::string& bytes);
// Whether a PPID read off a card can go into an image: it fits below the 128 KiB mark and is
// printable text.
bool IsStampablePpid(const std::string& ppid);
// The image with the PPID stamp (PPID, CR, LF, NUL at the PPID place).
std::string StampedImage(std::string image, const std::string& ppid);

class Quillon {
 public:
  explicit Quillon(Host& host);
  ~Quillon();

  // The whole road; returns the exit code (a step that ends the program does so through
  // ProgramEnd, which this turns into the code too).
  int Run();

  // Steps, public for the tests.
  void WaitForDisplayDriver();
  int LoadDisplayLibrary();
  void ProbeTC8Temperature();
  void InstallToolDriver();
  void LoadPartNumberList();
  void LoadRomAccessLibrary();
  void ReadPpidFromCardRom();
  void ReadCardPartNumber();
  void MakeRomFileName();
  bool IsPartNumberListed() const;
  void StampPpidIntoRom();
  bool RunVbiosFlash();
  void ExitSystem();

  std::string GetModuleDirectory();
  void RunCommandCaptured(const std::string& batchPath);
  // Creates or empties the file, opened for no one else, and writes the text in the system's
  // ANSI code page; a failure shows later, as the missing output of the batch.
  void WriteTextFile(const std::string& path, const std::string& text);
  // Whether the program directory can stand in a batch file's lines.
  bool IsBatchSafe(const std::string& directory);
  // The text a batch appended to `path` since `sizeBefore`, up to its first NUL; "NULL" when the
  // file can't be opened.
  std::string ReadFromFile(const std::string& path, uint64_t sizeBefore);

  const std::string& CardPpid() const { return cardPpid_; }
  const std::string& CardPartNumber() const { return cardPartNumber_; }
  const std::string& RomFileName() const { return romFileName_; }
  const std::array<std::string, kPartNumberEntries>& PartNumberList() const { return list_; }
  const std::string& FlasherOutput() const { return flasherOutput_; }
  int32_t EdgeTemperature() const { return edgeTemperature_; }

 private:
  struct DisplayLibrary;
  void EndProgram(const std::string& caption, const std::string& text);
  void ReleaseDisplayLibrary();
  void RestorePristineImage();
  bool GetTC8InitSettings(int32_t adapter, uint32_t& caps);
  bool GetTC8CurrentSettings(int32_t adapter);

  Host& host_;
  std::string cardPpid_;
  std::string cardPartNumber_;
  std::string romFileName_;
  std::array<std::string, kPartNumberEntries> list_;
  std::string flasherOutput_;
  std::vector<uint8_t> vbiosInfo_;
  int32_t edgeTemperature_ = 0;

  std::unique_ptr<platform::Module> romLibrary_;
  ReadRomByteFn readRomByte_ = nullptr;
  GetBiosInfoFn getBiosInfo_ = nullptr;
  MapRomFn mapRom_ = nullptr;

  std::unique_ptr<DisplayLibrary> display_;
  bool stamped_ = false;
};

}  // namespace updater
