// The driver client's wire records, checked byte by byte against a recording transport.
#include "hwaccess/vexa_diag_io.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "platform/services.h"
#include "sim/machine.h"
#include "support/recording_transport.h"

namespace {

using hwtest::PutLe;
using hwtest::RecordingTransport;

class DiagIoTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(client.OpenDiagDevice(), 1); }

  // Answers memory reads with bytes that tell where they came from: low address byte + index.
  void AnswerReadsWithAddressPattern() {
    transport.answer = [](uint32_t code, uint8_t* r, uint32_t) {
      if (code == CVexaDiagIO::kReadMemoryCode) {
        for (int i = 0; i < 256; ++i) r[12 + i] = uint8_t(r[0] + i);
      }
      return true;
    };
  }

  RecordingTransport transport;
  CVexaDiagIO client{&transport};
};

bool AllZero(const std::vector<uint8_t>& r, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (r[i] != 0) return false;
  }
  return true;
}

TEST_F(DiagIoTest, ReadInPiecesEachNamingItsOwnSize) {
  AnswerReadsWithAddressPattern();
  std::vector<uint8_t> dst(600, 0xEE);
  ASSERT_TRUE(client.ReadMemory(0, 0x1000, dst.data(), 600));

  ASSERT_EQ(transport.sent.size(), 3u);
  const uint32_t pieces[] = {256, 256, 88};
  for (size_t i = 0; i < 3; ++i) {
    const auto& s = transport.sent[i];
    EXPECT_EQ(s.code, 0xFFF0281Cu);
    ASSERT_EQ(s.record.size(), 268u);
    EXPECT_EQ(s.U32(0), 0x1000u + 256 * i);
    EXPECT_EQ(s.U32(4), 0u);
    EXPECT_EQ(s.U16(8), pieces[i]);
    EXPECT_TRUE(AllZero(s.record, 10, 268)) << "reserved and data bytes go out as zero";
  }
  for (size_t i = 0; i < 600; ++i) ASSERT_EQ(dst[i], uint8_t(i)) << i;
}

TEST_F(DiagIoTest, ReadCarriesIntoTheHighHalfAtFourGiB) {
  std::vector<uint8_t> dst(300);
  ASSERT_TRUE(client.ReadMemory(2, 0xFFFFFF80u, dst.data(), 300));
  ASSERT_EQ(transport.sent.size(), 2u);
  EXPECT_EQ(transport.sent[0].U32(0), 0xFFFFFF80u);
  EXPECT_EQ(transport.sent[0].U32(4), 2u);
  EXPECT_EQ(transport.sent[1].U32(0), 0x80u);
  EXPECT_EQ(transport.sent[1].U32(4), 3u);
  EXPECT_EQ(transport.sent[1].U16(8), 44u);
}

TEST_F(DiagIoTest, FailedPieceEndsTheReadKeepingEarlierPieces) {
  AnswerReadsWithAddressPattern();
  auto pattern = transport.answer;
  transport.answer = [&](uint32_t code, uint8_t* r, uint32_t n) {
    return transport.sent.size() < 2 && pattern(code, r, n);
  };
  std::vector<uint8_t> dst(600, 0xEE);
  EXPECT_FALSE(client.ReadMemory(0, 0x1000, dst.data(), 600));
  EXPECT_EQ(transport.sent.size(), 2u);
  EXPECT_EQ(dst[255], 255);
  EXPECT_EQ(dst[256], 0xEE);
}

TEST_F(DiagIoTest, ZeroCountSendsNothing) {
  EXPECT_TRUE(client.ReadMemory(0, 0x1000, nullptr, 0));
  EXPECT_TRUE(client.WriteMemory(0, 0x1000, nullptr, 0));
  EXPECT_TRUE(transport.sent.empty());
}

TEST_F(DiagIoTest, WriteInPiecesWithTheirSizesAndBytes) {
  std::vector<uint8_t> src(600);
  std::iota(src.begin(), src.end(), uint8_t(0));
  src[0] = src[1] = 0;  // zero bytes travel like any other
  ASSERT_TRUE(client.WriteMemory(0, 0xFFFFFF00u, src.data(), 600));

  ASSERT_EQ(transport.sent.size(), 3u);
  const uint32_t pieces[] = {256, 256, 88};
  const uint32_t low[] = {0xFFFFFF00u, 0, 0x100};
  size_t from = 0;
  for (size_t i = 0; i < 3; ++i) {
    const auto& s = transport.sent[i];
    EXPECT_EQ(s.code, 0xFFF02820u);
    ASSERT_EQ(s.record.size(), 268u);
    EXPECT_EQ(s.U32(0), low[i]);
    EXPECT_EQ(s.U32(4), i == 0 ? 0u : 1u);
    EXPECT_EQ(s.U16(8), pieces[i]);
    EXPECT_EQ(s.U16(10), 0u);
    EXPECT_TRUE(std::equal(src.begin() + from, src.begin() + from + pieces[i], &s.record[12]));
    EXPECT_TRUE(AllZero(s.record, 12 + pieces[i], 268));
    from += pieces[i];
  }
}

TEST_F(DiagIoTest, FailedWritePieceEndsTheWrite) {
  transport.answer = [](uint32_t, uint8_t*, uint32_t) { return false; };
  std::vector<uint8_t> src(600);
  EXPECT_FALSE(client.WriteMemory(0, 0, src.data(), 600));
  EXPECT_EQ(transport.sent.size(), 1u);
}

TEST_F(DiagIoTest, ConfigReadsCarryWidthAndReturnTheirLowBytes) {
  transport.answer = [](uint32_t, uint8_t* r, uint32_t) {
    PutLe(r + 6, 0x11223344u, 4);
    return true;
  };
  struct Case {
    uint32_t (*read)(CVexaDiagIO&);
    uint8_t width;
    uint32_t expected;
  } cases[] = {
      {[](CVexaDiagIO& c) -> uint32_t { return c.ReadConfigByte(3, 31, 7, 0xFC); }, 1, 0x44},
      {[](CVexaDiagIO& c) -> uint32_t { return c.ReadConfigWord(3, 31, 7, 0xFC); }, 2, 0x3344},
      {[](CVexaDiagIO& c) -> uint32_t { return c.ReadConfigDword(3, 31, 7, 0xFC); }, 4, 0x11223344},
  };
  for (const Case& c : cases) {
    transport.sent.clear();
    EXPECT_EQ(c.read(client), c.expected);
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0].code, 0xFFF0282Cu);
    EXPECT_EQ(transport.sent[0].record,
              (std::vector<uint8_t>{3, 31, 7, c.width, 0xFC, 0, 0, 0, 0, 0}));
  }
  transport.answer = [](uint32_t, uint8_t* r, uint32_t) {
    PutLe(r + 6, 0x11223344u, 4);
    return false;
  };
  EXPECT_EQ(client.ReadConfigDword(0, 0, 0, 0), 0u);
}

TEST_F(DiagIoTest, ConfigWriteIsAlwaysAWordOfTheLowSixteenBits) {
  EXPECT_EQ(client.WriteConfigWord(1, 2, 3, 0x68, 0xABCD1234u), 0xFFFFFFFFu);
  ASSERT_EQ(transport.sent.size(), 1u);
  EXPECT_EQ(transport.sent[0].code, 0xFFF02830u);
  EXPECT_EQ(transport.sent[0].record,
            (std::vector<uint8_t>{1, 2, 3, 2, 0x68, 0, 0x34, 0x12, 0, 0}));
  transport.answer = [](uint32_t, uint8_t*, uint32_t) { return false; };
  EXPECT_EQ(client.WriteConfigWord(1, 2, 3, 0x68, 1), 0u);
}

TEST_F(DiagIoTest, MapRecordAndItsOutputs) {
  transport.answer = [](uint32_t, uint8_t* r, uint32_t) {
    PutLe(r + 12, 0x5A, 4);
    PutLe(r + 16, 0x0102030405060708ull, 8);
    PutLe(r + 24, 0x00007FF000001000ull, 8);
    return true;
  };
  uint64_t view = 0, second = 0;
  EXPECT_EQ(client.MapPhysical(0x123456000ull, 0x20000, 1, &view, &second), 0x5Au);
  EXPECT_EQ(view, 0x00007FF000001000ull);
  EXPECT_EQ(second, 0x0102030405060708ull);
  ASSERT_EQ(transport.sent.size(), 1u);
  const auto& s = transport.sent[0];
  EXPECT_EQ(s.code, 0xFFF028A4u);
  ASSERT_EQ(s.record.size(), 33u);
  EXPECT_EQ(s.U64(0), 0x123456000ull);
  EXPECT_EQ(s.U32(8), 0x20000u);
  EXPECT_TRUE(AllZero(s.record, 12, 32));
  EXPECT_EQ(s.record[32], 1);

  // A failed request hands back zeros whatever the driver left in the record.
  transport.answer = [](uint32_t, uint8_t* r, uint32_t) {
    PutLe(r + 24, 0xDEAD, 8);
    return false;
  };
  EXPECT_EQ(client.MapPhysical(0x1000, 16, 1, &view, &second), 0u);
  EXPECT_EQ(view, 0u);
  EXPECT_EQ(second, 0u);
}

TEST_F(DiagIoTest, PortRecord) {
  transport.answer = [](uint32_t, uint8_t* r, uint32_t) {
    PutLe(r + 4, 0xCAFEF00Du, 4);
    return true;
  };
  EXPECT_EQ(client.ReadPort(0x3B4), 0xCAFEF00Du);
  ASSERT_EQ(transport.sent.size(), 1u);
  EXPECT_EQ(transport.sent[0].code, 0xFFF02814u);
  EXPECT_EQ(transport.sent[0].record, (std::vector<uint8_t>{0xB4, 0x03, 4, 0, 0, 0, 0, 0}));
  transport.answer = [](uint32_t, uint8_t*, uint32_t) { return false; };
  EXPECT_EQ(client.ReadPort(0x3B4), 0u);
}

TEST(DiagIoLifetime, UnopenedClientSendsNothingAndClosesNothing) {
  RecordingTransport transport;
  transport.openSucceeds = false;
  {
    CVexaDiagIO client(&transport);
    EXPECT_EQ(client.OpenDiagDevice(), 0);
    EXPECT_EQ(client.ReadPort(0x80), 0u);
    uint8_t b[4] = {1, 2, 3, 4};
    EXPECT_FALSE(client.ReadMemory(0, 0, b, 4));
  }
  EXPECT_TRUE(transport.sent.empty());
  EXPECT_EQ(transport.closes, 0);
}

TEST(DiagIoLifetime, DestructorClosesTheOpenDevice) {
  RecordingTransport transport;
  {
    CVexaDiagIO client(&transport);
    ASSERT_EQ(client.OpenDiagDevice(), 1);
  }
  EXPECT_EQ(transport.opens, 1);
  EXPECT_EQ(transport.closes, 1);
}

// The transport is one per process: a client that goes away while another is in use leaves the
// device open for that one, and the device closes with the last client.
TEST(DiagIoLifetime, TwoClientsShareTheDeviceUntilTheLastGoes) {
  auto machine = sim::Machine::FromJson(R"({"host_bridge": {"vendor": "0x8086"}})");
  platform::ScopedServices services(machine->Services());
  auto first = std::make_unique<CVexaDiagIO>();
  auto second = std::make_unique<CVexaDiagIO>();
  ASSERT_EQ(first->OpenDiagDevice(), 1);
  ASSERT_EQ(second->OpenDiagDevice(), 1);
  second.reset();
  EXPECT_EQ(first->ReadConfigWord(0, 0, 0, 0), 0x8086);
  // Opened again after the first one closed, not only while it was open.
  second = std::make_unique<CVexaDiagIO>();
  first.reset();
  EXPECT_EQ(second->ReadConfigWord(0, 0, 0, 0), 0) << "a client that never opened";
  ASSERT_EQ(second->OpenDiagDevice(), 1);
  EXPECT_EQ(second->ReadConfigWord(0, 0, 0, 0), 0x8086);
  second.reset();
  uint8_t port[CVexaDiagIO::kPortRecordSize] = {0x80, 0, 4, 0};
  EXPECT_FALSE(machine->Services().driver->Control(CVexaDiagIO::kReadPortCode, port, sizeof port))
      << "closed with the last client";

  RecordingTransport transport;
  {
    CVexaDiagIO a(&transport);
    ASSERT_EQ(a.OpenDiagDevice(), 1);
    {
      CVexaDiagIO b(&transport);
      ASSERT_EQ(b.OpenDiagDevice(), 1);
    }
    EXPECT_EQ(transport.closes, 0);
    EXPECT_TRUE(transport.isOpen);
  }
  EXPECT_EQ(transport.opens, 1);
  EXPECT_EQ(transport.closes, 1);
  transport.Close();
  EXPECT_EQ(transport.closes, 1) << "a close without a user";
}

}  // namespace
