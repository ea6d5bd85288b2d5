#pragma once
// A small encoder for the EFI compression format, for tests and the benchmark only: greedy
// LZ77 matching over the 8 KB window with hash chains, then per block a Huffman code for each
// symbol set (lengths limited to 16 bits by flattening frequencies). Header-only so that the
// benchmark can use it without linking test support.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <queue>
#include <vector>

#include "efi_bit_writer.h"

namespace efitest {

struct EncoderOptions {
  std::size_t maxBlockCodes = 16384;  // literal/length codes per block, 1..65535
  int maxChain = 64;                  // candidates tried per position
};

namespace encoder_detail {

inline constexpr int kCharSymbols = 510;
inline constexpr int kExtraSymbols = 19;
inline constexpr int kPosSymbols = 14;
inline constexpr int kMaxLength = 16;
inline constexpr std::size_t kWindow = 8192;
inline constexpr std::size_t kMinMatch = 3;
inline constexpr std::size_t kMaxMatch = 256;

struct Token {
  std::uint16_t symbol;    // < 256 literal, else match of length symbol - 256 + 3
  std::uint16_t position;  // distance - 1, matches only
};

inline int PositionClass(std::uint32_t position) {
  int bits = 0;
  while (position >> bits) ++bits;
  return bits;  // 0 for 0, 1 for 1, 2 for 2..3, ..., 13 for 4096..8191
}

// Plain Huffman code lengths for a set with at least two used symbols.
inline std::vector<std::uint8_t> HuffmanLengths(const std::vector<std::uint32_t>& freq) {
  struct Node {
    std::uint64_t weight;
    int left, right;
  };
  std::vector<Node> nodes;
  using Item = std::pair<std::uint64_t, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  for (std::size_t s = 0; s < freq.size(); ++s) {
    nodes.push_back({freq[s], -1, -1});
    if (freq[s] != 0) heap.push({freq[s], static_cast<int>(s)});
  }
  while (heap.size() > 1) {
    const Item a = heap.top();
    heap.pop();
    const Item b = heap.top();
    heap.pop();
    nodes.push_back({a.first + b.first, a.second, b.second});
    heap.push({a.first + b.first, static_cast<int>(nodes.size() - 1)});
  }
  std::vector<std::uint8_t> lengths(freq.size(), 0);
  std::vector<std::pair<int, int>> stack = {{heap.top().second, 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (nodes[node].left < 0) {
      lengths[node] = static_cast<std::uint8_t>(std::min(depth, 255));
    } else {
      stack.push_back({nodes[node].left, depth + 1});
      stack.push_back({nodes[node].right, depth + 1});
    }
  }
  return lengths;
}

inline std::vector<std::uint8_t> LimitedLengths(std::vector<std::uint32_t> freq) {
  for (;;) {
    auto lengths = HuffmanLengths(freq);
    if (*std::max_element(lengths.begin(), lengths.end()) <= kMaxLength) return lengths;
    for (auto& f : freq) f = f == 0 ? 0 : (f + 1) / 2;
  }
}

// Canonical codes: increasing within a length in symbol order, shorter lengths first.
inline std::vector<std::uint32_t> CanonicalCodes(const std::vector<std::uint8_t>& lengths) {
  std::uint32_t count[kMaxLength + 2] = {};
  for (auto len : lengths) ++count[len];
  count[0] = 0;
  std::uint32_t next[kMaxLength + 2] = {};
  std::uint32_t code = 0;
  for (int len = 1; len <= kMaxLength; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

struct SetCode {
  std::vector<std::uint8_t> lengths;  // all 0 for a one-symbol set (its code takes no bits)
  std::vector<std::uint32_t> codes;
  void Put(BitWriter& w, int symbol) const { w.Put(codes[symbol], lengths[symbol]); }
};

inline int UsedSymbols(const std::vector<std::uint32_t>& freq, int* last) {
  int used = 0;
  *last = 0;
  for (std::size_t s = 0; s < freq.size(); ++s) {
    if (freq[s] != 0) {
      ++used;
      *last = static_cast<int>(s);
    }
  }
  return used;
}

// The extra or the position set: count, then 3-bit lengths with a unary tail from 7 on; the
// extra set has a 2-bit run of zero lengths after its third length.
inline SetCode WriteSmallSet(BitWriter& w, const std::vector<std::uint32_t>& freq, int countBits,
                             int skipIndex) {
  SetCode set;
  int last = 0;
  if (UsedSymbols(freq, &last) <= 1) {
    w.Put(0, countBits);
    w.Put(static_cast<std::uint32_t>(last), countBits);
    set.lengths.assign(freq.size(), 0);
    set.codes.assign(freq.size(), 0);
    return set;
  }
  set.lengths = LimitedLengths(freq);
  set.codes = CanonicalCodes(set.lengths);
  const int count = last + 1;
  w.Put(static_cast<std::uint32_t>(count), countBits);
  int i = 0;
  while (i < count) {
    w.SmallLength(set.lengths[i++]);
    if (i == skipIndex) {
      int zeros = 0;
      while (zeros < 3 && i + zeros < count && set.lengths[i + zeros] == 0) ++zeros;
      w.Put(static_cast<std::uint32_t>(zeros), 2);
      i += zeros;
    }
  }
  return set;
}

inline SetCode WriteCharSet(BitWriter& w, const std::vector<std::uint32_t>& freq) {
  SetCode set;
  int last = 0;
  if (UsedSymbols(freq, &last) <= 1) {
    w.Put(0, 5);  // extra set: constant 0, never used
    w.Put(0, 5);
    w.Put(0, 9);
    w.Put(static_cast<std::uint32_t>(last), 9);
    set.lengths.assign(freq.size(), 0);
    set.codes.assign(freq.size(), 0);
    return set;
  }
  set.lengths = LimitedLengths(freq);
  set.codes = CanonicalCodes(set.lengths);
  const int count = last + 1;
  struct Item {
    int symbol;
    std::uint32_t extra;
    int extraBits;
  };
  std::vector<Item> items;
  for (int i = 0; i < count;) {
    if (set.lengths[i] != 0) {
      items.push_back({set.lengths[i] + 2, 0, 0});
      ++i;
      continue;
    }
    int run = 0;
    while (i + run < count && set.lengths[i + run] == 0) ++run;
    i += run;
    if (run <= 2) {
      for (int k = 0; k < run; ++k) items.push_back({0, 0, 0});
    } else if (run <= 18) {
      items.push_back({1, static_cast<std::uint32_t>(run - 3), 4});
    } else if (run == 19) {
      items.push_back({0, 0, 0});
      items.push_back({1, 15, 4});
    } else {
      items.push_back({2, static_cast<std::uint32_t>(run - 20), 9});
    }
  }
  std::vector<std::uint32_t> extraFreq(kExtraSymbols, 0);
  for (const auto& item : items) ++extraFreq[item.symbol];
  const SetCode extra = WriteSmallSet(w, extraFreq, 5, 3);
  w.Put(static_cast<std::uint32_t>(count), 9);
  for (const auto& item : items) {
    extra.Put(w, item.symbol);
    w.Put(item.extra, item.extraBits);
  }
  return set;
}

inline void WriteBlock(BitWriter& w, const Token* tokens, std::size_t count) {
  std::vector<std::uint32_t> charFreq(kCharSymbols, 0);
  std::vector<std::uint32_t> posFreq(kPosSymbols, 0);
  for (std::size_t i = 0; i < count; ++i) {
    ++charFreq[tokens[i].symbol];
    if (tokens[i].symbol >= 256) ++posFreq[PositionClass(tokens[i].position)];
  }
  w.Put(static_cast<std::uint32_t>(count), 16);
  const SetCode chars = WriteCharSet(w, charFreq);
  const SetCode positions = WriteSmallSet(w, posFreq, 4, -1);
  for (std::size_t i = 0; i < count; ++i) {
    chars.Put(w, tokens[i].symbol);
    if (tokens[i].symbol < 256) continue;
    const int cls = PositionClass(tokens[i].position);
    positions.Put(w, cls);
    if (cls > 1) w.Put(tokens[i].position - (1u << (cls - 1)), cls - 1);
  }
}

inline std::vector<Token> Match(const std::uint8_t* data, std::size_t size, int maxChain) {
  std::vector<Token> tokens;
  constexpr std::size_t kHashSize = 1 << 15;
  std::vector<std::int64_t> head(kHashSize, -1);
  std::vector<std::int64_t> prev(size, -1);
  auto hash = [&](std::size_t i) {
    return (data[i] * 2654435761u ^ data[i + 1] * 40503u ^ data[i + 2]) & (kHashSize - 1);
  };
  auto insert = [&](std::size_t i) {
    if (i + kMinMatch > size) return;
    const auto h = hash(i);
    prev[i] = head[h];
    head[h] = static_cast<std::int64_t>(i);
  };
  std::size_t i = 0;
  while (i < size) {
    std::size_t bestLength = 0;
    std::size_t bestDistance = 0;
    if (i + kMinMatch <= size) {
      const std::size_t limit = std::min(kMaxMatch, size - i);
      std::int64_t candidate = head[hash(i)];
      for (int tries = 0; candidate >= 0 && tries < maxChain; ++tries) {
        const std::size_t distance = i - static_cast<std::size_t>(candidate);
        if (distance > kWindow) break;
        std::size_t length = 0;
        while (length < limit && data[candidate + length] == data[i + length]) ++length;
        if (length > bestLength) {
          bestLength = length;
          bestDistance = distance;
          if (length == limit) break;
        }
        candidate = prev[candidate];
      }
    }
    if (bestLength >= kMinMatch) {
      tokens.push_back({static_cast<std::uint16_t>(bestLength - kMinMatch + 256),
                        static_cast<std::uint16_t>(bestDistance - 1)});
      for (std::size_t k = 0; k < bestLength; ++k) insert(i + k);
      i += bestLength;
    } else {
      tokens.push_back({data[i], 0});
      insert(i);
      ++i;
    }
  }
  return tokens;
}

}  // namespace encoder_detail

// The complete stream, header included.
inline Bytes Compress(const Bytes& data, const EncoderOptions& options = {}) {
  using namespace encoder_detail;
  const auto tokens = Match(data.data(), data.size(), options.maxChain);
  BitWriter w;
  for (std::size_t at = 0; at < tokens.size(); at += options.maxBlockCodes) {
    WriteBlock(w, tokens.data() + at, std::min(options.maxBlockCodes, tokens.size() - at));
  }
  return WithHeader(w.bytes(), static_cast<std::uint32_t>(data.size()));
}

}  // namespace efitest
