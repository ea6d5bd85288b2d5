#pragma once
// The boards of classes 24 to 26 come in variants that share a device ID and differ in revision,
// active compute units and memory channels. The check below decides, before an image is
// programmed, whether the image suits the board it is about to be written to.
#include <array>
#include <cstddef>
#include <cstdint>

namespace flash {

class CFlash;
class CGenSPI;

struct AllowedSkuRow {
  uint16_t deviceId;
  uint8_t revisionId;
  uint8_t fusedRevisionId;
  uint16_t cuCount;
  uint8_t memoryChannels;  // 15: the memory-channel disable fuse must read 15
};

constexpr size_t kAllowedSkuRows = 18;
extern const std::array<AllowedSkuRow, kAllowedSkuRows> AllowedSkuTable;

// The shader-engine index register and the two shader-array configuration registers the CU
// count reads. An engine that holds none counts no CUs and touches no register.
struct CuRegisters {
  uint32_t seIndex = 0;
  uint32_t saConfigA = 0;
  uint32_t saConfigB = 0;
  bool Present() const { return seIndex != 0; }
};

constexpr uint32_t kRomStrap0Reg = 0x34C4;        // mmnbif_gpu_RCC_DEV0_EPF0_STRAP0
constexpr uint32_t kMemChanDisFuseReg = 0x5D8DC;  // UMC3_FUSE_MemChanDis

// The engine's CU registers decide what is counted.
bool CheckAllowedSku(const CGenSPI& engine, CFlash& ctx);

uint32_t CountCusTwoEngines(const CuRegisters& regs, CFlash& ctx);
uint32_t CountCusOneEngine(const CuRegisters& regs, CFlash& ctx);
bool CheckAllowedSku(const CuRegisters& regs, CFlash& ctx);

}  // namespace flash
