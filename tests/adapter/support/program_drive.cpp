#include "support/program_drive.h"

namespace cmdtest {

bool Continues(int r) {
  return r == 5 || r == 8 || r == 19 || r == 21 || r == 23 || r == 33;
}

int Drive(flashcmd::CFlashCmd& cmd, std::vector<std::uint8_t>& image, std::vector<int>* steps) {
  cmd.state = 26;
  for (int n = 0; n < 20; ++n) {
    const int r = flashcmd::ProgramImage(cmd, 0, image.data(), image.size());
    if (steps) steps->push_back(r);
    if (!Continues(r)) return r;
  }
  return -1;
}

int DriveToWrite(flashcmd::CFlashCmd& cmd, std::vector<std::uint8_t>& image) {
  cmd.state = 26;
  int r = 0;
  for (int n = 0; n < 20 && (r = flashcmd::ProgramImage(cmd, 0, image.data(), image.size())) != 8;
       ++n) {
    if (!Continues(r)) return r;
  }
  return r;
}

}  // namespace cmdtest
