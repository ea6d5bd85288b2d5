/*
 * Simulates a serial-ROM controller that turns ROM window accesses into SPI commands for a flash
 * chip. Writing cntl1 arms it, and a following window write picks the command form from cntl1_,
 * with the opcode from cntl2_ or the fixed program opcode. Plain reads go to ArrayRead, which
 * leaves the chip selected so that sequential bytes need no new address. Commands and that read
 * stream share one chip select, so Run ends an open stream before it starts.
 */
#include "sim/seprom/controller.h"

#include <algorithm>
#include <utility>

#include "sim/spi/flash_chip.h"
#include "sim/virtual_clock.h"

namespace sim {
namespace {

// These bits are stripped whenever cntl1_ is stored, because Read32 works them out from the
// current state.
constexpr uint32_t kBusyBits = SepromController::kShifting | SepromController::kPageWaiting;
constexpr uint32_t kPageTransfer = 0x200, kAddressByte = 0x2000;
constexpr uint32_t kFormOpcodeOnly = 0x01 | 0x02, kFormWriteByte = 0x08, kFormReadByte = 0x10;
constexpr uint8_t kRead = 0x03, kProgram = 0x02;
constexpr uint8_t kWpHigh = 0x80;
constexpr size_t kKeptTransactions = 65536;

// The address goes out as three bytes, highest first, and bits above 23 are dropped: opcode 0x03
// at 0x012345 gives 03 01 23 45.
std::vector<uint8_t> WithAddress(uint8_t opcode, uint64_t address) {
  return {opcode, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
}

}  // namespace

SepromController::SepromController(SpiFlashChip& chip, VirtualClock* clock, bool bridge,
                                   uint64_t referenceHz, uint32_t cntl1)
    : chip_(chip),
      clock_(clock),
      bridge_(bridge),
      referenceHz_(std::max<uint64_t>(referenceHz, 1)),
      cntl1_(cntl1 & ~kBusyBits) {
  // With a bridge the chip starts protected, until a write to kWriteProtect has the kWpHigh bit
  // set.
  if (bridge_) chip_.SetWriteProtect(true);
}

uint64_t SepromController::Now() const {
  return clock_ ? clock_->NowNs() : 0;
}

// The top byte of cntl1_ is the divisor minus one: 3 turns 100 MHz into 25 MHz, at which ShiftNs
// gives 320 ns a byte. A large divisor can round the clock to 0, hence the lower bound of 1 there.
uint64_t SepromController::SpiClockHz() const {
  return referenceHz_ / ((cntl1_ >> 24) + 1);
}

uint64_t SepromController::ShiftNs(uint64_t bytes) const {
  return bytes * 8 * 1000000000ull / std::max<uint64_t>(SpiClockHz(), 1);
}

bool SepromController::Shifting() const {
  return knobs_.busyStuck || Now() < busyUntil_;
}

// The bus holds an access to the window until the bytes in flight are out.
void SepromController::WaitIdle() {
  // The busyStuck knob is not consulted, so it shows in register reads without holding up the
  // window.
  if (clock_ && Now() < busyUntil_) clock_->Advance(busyUntil_ - Now());
}

void SepromController::EndStream() {
  if (!streaming_) return;
  chip_.Deselect();
  streaming_ = false;
}

// Read32 and Write32 do not test bridge_ and treat any unnamed offset as cntl1, so accesses must
// be routed by this answer first.
bool SepromController::Claims(uint32_t offset) const {
  return offset == kCntl1 || offset == kCntl2 || (bridge_ && offset == kWriteProtect);
}

uint32_t SepromController::Read32(uint32_t offset) {
  if (offset == kCntl2) return cntl2_;
  if (offset == kWriteProtect) return writeProtect_;
  uint32_t v = cntl1_;
  if (Shifting()) v |= kShifting;
  if (armed_ && (cntl1_ & kPageTransfer)) v |= kPageWaiting;
  return v;
}

void SepromController::Write32(uint32_t offset, uint32_t value) {
  if (offset == kCntl2) {
    cntl2_ = value;
  } else if (offset == kWriteProtect) {
    writeProtect_ = value;
    chip_.SetWriteProtect(!(value & kWpHigh));
  } else {
    // Writing cntl1 also discards page bytes collected so far, so a page transfer restarts from
    // its first byte.
    cntl1_ = value & ~kBusyBits;
    armed_ = true;
    page_.clear();
  }
}

uint8_t SepromController::Run(std::vector<uint8_t> out, bool readsByte) {
  EndStream();
  WaitIdle();
  chip_.Select();
  for (uint8_t b : out) chip_.Transfer(b);
  uint8_t in = readsByte ? chip_.Transfer(0) : 0xFF;
  chip_.Deselect();
  // Has to be computed before `out` is moved into the log. A command that reads advances the clock
  // at once, since its result is needed now; others only set busyUntil_.
  const uint64_t ns = ShiftNs(out.size() + (readsByte ? 1 : 0));
  if (readsByte) {
    if (clock_) clock_->Advance(ns);
  } else {
    busyUntil_ = Now() + ns;
  }
  // Dropping the older half at once, 65536 down to 32768, avoids shifting the whole log for every
  // new command.
  if (transactions_.size() >= kKeptTransactions)
    transactions_.erase(transactions_.begin(), transactions_.begin() + kKeptTransactions / 2);
  transactions_.push_back({cntl1_, std::move(out), readsByte, in});
  return in;
}

uint8_t SepromController::ArrayRead(uint64_t offset) {
  WaitIdle();
  uint64_t bytes = 1;
  // Only the offset right after the last one continues the stream. The first byte costs five byte
  // times, opcode and address included, and each sequential one costs one.
  if (!streaming_ || streamNext_ != offset) {
    EndStream();
    chip_.Select();
    for (uint8_t b : WithAddress(kRead, offset)) chip_.Transfer(b);
    streaming_ = true;
    bytes += 4;
  }
  uint8_t v = chip_.Transfer(0);
  streamNext_ = offset + 1;
  ++arrayBytes_;
  if (clock_) clock_->Advance(ShiftNs(bytes));
  return v;
}

uint8_t SepromController::RomRead(uint64_t offset) {
  const bool statusRead =
      armed_ && !(cntl1_ & (kPageTransfer | kAddressByte)) && (cntl1_ & 0xFF) == kFormReadByte;
  // A read in the middle of a page transfer abandons it.
  armed_ = false;
  page_.clear();
  if (statusRead) return Run({uint8_t(cntl2_ >> 16)}, true);
  return ArrayRead(offset);
}

void SepromController::RomWrite(uint64_t offset, uint8_t value) {
  // Each arming allows one command, or one whole page; a write without it never reaches the chip
  // and is only counted.
  if (!armed_) {
    ++dropped_;
    return;
  }
  const uint8_t opcode = uint8_t(cntl2_ >> 16);
  if (cntl1_ & kPageTransfer) {
    if (!page_.empty() && offset != pageAddress_ + page_.size()) {
      // Not the next byte of the page: the transfer is abandoned, nothing goes out.
      armed_ = false;
      page_.clear();
      ++dropped_;
      return;
    }
    if (page_.empty()) pageAddress_ = offset;
    page_.push_back(value);
    // The length field holds the byte count minus one, so 0xFF means 256 bytes. The controller
    // stays armed until the last one arrives, then sends the page as one program command.
    if (page_.size() < ((cntl1_ >> 16) & 0xFF) + 1u) return;
    armed_ = false;
    std::vector<uint8_t> out = WithAddress(kProgram, pageAddress_);
    out.insert(out.end(), page_.begin(), page_.end());
    page_.clear();
    Run(std::move(out), false);
    return;
  }
  armed_ = false;
  const uint32_t form = cntl1_ & 0xFF;
  if (cntl1_ & kAddressByte) {
    // The window offset and value are ignored here: cntl2_ 0x05D80000 sends D8 05 00 00.
    Run({opcode, uint8_t(cntl2_ >> 24), 0, 0}, false);
  } else if (form & kFormReadByte) {
    ++dropped_;  // a status read is run by a read
  } else if (form & kFormWriteByte) {
    Run({opcode, value}, false);
  } else if (form & kFormOpcodeOnly) {
    Run({opcode}, false);
  } else {
    // With no form bit set, the write becomes a one-byte program at the window offset.
    std::vector<uint8_t> out = WithAddress(kProgram, offset);
    out.push_back(value);
    Run(std::move(out), false);
  }
}

}  // namespace sim
