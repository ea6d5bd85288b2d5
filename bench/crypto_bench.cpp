// SHA-256 throughput and one 2048-bit RSASSA-PSS verification of the product's own code, each
// beside OpenSSL doing the same work in the same run. OpenSSL is here only as the yardstick.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "crypto/rsa.h"
#include "crypto/sha256.h"

namespace {

std::vector<std::uint8_t> Data(std::size_t size) {
  std::vector<std::uint8_t> data(size);
  std::uint32_t x = 12345;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return data;
}

void Sha256Romforge(benchmark::State& state) {
  const auto data = Data(static_cast<std::size_t>(state.range(0)));
  std::uint8_t digest[32];
  for (auto _ : state) {
    flashcmd::Sha256(data.data(), data.size(), digest, sizeof digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Sha256Romforge)->Arg(64 << 10)->Arg(1 << 20);

void Sha256OpenSsl(benchmark::State& state) {
  const auto data = Data(static_cast<std::size_t>(state.range(0)));
  std::uint8_t digest[32];
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Sha256OpenSsl)->Arg(64 << 10)->Arg(1 << 20);

// Both hashes of the same 1 MiB in turn within every iteration (which goes first alternates),
// timed by this thread's CPU clock, so that a loaded machine slows neither more than the other.
// vs_openssl: romforge's throughput over OpenSSL's (1 = as fast); the label names the
// compression romforge ran (the one CPUID chose, or the portable code forced).
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void Sha256AgainstOpenSsl(benchmark::State& state, flashcmd::Sha256Engine engine) {
  const flashcmd::Sha256Engine saved = flashcmd::Sha256ActiveEngine();
  if (!flashcmd::Sha256UseEngine(engine)) {
    state.SkipWithError("this compression is not available here");
    return;
  }
  const auto data = Data(1 << 20);
  std::uint8_t digest[32], reference[32];
  double ours = 0, theirs = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool mine = (turn == 0) == oursFirst;
      const double t0 = ThreadCpuSeconds();
      if (mine)
        flashcmd::Sha256(data.data(), data.size(), digest, sizeof digest);
      else
        EVP_Digest(data.data(), data.size(), reference, nullptr, EVP_sha256(), nullptr);
      (mine ? ours : theirs) += ThreadCpuSeconds() - t0;
    }
    oursFirst = !oursFirst;
    benchmark::DoNotOptimize(digest);
    benchmark::DoNotOptimize(reference);
  }
  if (!std::equal(digest, digest + 32, reference)) state.SkipWithError("digests differ");
  const double mb = double(state.iterations()) * double(data.size()) / 1e6;
  state.counters["romforge_MBps"] = mb / ours;
  state.counters["openssl_MBps"] = mb / theirs;
  state.counters["vs_openssl"] = theirs / ours;
  state.SetLabel(engine == flashcmd::Sha256Engine::kShaExtensions ? "SHA instructions"
                                                                  : "portable");
  flashcmd::Sha256UseEngine(saved);
}
BENCHMARK_CAPTURE(Sha256AgainstOpenSsl, chosen, flashcmd::Sha256ActiveEngine())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sha256AgainstOpenSsl, portable, flashcmd::Sha256Engine::kPortable)
    ->Unit(benchmark::kMillisecond);

// One key and one PSS signature (salt 32) made by OpenSSL, shared by both verifiers.
struct PssFixture {
  EVP_PKEY* key = nullptr;
  std::uint8_t hash[32];
  std::uint8_t signature[256];
  std::uint8_t modulusLe[256];
  std::uint8_t exponentLe[4];

  PssFixture() {
    key = EVP_RSA_gen(2048);
    const auto message = Data(1000);
    flashcmd::Sha256(message.data(), message.size(), hash, sizeof hash);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    std::size_t length = sizeof signature;
    if (ctx == nullptr || EVP_PKEY_sign_init(ctx) <= 0 || !Configure(ctx) ||
        EVP_PKEY_sign(ctx, signature, &length, hash, sizeof hash) <= 0 || length != 256) {
      std::fputs("PSS signing failed\n", stderr);
      std::abort();
    }
    EVP_PKEY_CTX_free(ctx);
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
    BN_bn2lebinpad(n, modulusLe, sizeof modulusLe);
    BN_bn2lebinpad(e, exponentLe, sizeof exponentLe);
    BN_free(n);
    BN_free(e);
  }

  static bool Configure(EVP_PKEY_CTX* ctx) {
    return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING) > 0 &&
           EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) > 0 &&
           EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, 32) > 0;
  }

  static const PssFixture& Get() {
    static const PssFixture fixture;
    return fixture;
  }
};

void PssVerifyRomforge(benchmark::State& state) {
  const PssFixture& f = PssFixture::Get();
  for (auto _ : state) {
    const auto rc =
        flashcmd::RsaPssVerify(f.hash, 32, f.modulusLe, 256, f.exponentLe, 4, f.signature);
    if (rc != 0) state.SkipWithError("signature did not verify");
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(PssVerifyRomforge)->Unit(benchmark::kMicrosecond);

void PssVerifyOpenSsl(benchmark::State& state) {
  const PssFixture& f = PssFixture::Get();
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(f.key, nullptr);
  if (ctx == nullptr || EVP_PKEY_verify_init(ctx) <= 0 || !PssFixture::Configure(ctx)) {
    state.SkipWithError("OpenSSL verify setup failed");
    return;
  }
  for (auto _ : state) {
    const int ok = EVP_PKEY_verify(ctx, f.signature, 256, f.hash, 32);
    if (ok != 1) state.SkipWithError("signature did not verify");
    benchmark::DoNotOptimize(ok);
  }
  EVP_PKEY_CTX_free(ctx);
}
BENCHMARK(PssVerifyOpenSsl)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
