#pragma once
// What the program engines share beyond the public helpers: how a step ends, the reads into the
// work buffer, and the guard against ROMs the buffers cannot hold.
#include <cstdint>

#include "adapter/flash_cmd.h"

namespace flashcmd::engine {

// Stores and returns the result.
inline int Result(CFlashCmd& cmd, int result) {
  return cmd.state = result;
}

// An end result after the unlock: the access is closed and the ROM locked again (best effort;
// LockRom reports its outcome to the lock commands, not here).
int EndLocked(CFlashCmd& cmd, std::uint8_t number, int result);

// A failed erase or write the caller may retry: while retries remain the access stays open and
// the ROM unlocked for the retry; without, as EndLocked.
int EndRetryable(CFlashCmd& cmd, std::uint8_t number, int result);

// Selects the adapter for a writing sequence: 2 when it does not exist, 10 (with a debug line
// naming both sizes) when the ROM is larger than the work buffer, so that nothing is unlocked
// or erased that could not be rewritten whole; else unlocks the ROM and selects it again, 0.
int SelectForWriting(CFlashCmd& cmd, std::uint8_t number);

// Reads the whole ROM into the work buffer; false when fewer bytes arrived or when the ROM size
// is another one after the read (the read opened an access that found another part).
bool ReadWholeRom(CFlashCmd& cmd);

// Writes `length` bytes of `expected` at offset 0 and reads them back into a buffer filled with
// their complement first, so that a read that moves nothing cannot match. progress gets the
// count written; verifyPosition the first difference, or `length` when all match. With
// `compare` false the read-back is skipped and verifyPosition stays 0. True when every byte was
// written and (when compared) read back equal.
bool WriteAndVerify(CFlashCmd& cmd, const std::uint8_t* expected, std::uint64_t length,
                    bool compare);

// The signature check of the signed families (class 21 and up) on bytes about to be written.
bool SignatureHolds(CFlashCmd& cmd, const std::uint8_t* image, std::uint64_t length);

}  // namespace flashcmd::engine
