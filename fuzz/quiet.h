#pragma once
// Fuzz runs print nothing per input: unless the command line says otherwise, the fuzzer starts
// as with -close_fd_mask=3, so what the code under test writes to standard output and error is
// dropped, while libFuzzer's own report (kept on a copy of standard error) still shows.
// libFuzzer reads its flags after LLVMFuzzerInitialize, which may change argc and argv.
#include <cstring>
#include <vector>

namespace fuzzsupport {

inline void QuietByDefault(int* argc, char*** argv) {
  if (!argc || !argv) return;
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-close_fd_mask=", 15) == 0) return;
  static std::vector<char*> args;
  static char quiet[] = "-close_fd_mask=3";
  args.assign(*argv, *argv + *argc);
  // Flags go before the corpus folders; libFuzzer takes them anywhere, but keep the order.
  args.insert(args.begin() + 1, quiet);
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
}

}  // namespace fuzzsupport
