#pragma once
// A piece of a simulated device's register space that has behaviour of its own (a ROM
// controller, an SPI pin block, a mailbox). A board routes each dword access to the first block
// that claims the offset and keeps plain storage for the rest.
#include <cstdint>

namespace sim {

class RegisterBlock {
 public:
  virtual ~RegisterBlock() = default;
  // True when this block answers the byte offset (dword-aligned).
  virtual bool Claims(uint32_t offset) const = 0;
  virtual uint32_t Read32(uint32_t offset) = 0;
  virtual void Write32(uint32_t offset, uint32_t value) = 0;
};

// A block owned elsewhere (by the board, or as its ROM window device), listed among a board's
// register blocks.
class BlockRef final : public RegisterBlock {
 public:
  explicit BlockRef(RegisterBlock& b) : b_(b) {}
  bool Claims(uint32_t offset) const override { return b_.Claims(offset); }
  uint32_t Read32(uint32_t offset) override { return b_.Read32(offset); }
  void Write32(uint32_t offset, uint32_t value) override { b_.Write32(offset, value); }

 private:
  RegisterBlock& b_;
};

}  // namespace sim
