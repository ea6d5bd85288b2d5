// The "i2c" key of a graphics board: the example file builds every part, both front ends
// reach the same devices, and descriptions that cannot be built are refused by name.
#include "sim/i2c/parts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "sim/board/gpu_board.h"
#include "sim/json_util.h"
#include "sim/machine.h"

namespace {

std::filesystem::path Data(const char* name) {
  const char* dir = std::getenv("ROMFORGE_TEST_DATA");
  return std::filesystem::path(dir ? dir : "tests/sim/data") / name;
}

TEST(I2cParts, ExampleBoardCarriesEveryPart) {
  auto m = sim::Machine::FromFile(Data("i2c_board.json"));
  sim::GpuBoard& board = *m->FunctionAs<sim::GpuBoard>({1, 0, 0});
  sim::I2cParts& i2c = *board.I2c();
  ASSERT_EQ(i2c.Eeproms().size(), 2u);
  EXPECT_EQ(i2c.Eeproms()[0]->Contents()[1], 0xAA);
  EXPECT_EQ(i2c.Eeproms()[1]->Config().size, 2048u);
  ASSERT_NE(i2c.GpioLines(), nullptr);
  EXPECT_EQ(i2c.GpioLines()->Config().stretchNs, 2000u);
  ASSERT_NE(i2c.Engine(), nullptr);

  // A byte written by the engine reaches the second EEPROM (block 1 of its 2 KiB), and the
  // lines see the bus idle (both released) in the board's registers.
  board.RegisterWrite(0x3E4, 0x30000102);
  for (uint8_t b : {0xB2, 0x10, 0x5C}) board.RegisterWrite(0x3E8, b);
  board.RegisterWrite(0x3E0, 0x1300);
  EXPECT_EQ(i2c.Eeproms()[1]->Contents()[0x110], 0x5C);
  m->Clock().Advance(1000000);
  EXPECT_EQ(board.RegisterRead(0x3E0) & 7, 4u);
  EXPECT_EQ(board.RegisterRead(0x7E44) & 0x101, 0x101u);
}

TEST(I2cParts, RefusedDescriptions) {
  const char* cases[] = {
      R"({"eeproms": []})",
      R"({"devices": [{"kind": "flash"}]})",
      R"({"devices": [{"size": 300}]})",
      R"({"devices": [{"size": 4096, "address_bytes": 1}]})",
      R"({"devices": [{"page": 8}]})",
      R"({"gpio": {"clock_out": {"register": "0x7E40"}}})",
      R"({"gpio": {"clock_out": {"register": "0x7E41"}, "data_out": {"register": 0},
                   "clock_in": {"register": 0}, "data_in": {"register": 0}}})",
      R"({"engine": {"base": "0x3E2"}})",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_THROW(sim::I2cPartsFromJson(nlohmann::json::parse(c), [] { return uint64_t(0); }),
                 sim::MachineError);
  }
}

}  // namespace
