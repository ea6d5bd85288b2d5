// The ROM operations dispatched by ROM type, with recording back-ends in place of the real ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "flash/backends/backends.h"
#include "flash/flash_context.h"
#include "support/flash_fixture.h"
#include "support/sim_pc.h"

namespace {

using namespace flash;

std::string& Calls() {
  static std::string calls;
  return calls;
}
void Call(const char* what, uint64_t a = 0, uint64_t b = 0) {
  char line[96];
  std::snprintf(line, sizeof line, "%s %llx %llx;", what, (unsigned long long)a,
                (unsigned long long)b);
  Calls() += line;
}

struct Serial final : CTolmSerial {
  using CTolmSerial::CTolmSerial;
  uint64_t BulkEraseAt25f() override { return Call("erase-at25f", romSize), romSize; }
  uint64_t BulkEraseStm25p() override { return Call("erase-stm25p", romSize), romSize; }
  uint64_t BulkEraseSst() override { return Call("erase-sst", romSize), romSize; }
  uint64_t WriteAt25f(const uint8_t*, uint64_t o, uint64_t n) override {
    return Call("write-at25f", o, n), n;
  }
  uint64_t WriteStm25p(const uint8_t*, uint64_t o, uint64_t n) override {
    return Call("write-stm25p", o, n), n;
  }
  uint64_t WriteSst(const uint8_t*, uint64_t o, uint64_t n) override {
    return Call("write-sst", o, n), n;
  }
  uint64_t Read(uint8_t*, uint64_t o, uint64_t n) override { return Call("read-serial", o, n), n; }
};
struct Parallel final : CParallelFlash {
  using CParallelFlash::CParallelFlash;
  uint16_t ReadId() override { return swizzled ? 0xDC1F : 0xFFFF; }
  uint64_t BulkErase() override { return Call("erase-parallel", romSize, eraseSize), romSize; }
};
struct HwI2c final : CHwI2CRom {
  using CHwI2CRom::CHwI2CRom;
  uint64_t Read(uint8_t*, uint64_t n) override { return Call("read-hwi2c", n), 0x20; }
  uint64_t Write(const uint8_t*, uint64_t n, bool v) override {
    return Call("write-hwi2c", n, v), n;
  }
};
struct GpioI2c final : CGpioI2C {
  using CGpioI2C::CGpioI2C;
  uint64_t Read(uint8_t*, uint64_t o, uint64_t n, bool) override {
    return Call("read-gpio", o, n), n;
  }
  uint64_t Write(const uint8_t*, uint64_t o, uint64_t n, bool v) override {
    return Call("write-gpio", o, v), n;
  }
};

struct Case {
  const char* name;
  uint32_t type;
  char op;  // E erase, W write, R read
  uint64_t romSize, offset, length;
  bool buffer;  // a caller's buffer (else the context's ROM buffer)
  bool aperture;
  uint64_t result;
  int32_t error;
  const char* message;  // a debug line the operation wrote, or ""
  const char* calls;
};

TEST(RomOperations, DispatchByRomType) {
  flashtest::SimPc pc(R"([{"kind": "gpu", "device_id": "0x6650", "rom": {"size": "0x20000"}}])");
  CFlash& ctx = pc.Ctx();
  ASSERT_TRUE(pc.Select());
  ASSERT_TRUE(CFlash::OpenAccess(ctx));
  BackendSet& b = *Backends();
  b.tolmSerial = std::make_unique<Serial>(&ctx);
  b.parallel = std::make_unique<Parallel>(&ctx);
  b.hardwareI2c = std::make_unique<HwI2c>(&ctx);
  b.gpioI2c = std::make_unique<GpioI2c>(&ctx);
  const uint64_t romBase = ctx.romBase;

  const Case cases[] = {
      {"no rom", TYPE_NOROM, 'W', 0x10000, 0, 0x100, true, true, 0, 14,
       "board configured to no rom\n", ""},
      {"no flash", TYPE_NOFLASH, 'W', 0x10000, 0, 0x100, true, true, 0, 14,
       "board configured to no flash\n", ""},
      {"unsupported", TYPE_NOT_SUPPORT, 'W', 0x10000, 0, 0x100, true, true, 0, 14,
       "no support for this flash type\n", ""},
      {"issi", TYPE_TOLM_ISSI, 'W', 0x10000, 0, 0x100, true, true, 0, 14, "not implemented\n", ""},
      {"unknown", TYPE_UNKNOWN, 'W', 0x10000, 0, 0x100, true, true, 0, 1, "", ""},
      {"at25f", TYPE_TOLM_AT25F, 'W', 0x10000, 0x80, 0x100, true, true, 0x100, 1, "",
       "write-at25f 80 100;"},
      {"stm25p", TYPE_TOLM_STM25P, 'W', 0x10000, 0, 0x100, true, true, 0x100, 1, "",
       "write-stm25p 0 100;"},
      {"sst", TYPE_TOLM_SST, 'W', 0x10000, 0, 0x100, true, true, 0x100, 1, "", "write-sst 0 100;"},
      {"whole rom from the buffer", TYPE_TOLM_SST, 'W', 0x10000, 0x55, 0, false, true, 0x10000, 1,
       "", "write-sst 0 10000;"},
      {"beyond the rom", TYPE_TOLM_AT25F, 'W', 0x10000, 0x10000, 0x10000, true, true, 0, 1,
       "data size > rom size\n", ""},
      {"nothing to write", TYPE_TOLM_AT25F, 'W', 0x10000, 0, 0, true, true, 0, 1, "size = 0\n", ""},
      {"hardware i2c verifies", TYPE_DOVI2C, 'W', 0x80, 0, 0x80, true, true, 0x80, 1, "",
       "write-hwi2c 80 1;"},
      {"gpio i2c verifies", TYPE_SI2C, 'W', 0x100, 0x10, 0x20, true, false, 0x20, 1, "",
       "write-gpio 10 1;"},
      {"spi without a part", TYPE_QUARNSPI, 'W', 0x10000, 0, 0x100, true, true, 0, 14,
       "flash part not identified\n", ""},
      {"4 MiB into the 1 MiB buffer", TYPE_PELLAMSPI, 'W', 0x400000, 0, 0, false, true, 0, 1,
       "data size > buffer size\n", ""},
      {"erase no rom", TYPE_NOROM, 'E', 0x10000, 0, 0, false, true, 0, 14, "cannot erase\n", ""},
      {"erase i2c", TYPE_DOVI2C, 'E', 0x80, 0, 0, false, true, 0, 14, "cannot erase\n", ""},
      {"erase sii", TYPE_SII1930, 'E', 0x4000, 0, 0, false, true, 0, 14, "cannot erase\n", ""},
      {"erase unknown", TYPE_UNKNOWN, 'E', 0, 0, 0, false, true, 0, 14, "cannot erase\n", ""},
      {"erase at25f", TYPE_TOLM_AT25F, 'E', 0x20000, 0, 0, false, true, 0x20000, 1, "",
       "erase-at25f 20000 0;"},
      {"read serial", TYPE_TOLM_STM25P, 'R', 0x10000, 0x100, 0x80, true, true, 0x80, 0, "",
       "read-serial 100 80;"},
      {"read without aperture", TYPE_TOLM_STM25P, 'R', 0x10000, 0, 0x80, true, false, 0, 17,
       "rom pointer not allocated\n", ""},
      {"gpio i2c needs no aperture", TYPE_SI2C, 'R', 0x100, 0, 0x100, false, false, 0x100, 0, "",
       "read-gpio 0 100;"},
      {"unknown reads nothing", TYPE_UNKNOWN, 'R', 0x10000, 0, 0x40, true, true, 0, 0, "", ""},
      {"no rom reads nothing", TYPE_NOROM, 'R', 0x10000, 0, 0x40, true, true, 0, 0, "", ""},
      {"hardware i2c reports its count", TYPE_DOVI2C, 'R', 0x80, 0, 0x80, true, true, 0x20, 0, "",
       "read-hwi2c 80 0;"},
      {"whole 4 MiB rom into the buffer", TYPE_TOLM_STM25P, 'R', 0x400000, 0, 0, false, true, 0, 1,
       "data size > buffer size\n", ""},
  };
  std::vector<uint8_t> buffer(0x20000, 0xA5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx.romType = c.type;
    ctx.typeFromStrap = 1;
    ctx.romSize = c.romSize;
    ctx.sectorSize = 0;
    ctx.eraseSize = 0;
    ctx.romBase = c.aperture ? romBase : 0;
    Calls().clear();
    flashtest::DebugCapture debug(ctx);
    uint8_t* data = c.buffer ? buffer.data() : nullptr;
    uint64_t result = c.op == 'E'   ? CFlash::BulkErase(ctx)
                      : c.op == 'W' ? CFlash::Write(ctx, c.offset, c.length, data)
                                    : CFlash::Read(ctx, c.offset, c.length, data);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(ctx.error, c.error);
    EXPECT_EQ(Calls(), c.calls);
    // A refused erase must not read as a completed one, even where the ROM size is 0.
    if (c.op == 'E') {
      EXPECT_EQ(ctx.lastOk, c.error == 14 ? 0 : 1);
    }
    // Nor a read that moved fewer bytes than asked.
    if (c.op == 'R') {
      EXPECT_EQ(ctx.lastOk, c.result != 0 && c.result == c.length ? 1 : 0);
    }
    if (*c.message) {
      EXPECT_NE(debug.Text().find(c.message), std::string::npos) << debug.Text();
    }
    ctx.debugLevel = 0;
  }
  ctx.romBase = romBase;
  ctx.romType = TYPE_QUARNSPI;
  EXPECT_EQ(CFlash_ReadQuadStatusRegister(ctx), 0xFF);
  ctx.romType = TYPE_TOLM_AT25F;
  EXPECT_EQ(ReadStatus(ctx), 0xFF);  // the recording serial back-end has no status
  ctx.romBase = 0;
  EXPECT_EQ(ReadStatus(ctx), 0xFF);
  EXPECT_EQ(ctx.error, 17);
  ctx.romBase = romBase;
}

// Parallel parts are probed again before an erase: the second (swizzled) probe finds the part,
// whose size and sector size the back-end is handed.
TEST(RomOperations, ParallelEraseUsesTheProbedPart) {
  flashtest::SimPc pc(R"([{"kind": "gpu", "device_id": "0x5100", "rom": {"size": "0x20000"}}])",
                      "type_table 1\n"
                      "type_table_entry 0 0 Parallel type_parallel 20000 1 1\n"
                      "asic Old class_5 1 0 0 0 0\n"
                      "det_pcicmp 2 ffff 5100 5100 det_pass\n"
                      "parallel dc1f AT29C256 8000 40\n");
  CFlash& ctx = pc.Ctx();
  ASSERT_TRUE(pc.Select());
  Backends()->parallel = std::make_unique<Parallel>(&ctx);
  Calls().clear();
  EXPECT_EQ(CFlash::BulkErase(ctx), 0x8000u);
  EXPECT_EQ(Calls(), "erase-parallel 8000 40;");
  EXPECT_EQ(ctx.parallelName, "AT29C256");
  EXPECT_EQ(ctx.parallelChip, 1);
  EXPECT_EQ(ctx.lastOk, 1);
}

// An SPI engine that reads from a byte array.
struct ArraySpi final : CGenSPI {
  ArraySpi(CFlash* owner, const std::vector<uint8_t>& rom) : CGenSPI(owner), bytes(rom) {}
  uint64_t Read(uint64_t address, uint64_t length, uint8_t* buffer, bool) override {
    if (address > bytes.size() || length > bytes.size() - address) return 0;
    std::copy(bytes.begin() + long(address), bytes.begin() + long(address + length), buffer);
    return length;
  }
  const std::vector<uint8_t>& bytes;
};

// The skip list counts from the start of the summed range, whether the bytes come from a
// buffer or are read from the chip: an image sums the same wherever it lies.
TEST(RomOperations, ChecksumSkipsTheSameBytesFromABufferAndFromTheChip) {
  auto ctx = flashtest::MakeContext();
  std::vector<uint8_t> rom(0x30000);
  for (size_t i = 0; i < rom.size(); ++i) rom[i] = uint8_t(i * 7 + (i >> 9) + 1);
  BackendSet& b = *Backends();
  b.genSpi = std::make_unique<ArraySpi>(ctx.get(), rom);
  b.genSpi->row = &ctx->spiParts[0];
  ctx->spiPart = &ctx->spiParts[0];

  for (uint64_t offset : {uint64_t(0), uint64_t(0x8000)}) {
    SCOPED_TRACE(offset);
    const uint64_t length = 0x20000;
    uint32_t all = 0, expected = 0;
    for (uint64_t i = 0; i < length; ++i) {
      all += rom[offset + i];
      if (i < 0x1FF00) expected += rom[offset + i];  // the range's last 256 bytes are left out
    }
    ASSERT_NE(all, expected);
    ctx->romType = TYPE_TOLM_AT25F;
    EXPECT_EQ(RomChecksum(*ctx, offset, length, rom.data()), expected);
    ctx->romType = TYPE_SWSPI;
    ctx->lastOk = 0;
    EXPECT_EQ(RomChecksum(*ctx, offset, length, nullptr), expected);
    EXPECT_EQ(ctx->lastOk, 1);
  }
  // More ranges ("-skip_checksum"), one reversed, one past the end: both paths still agree.
  const uint32_t skips[] = {0x10, 0x2F, 0x300, 0x1FF, 0x1FF00, 0x1FFFF, 0x40000, 0x40010};
  std::copy(std::begin(skips), std::end(skips), ctx->skipList.begin());
  ctx->skipCount = std::size(skips);
  ctx->romType = TYPE_TOLM_AT25F;
  const uint32_t fromBuffer = RomChecksum(*ctx, 0x8000, 0x20000, rom.data());
  ctx->romType = TYPE_SWSPI;
  EXPECT_EQ(RomChecksum(*ctx, 0x8000, 0x20000, nullptr), fromBuffer);
}

// With a caller's buffer the image header is read from the buffer's own bytes only.
TEST(RomOperations, BiosSizeReadsNothingPastTheCallersBuffer) {
  auto ctx = flashtest::MakeContext();
  ctx->romType = TYPE_TOLM_AT25F;
  // Exactly sized on the heap, so that a read past the end shows under the address sanitizer.
  auto header = std::make_unique<uint8_t[]>(3);
  header[0] = 0x55;
  header[1] = 0xAA;
  header[2] = 4;
  EXPECT_EQ(CFlash::BIOSSize(*ctx, 0, header.get(), 3), 0x800u);
  EXPECT_EQ(ctx->lastOk, 1);
  EXPECT_EQ(CFlash::BIOSSize(*ctx, 1, header.get(), 3), 0u);  // no signature there
  EXPECT_EQ(CFlash::BIOSSize(*ctx, 3, header.get(), 3), 0u);
  EXPECT_EQ(ctx->lastOk, 0);
  EXPECT_EQ(CFlash::BIOSSize(*ctx, 0x1000, header.get(), 3), 0u);
  EXPECT_EQ(ctx->lastOk, 0);
  ctx->asicClass = 6;
  ctx->romSize = 0x4000;
  EXPECT_EQ(CFlash::BIOSSize(*ctx, 0, header.get(), 1), 0u);
  header[0] = 0xAA;
  header[1] = 0x55;
  EXPECT_EQ(CFlash::BIOSSize(*ctx, 0, header.get(), 2), 0x4000u);
}

TEST(RomOperations, ChecksumsLeaveOutTheSkipRange) {
  auto ctx = flashtest::MakeContext();
  // An EFI image of 0x100 blocks of 512 bytes: it ends with the skip range, whose bytes would
  // spoil its checksum if they were counted.
  std::vector<uint8_t> image(0x20000, 0);
  image[0] = 0x55;
  image[1] = 0xAA;
  image[2] = 0x00;
  image[3] = 0x01;
  image[4] = 0xF1;
  image[5] = 0x0E;
  image[6] = uint8_t(0x100 - ((0x55 + 0xAA + 0x01 + 0xF1 + 0x0E) & 0xFF));
  for (int i = 0x1FF00; i <= 0x1FFFF; ++i) image[size_t(i)] = uint8_t(i * 3 + 1);
  ctx->romType = TYPE_TOLM_AT25F;
  EXPECT_TRUE(CFlash::BIOSCheck(*ctx, 0, image.size(), image.data()));
  image[0x1FEFF] = 1;
  EXPECT_FALSE(CFlash::BIOSCheck(*ctx, 0, image.size(), image.data()));
  EXPECT_FALSE(CFlash::BIOSCheck(*ctx, 0, 0x1000, image.data()));  // image longer than given
  const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ctx->skipList[0] = 2;
  ctx->skipList[1] = 4;
  EXPECT_EQ(RomChecksum(*ctx, 0, 10, bytes), 43u);
}

}  // namespace
