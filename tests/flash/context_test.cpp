#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "flash/backends/backends.h"
#include "flash/flash_context.h"
#include "support/flash_fixture.h"

namespace {

using namespace flash;

TEST(FlashContext, InitSetsTheDefaults) {
  auto ctx = flashtest::MakeContext();
  EXPECT_EQ(ctx->bus, 255);
  EXPECT_EQ(ctx->device, 255);
  EXPECT_EQ(ctx->function, 255);
  EXPECT_EQ(CFlash::GetRomSize(*ctx), 0u);
  EXPECT_EQ(ctx->skipCount, 2u);
  EXPECT_EQ(ctx->skipList[0], 0x1FF00u);
  EXPECT_EQ(ctx->skipList[1], 0x1FFFFu);
  EXPECT_EQ(ctx->excludedClassCount, 1u);
  EXPECT_EQ(ctx->excludedClasses[0], 8u);
  EXPECT_EQ(ctx->verifyAfterWrite, 1);
  EXPECT_EQ(ctx->noAperture, 1);
  EXPECT_EQ(ctx->serialI2c, 1);
  EXPECT_EQ(ctx->hardwareHooks, 1);
  EXPECT_EQ(ctx->savedRomBar, 0xFFFFFFFFu);
  EXPECT_EQ(ctx->savedCommand, 0xFFFF);
  EXPECT_EQ(ctx->romType, uint32_t(TYPE_UNKNOWN));
  EXPECT_EQ(ctx->romTypeName, "unknown");
  EXPECT_EQ(ctx->resetPin, 0xFFFFFFFFu);
  EXPECT_EQ(ctx->boardId, 0xFFFF);
  EXPECT_EQ(ctx->boardSku[0], 255);
  EXPECT_EQ(ctx->debugPath, "romforge.dbg");
  EXPECT_NE(ctx->RomBuffer(), nullptr);
  CFlash::SetRomSize(*ctx, 0x20000);
  EXPECT_EQ(CFlash::GetRomSize(*ctx), 0x20000u);
}

TEST(FlashContext, BackendsAreSharedAndFreedWithTheLastContext) {
  ASSERT_EQ(Backends(), nullptr);
  auto first = flashtest::MakeContext();
  BackendSet* set = Backends();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->parallel->ctx, first.get());
  EXPECT_EQ(set->sii1930->bus, set->gpioI2c.get());
  {
    auto second = flashtest::MakeContext();
    EXPECT_EQ(Backends(), set);
    EXPECT_EQ(BackendReferenceCount(), 2);
    CFlash::Deinit(*second);
    CFlash::Deinit(*second);  // a second Deinit of the same context gives nothing back twice
    EXPECT_EQ(BackendReferenceCount(), 1);
  }
  EXPECT_EQ(Backends(), set);
  CFlash::Deinit(*first);
  EXPECT_EQ(Backends(), nullptr);
  EXPECT_EQ(first->RomBuffer(), nullptr);
}

TEST(FlashContext, SelectBackendByTypeAndClass) {
  auto ctx = flashtest::MakeContext();
  BackendSet& b = *Backends();
  struct Case {
    uint32_t asicClass, romType;
    CGenSPI* expected;
  };
  const Case cases[] = {
      {24, TYPE_SWSPI, b.genSpi.get()},
      {5, TYPE_SWSPI, b.genSpi.get()},
      {13, TYPE_QUARNSPI, b.smnEngine.get()},
      {14, TYPE_QUARNSPI, b.smnEngine.get()},
      {16, TYPE_QUARNSPI, b.smnEngine.get()},
      {20, TYPE_QUARNSPI, b.smnEngine.get()},
      {15, TYPE_QUARNSPI, b.engineA.get()},
      {12, TYPE_QUARNSPI, b.engineA.get()},
      {5, TYPE_QUARNSPI, b.engineA.get()},
      {31, TYPE_PELLAMSPI, b.engineA.get()},
      {21, TYPE_PELLAMSPI, b.classEngines[0].get()},
      {22, TYPE_PELLAMSPI, b.classEngines[1].get()},
      {25, TYPE_PELLAMSPI, b.classEngines[4].get()},
      {27, TYPE_PELLAMSPI, b.classEngines[6].get()},
      {30, TYPE_PELLAMSPI, b.classEngines[9].get()},
  };
  for (const Case& c : cases) {
    ctx->asicClass = c.asicClass;
    ctx->romType = c.romType;
    EXPECT_EQ(&SelectBackend(*ctx), c.expected) << c.asicClass << "/" << c.romType;
  }
  ctx->asicClass = 7;
  EXPECT_EQ(&SelectSerialBackend(*ctx), b.marrowSerial.get());
  ctx->asicClass = 5;
  EXPECT_EQ(&SelectSerialBackend(*ctx), b.tolmSerial.get());
}

TEST(FlashContext, DebugLinesAreAppendedOnlyWithDebugOutput) {
  auto ctx = flashtest::MakeContext();
  flashtest::DebugCapture debug(*ctx);
  ctx->debugLevel = 0;
  DebugPrintf(*ctx, 1, "hidden %d\n", 1);
  EXPECT_EQ(debug.Text(), "");
  ctx->debugLevel = 1;
  DebugPrintf(*ctx, 1, "line %d\n", 1);
  DebugPrintf(*ctx, 2, "too detailed\n");
  DebugPrintf(*ctx, 1, "line %d\n", 2);
  EXPECT_EQ(debug.Text(), "line 1\nline 2\n");  // each line is on disk once the call returns
  std::string longLine(400, 'x');
  debug.Clear();
  DebugPrintf(*ctx, 1, "%s", longLine.c_str());
  EXPECT_EQ(debug.Text(), std::string(255, 'x'));
}

TEST(FlashContext, DebugLinesGoToStandardOutputWhenTheFileCannotBeOpened) {
  auto ctx = flashtest::MakeContext();
  ctx->debugLevel = 1;
  for (std::string path : {std::string(), std::filesystem::temp_directory_path().string()}) {
    ctx->debugPath = path;  // none, or a folder
    testing::internal::CaptureStdout();
    DebugPrintf(*ctx, 1, "to the console %d\n", 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the console 7\n") << path;
  }
}

}  // namespace
