// Arbitrary program files through the package loader: the first 60 bytes are the header as the
// program would carry it, the rest is the file it reads. A package found valid is run through
// the dispatcher (over a table of one handler that only looks at its words and data), so every
// record it walks is checked by the loader first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "adapter/flash_cmd.h"
#include "commands/dispatcher.h"
#include "commands/package.h"
#include "fuzz/quiet.h"

namespace {

volatile std::uint32_t g_seen = 0;

int Look(flashcmd::CommandContext& ctx, int count, char** params,
         const flashcmd::CommandTableRow*) {
  std::uint32_t sum = 0;
  for (int i = 0; i < count; ++i) sum += static_cast<std::uint32_t>(std::strlen(params[i]));
  for (std::uint64_t i = 0; i < ctx.embeddedLength; ++i) sum += ctx.embeddedData[i];
  g_seen = sum;
  return sum & 1 ? 26 : 0;
}

const flashcmd::CommandTableRow kTable[] = {{"p", "-p <x>", Look, "0FL01"}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::QuietByDefault(argc, argv);
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < flashcmd::kPackageHeaderBytes) return 0;
  const flashcmd::PackageHeader header = flashcmd::DecodePackageHeader(data);
  const std::size_t length = size - flashcmd::kPackageHeaderBytes;
  // Exactly the file's bytes, so that a read past them is caught.
  auto image = std::make_unique<std::uint8_t[]>(length ? length : 1);
  std::memcpy(image.get(), data + flashcmd::kPackageHeaderBytes, length);

  // The context's 1 MiB image buffer is the same from one input to the next.
  static std::unique_ptr<std::uint8_t[]> imageBuffer;
  flashcmd::CommandContext ctx;
  ctx.imageBuffer = std::move(imageBuffer);
  flashcmd::LoadPackageFrom(ctx, header, std::move(image), length);
  if (ctx.packageValid) {
    flashcmd::CFlashCmd cmd;
    char program[] = "romforge";
    char* argv[] = {program};
    flashcmd::RunCommandTable(ctx, 1, argv, cmd, kTable, 1);
  }
  imageBuffer = std::move(ctx.imageBuffer);
  flashcmd::FreeCommandContext(&ctx);
  return 0;
}
