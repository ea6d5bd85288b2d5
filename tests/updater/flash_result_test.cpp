#include <gtest/gtest.h>

#include "updater/quillon.h"

namespace {

TEST(FlashResult, SuccessNeedsTheSuccessTextAndNoSignOfFailure) {
  struct Case {
    const char* output;
    bool success;
  } cases[] = {
      {"20000/20000h bytes programmed\n20000/20000h bytes verified\n"
       "\nRestart System To Complete VBIOS Update.\n",
       true},
      {"Restart System To Complete VBIOS Update", true},
      {"", false},
      {"restart system to complete vbios update", false},
      // The flasher's success line after a verify that stopped short.
      {"20000/20000h bytes programmed\n1F000/20000h bytes verified\n"
       "\nRestart System To Complete VBIOS Update.\n",
       false},
      {"ABC/20000h bytes verified\r\nRestart System To Complete VBIOS Update.\r\n", false},
      {"\n   ERROR: 0FL01\nRestart System To Complete VBIOS Update.\n", false},
      // A count line that isn't of that form says nothing either way.
      {"/h bytes verified\nRestart System To Complete VBIOS Update.\n", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(updater::FlashOutputReportsSuccess(c.output), c.success) << c.output;
}

}  // namespace
