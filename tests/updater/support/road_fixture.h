#pragma once
// A machine on which a whole updater run succeeds: a ready display library, a tool driver that
// installs, a card with a PPID and a listed part number, and a flasher that programs the image
// named in its batch into the card.
#include <gtest/gtest.h>

#include <string>

#include "support/fake_host.h"
#include "support/fake_libraries.h"

namespace updater_test {

inline constexpr char kDir[] = "C:\\Tools\\Update\\";
inline constexpr char kPpid[] = "PX1234567890ABCDEFGHI";

std::string Path(const std::string& name);
// An image of `size` bytes whose bytes tell their offset.
std::string ImageOfSize(size_t size, char seed = 'n');
// A card ROM with `ppidPlace` at the PPID place.
std::string CardRom(const std::string& ppidPlace);
// What the command-line flasher prints for a good "-p" run of a 0x20000-byte image.
std::string GoodProgramOutput();

class RoadTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // The flasher's "-p" run: prints `programOutput` into its output file and, when `programs`,
  // takes the image the batch names as the card's new ROM.
  void SetFlasher(const std::string& programOutput, bool programs);

  FakeHost fake;
  std::string partNumber = "ABC123";
  std::string chip;  // what the card holds after the flasher ran
  int flasherRuns = 0;
};

}  // namespace updater_test
