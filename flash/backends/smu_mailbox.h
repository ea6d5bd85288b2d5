#pragma once
// The driver-to-SMU message mailbox of the GPU, and the two hooks that keep the graphics block
// from powering itself off ("GFX off") while the ROM is being worked on. Everything the mailbox
// and the hooks print goes to standard output.
#include <cstdint>
#include <memory>
#include <string>

namespace flash {

class CFlash;
class CGenSPI;

// Mailbox register layout. Register numbers are byte offsets in the register aperture.
struct CSmuC2PMesg {
  uint8_t timedOut = 0;
  std::string label;
  uint32_t messageReg = 0;
  uint32_t responseReg = 0;
  uint32_t argumentBase = 0;  // argument i at argumentBase + 4 * i
  uint32_t maxArguments = 0;
  uint32_t resultBase = 0;  // result i at resultBase + 4 * i
  uint32_t maxResults = 0;
};

struct SmuMailboxBlock {
  std::unique_ptr<CSmuC2PMesg> descriptor;
  uint32_t argument = 0;
  uint32_t result = 0;
  uint32_t status = 0;
};

// Response register values.
constexpr uint32_t kSmuResponseNone = 0;
constexpr uint32_t kSmuResponseOk = 1;
constexpr uint32_t kSmuResponsePrerequisite = 0xFD;
constexpr uint32_t kSmuResponseUnknown = 0xFE;
constexpr uint32_t kSmuResponseFailed = 0xFF;

// Status words of CSmuC2PMesg_send_cmd_return_value.
constexpr uint32_t kSmuStatusDone = 1;
constexpr uint32_t kSmuStatusFailed = 2;
constexpr uint32_t kSmuStatusUnknownMessage = 3;
constexpr uint32_t kSmuStatusNoAnswer = 4;
constexpr uint32_t kSmuStatusNotReady = 5;
constexpr uint32_t kSmuStatusPrerequisite = 11;

constexpr uint32_t kSmuMsgAllowGfxOff = 0x45;
constexpr uint32_t kSmuMsgDisallowGfxOff = 0x46;

// The class-22 mailbox and the register that shows whether GFX off is enabled (bit 0), read
// through the indirect pair below.
constexpr uint32_t kSmuMessageReg = 0x58A20;
constexpr uint32_t kSmuResponseReg = 0x58A80;
constexpr uint32_t kSmuArgumentReg = 0x58A88;
constexpr uint32_t kGfxOffStateReg = 0x3B10028;
constexpr uint32_t kGfxOffIndexReg = 0x38;
constexpr uint32_t kGfxOffDataReg = 0x3C;

bool CSmuC2PMesg_wait_until_can_send_cmd(CSmuC2PMesg& mesg, CFlash& ctx);
bool CSmuC2PMesg_send_cmd_return_value(CSmuC2PMesg& mesg, CFlash& ctx, uint32_t message,
                                       uint32_t argumentCount, const uint32_t* arguments,
                                       uint32_t resultCount, uint32_t* results, uint32_t* status);
void SetupSmuMailbox(CSmuC2PMesg& mesg, uint32_t messageReg, uint32_t responseReg,
                     uint32_t argumentBase, uint32_t maxArguments, uint32_t resultBase,
                     uint32_t maxResults, const char* label);

// The one mailbox block of the process (nullptr when there is none).
SmuMailboxBlock* CurrentSmuMailboxBlock();
SmuMailboxBlock* CreateSmuMailboxBlock();
void FreeSmuMailboxBlock();

// True after a successful disallow, until a successful allow. Process-wide.
extern bool gfxOffDisallowed;

bool IsGfxOffEnabled(CFlash& ctx);
bool SendDisallowGfxOff(SmuMailboxBlock* block, CFlash& ctx);
bool SendAllowGfxOff(SmuMailboxBlock* block, CFlash& ctx);

// The open and close hooks of the engine that serves the boards with GFX off.
bool DisallowGfxOff(CGenSPI& engine, CFlash& ctx);
bool AllowGfxOff(CGenSPI& engine, CFlash& ctx);

}  // namespace flash
