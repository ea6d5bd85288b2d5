#pragma once
// The flash context's hardware members. ImageOps works on the context's windows alone (a
// register shadow and an image buffer set by their owner); HardwareOps reaches the selected
// device through the hardware-access functions and uses the mapped windows directly.
#include <cstdint>

namespace flash {

class CFlash;

class ImageOps {
 public:
  virtual ~ImageOps() = default;

  virtual uint32_t ReadRegister(CFlash& ctx, uint32_t offset);
  // Returns the value of the posting read (0 in image mode, which has none).
  virtual uint32_t WriteRegister(CFlash& ctx, uint32_t offset, uint32_t value);
  virtual uint8_t ReadRomByte(CFlash& ctx, uint64_t offset);
  virtual uint64_t ReadRomBlock(CFlash& ctx, uint64_t offset, uint64_t length, uint8_t* dest);
  virtual void WriteRomByte(CFlash& ctx, uint64_t offset, uint8_t value);
  virtual uint64_t WriteRomBlock(CFlash& ctx, uint64_t offset, uint64_t length,
                                 const uint8_t* source);
  // Bytes of the ROM that the ROM window shows (0 without one).
  virtual uint64_t RomWindowBytes(CFlash& ctx);
  // The legacy video-BIOS area at physical 0xC0000, in both modes.
  virtual uint64_t ReadLegacyRom(CFlash& ctx, uint64_t offset, uint64_t length, uint8_t* dest);

  // An image has no configuration space: reads give all ones, writes are dropped. A write
  // returns whether it reached the device; an image has none to reach, so nothing is lost.
  virtual uint8_t ReadConfigByte(CFlash& ctx, uint16_t offset);
  virtual uint16_t ReadConfigWord(CFlash& ctx, uint16_t offset);
  virtual uint32_t ReadConfigDword(CFlash& ctx, uint16_t offset);
  virtual uint32_t ReadConfigBlock(CFlash& ctx, uint16_t offset, uint32_t length, uint8_t* dest);
  virtual bool WriteConfigByte(CFlash& ctx, uint16_t offset, uint8_t value);
  virtual bool WriteConfigWord(CFlash& ctx, uint16_t offset, uint16_t value);
  virtual bool WriteConfigDword(CFlash& ctx, uint16_t offset, uint32_t value);
  // Milliseconds since the process started.
  virtual uint32_t GetTimeMs(CFlash& ctx);
};

class HardwareOps final : public ImageOps {
 public:
  uint32_t ReadRegister(CFlash& ctx, uint32_t offset) override;
  uint32_t WriteRegister(CFlash& ctx, uint32_t offset, uint32_t value) override;
  uint8_t ReadRomByte(CFlash& ctx, uint64_t offset) override;
  uint64_t ReadRomBlock(CFlash& ctx, uint64_t offset, uint64_t length, uint8_t* dest) override;
  void WriteRomByte(CFlash& ctx, uint64_t offset, uint8_t value) override;
  uint64_t WriteRomBlock(CFlash& ctx, uint64_t offset, uint64_t length,
                         const uint8_t* source) override;

  uint8_t ReadConfigByte(CFlash& ctx, uint16_t offset) override;
  uint16_t ReadConfigWord(CFlash& ctx, uint16_t offset) override;
  uint32_t ReadConfigDword(CFlash& ctx, uint16_t offset) override;
  uint32_t ReadConfigBlock(CFlash& ctx, uint16_t offset, uint32_t length, uint8_t* dest) override;
  bool WriteConfigByte(CFlash& ctx, uint16_t offset, uint8_t value) override;
  bool WriteConfigWord(CFlash& ctx, uint16_t offset, uint16_t value) override;
  bool WriteConfigDword(CFlash& ctx, uint16_t offset, uint32_t value) override;
};

void InstallImageOps(CFlash& ctx);
// The ROM window is mapped at a fixed length, shorter than some ROMs, and a byte past it reads
// as the bus's 0xFF: ROM transfers that do not lie inside it are refused whole.
bool InRomWindow(CFlash& ctx, uint64_t offset, uint64_t length);
// The hardware members (the image ones where they add nothing); sets hardwareHooks.
void InstallHardwareHooks(CFlash& ctx);

}  // namespace flash
