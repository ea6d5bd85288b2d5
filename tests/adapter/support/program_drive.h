#pragma once
// Driving the image program engine step by step, as the program command does, without retries.
#include <cstdint>
#include <vector>

#include "adapter/flash_cmd.h"

namespace cmdtest {

// The engine's answers after which the caller calls it again for the next step.
bool Continues(int r);

// Starts the engine afresh and calls it until it answers with an end (at most 20 steps, else
// -1); `steps`, when given, collects every answer.
int Drive(flashcmd::CFlashCmd& cmd, std::vector<std::uint8_t>& image,
          std::vector<int>* steps = nullptr);

// Starts the engine afresh and runs the steps up to the erase and the erase itself, so that a
// test can change the chip before the write step: 8 there, else the end it met.
int DriveToWrite(flashcmd::CFlashCmd& cmd, std::vector<std::uint8_t>& image);

}  // namespace cmdtest
