#pragma once
// A device on an I2C bus, seen at byte level, as its datasheet describes the bus: START and
// STOP conditions, bytes the master writes (the first after a START is the address byte, whose
// bit 0 is 1 for a read), each answered in the ninth clock by the device's acknowledge, and
// bytes the master reads, each followed by the master's acknowledge (a NACK ends the read).
// A bit-level front end (open-drain lines on GPIO registers) and a byte-level one (a GPU's I2C
// engine) both drive devices through this interface.
//
// A device that is not addressed ignores every byte until the next START, acknowledges
// nothing and leaves SDA released (reads as 0xFF).
#include <cstdint>
#include <vector>

namespace sim {

class I2cDevice {
 public:
  virtual ~I2cDevice() = default;
  // START or repeated START.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // A byte written by the master; true when the device pulls SDA low in the ninth clock.
  virtual bool Write(uint8_t byte) = 0;
  // The byte the device drives in the next read transfer (it moves on to the following one).
  virtual uint8_t Read() = 0;
  // The master's answer in the ninth clock of a read transfer: true = ACK, false = NACK.
  virtual void ReadAcknowledged(bool ack) = 0;
  // True while the device holds SCL low (clock stretching); the master must wait.
  virtual bool HoldsClock() { return false; }
};

// Several devices on one pair of open-drain lines: each sees every condition and byte; any
// device's acknowledge pulls SDA low, and what devices drive in a read is wired-AND.
class I2cBus : public I2cDevice {
 public:
  void Attach(I2cDevice* device) { devices_.push_back(device); }

  void Start() override {
    for (auto* d : devices_) d->Start();
  }
  void Stop() override {
    for (auto* d : devices_) d->Stop();
  }
  bool Write(uint8_t byte) override {
    bool ack = false;
    for (auto* d : devices_) ack = d->Write(byte) || ack;
    return ack;
  }
  uint8_t Read() override {
    uint8_t value = 0xFF;
    for (auto* d : devices_) value &= d->Read();
    return value;
  }
  void ReadAcknowledged(bool ack) override {
    for (auto* d : devices_) d->ReadAcknowledged(ack);
  }
  bool HoldsClock() override {
    for (auto* d : devices_)
      if (d->HoldsClock()) return true;
    return false;
  }

 private:
  std::vector<I2cDevice*> devices_;
};

}  // namespace sim
