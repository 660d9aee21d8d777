// The platform's private byte kit: loading words, finding bytes many at a time, trimming blanks,
// and comparing and hashing names without regard to ASCII letter case. The INI core reads its
// files with it, and the platform's text helpers (SysUtils) hash by it. Everything is inline:
// the scans run once per line or per lookup.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lexora::kit {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;

inline uint64_t Load8(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

inline uint64_t Load4(const char* p) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  return word;
}

inline uint64_t Byte(const char* p) {
  return static_cast<uint8_t>(*p);
}

// The bytes of `s`, shorter than eight, as one word: each byte of `s` is in it and no other.
// Bytes may be repeated, and which ones depends only on the size, so equal strings give equal
// words.
inline uint64_t ShortWord(std::string_view s) {
  const char* p = s.data();
  const size_t n = s.size();
  if (n >= 4) return Load4(p) | Load4(p + n - 4) << 32;
  if (n == 0) return 0;
  return Byte(p) | Byte(p + n / 2) << 8 | Byte(p + n - 1) << 16;
}

// The word of `s` that ends where it ends: the last eight bytes, or ShortWord of a shorter `s`.
inline uint64_t LastWord(std::string_view s) {
  return s.size() >= 8 ? Load8(s.data() + s.size() - 8) : ShortWord(s);
}

// The high bit of every byte of `word` that equals `byte`.
inline uint64_t BytesEqual(uint64_t word, char byte) {
  const uint64_t x = word ^ (kOnes * static_cast<uint8_t>(byte));
  return (x - kOnes) & ~x & kHigh;
}

// Whether test(word) holds for any of the words that together hold every byte of `s`.
template <class Test>
inline bool AnyWord(std::string_view s, const Test& test) {
  if (s.empty()) return false;
  for (size_t at = 0; at + 8 < s.size(); at += 8)
    if (test(Load8(s.data() + at))) return true;
  return test(LastWord(s));
}

// Sixteen bytes, compared at once where the machine has vectors of them.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

inline Bytes16 Load16(const char* p) {
  Bytes16 bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

// The bytes among the 64 at `p` that are one of `Bytes`, as the bits of a word: bit i for p[i].
template <char... Bytes>
[[gnu::always_inline]] inline uint64_t MaskOf64(const char* p) {
#if defined(__SSE2__)
  auto mask = [&](int at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i found = (_mm_cmpeq_epi8(bytes, _mm_set1_epi8(Bytes)) | ...);
    return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(found)));
  };
  return mask(0) | mask(16) << 16 | mask(32) << 32 | mask(48) << 48;
#else
  uint64_t found = 0;
  for (int i = 0; i < 64; ++i)
    if (((p[i] == Bytes) || ...)) found |= uint64_t{1} << i;
  return found;
#endif
}

// Where the first `Byte` lies among the 64 bytes at `p`, or 64 when none of them is one. It
// takes the same steps wherever the byte is, so that a caller looking for the end of short
// lines mostly takes the same branch.
template <char Byte>
[[gnu::always_inline]] inline size_t FirstOf64(const char* p) {
  const uint64_t found = MaskOf64<Byte>(p);
  return found ? static_cast<size_t>(__builtin_ctzll(found)) : 64;
}

// Whether `s`, of 16 bytes or more, holds any of the bytes `Bytes`.
template <char... Bytes>
[[gnu::always_inline]] inline bool VectorsHoldAnyOf(std::string_view s) {
  auto matches = [](Bytes16 bytes) { return ((bytes == static_cast<uint8_t>(Bytes)) | ...); };
  const char* p = s.data();
  const size_t n = s.size();
  auto found = matches(Load16(p)) | matches(Load16(p + n - 16));
  for (size_t at = 16; at + 16 < n; at += 16) found |= matches(Load16(p + at));
  uint64_t halves[2];
  std::memcpy(halves, &found, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Whether `s` holds any of the bytes `Bytes` (no byte is NUL).
template <char... Bytes>
[[gnu::always_inline]] inline bool ContainsAnyOf(std::string_view s) {
  if (s.size() >= 16) return VectorsHoldAnyOf<Bytes...>(s);
  return AnyWord(s, [](uint64_t word) { return ((BytesEqual(word, Bytes) | ...)) != 0; });
}

// ContainsAnyOf<Bytes...>(s), where a string shorter than 16 bytes is first ruled out word by
// word with mayHold(word), a cheaper test that holds at least for every word with one of them.
template <char... Bytes, class MayHold>
[[gnu::always_inline]] inline bool ContainsAnyOfFiltered(std::string_view s,
                                                         const MayHold& mayHold) {
  if (s.size() < 16 && !AnyWord(s, mayHold)) return false;
  return ContainsAnyOf<Bytes...>(s);
}

// The high bit of some byte of `word` when any is below `limit` (at most 128), else 0. Which
// bytes get it is not exact, only whether any does.
inline uint64_t AnyByteBelow(uint64_t word, uint8_t limit) {
  return (word - kOnes * limit) & ~word & kHigh;
}

// CR and LF are control bytes, which names and values rarely hold: one test rules out both.
inline bool MayContainLineBreak(uint64_t word) {
  return AnyByteBelow(word, '\r' + 1) != 0;
}

inline bool ContainsLineBreak(std::string_view s) {
  return ContainsAnyOfFiltered<'\r', '\n'>(s, MayContainLineBreak);
}

// Not 0 when `word` may hold "=", CR or LF.
inline uint64_t EqualsOrControl(uint64_t word) {
  return AnyByteBelow(word, '\r' + 1) | BytesEqual(word, '=');
}

inline bool ContainsEqualsOrLineBreak(std::string_view s) {
  return ContainsAnyOfFiltered<'=', '\r', '\n'>(s, EqualsOrControl);
}

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

inline std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

inline std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return TrimRight(s);
}

// Lower-cases the ASCII capitals among eight bytes at once.
[[gnu::always_inline]] inline uint64_t FoldWord(uint64_t word) {
  const uint64_t low7 = word & ~kHigh;
  const uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;
  const uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kOnes;
  const uint64_t capitals = atLeastA & ~aboveZ & ~word & kHigh;
  return word | (capitals >> 2);
}

[[gnu::always_inline]] inline bool SameFoldedWords(uint64_t x, uint64_t y) {
  return x == y || FoldWord(x) == FoldWord(y);
}

// Whether `a` and `b` match without regard to ASCII letter case; look(word) is called for the
// words of `a` compared, which together hold every byte of `a` when they match.
template <class Look>
[[gnu::always_inline]] inline bool SameFoldedLooking(std::string_view a, std::string_view b,
                                                     const Look& look) {
  const size_t size = a.size();
  if (size != b.size()) return false;
  auto same = [&](uint64_t x, uint64_t y) __attribute__((always_inline)) {
    look(x);
    return SameFoldedWords(x, y);
  };
  if (size < 8) return same(ShortWord(a), ShortWord(b));
  for (size_t at = 0; at + 8 < size; at += 8)
    if (!same(Load8(a.data() + at), Load8(b.data() + at))) return false;
  return same(Load8(a.data() + size - 8), Load8(b.data() + size - 8));
}

[[gnu::always_inline]] inline bool SameFolded(std::string_view a, std::string_view b) {
  return SameFoldedLooking(a, b, [](uint64_t) {});
}

// Whether `a` and `b` match without regard to ASCII letter case and hold no "=", told from the
// same words.
[[gnu::always_inline]] inline bool SameFoldedWithoutEquals(std::string_view a, std::string_view b) {
  uint64_t equals = 0;
  return SameFoldedLooking(a, b, [&](uint64_t word) { equals |= BytesEqual(word, '='); }) &&
         equals == 0;
}

// Whether `a` and `b` hold the same bytes. Names are short: up to 16 bytes are compared as two
// words that overlap, without a call.
[[gnu::always_inline]] inline bool SameBytes(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
  if (n >= 8) {
    return Load8(a.data()) == Load8(b.data()) && Load8(a.data() + n - 8) == Load8(b.data() + n - 8);
  }
  if (n >= 4) {
    return Load4(a.data()) == Load4(b.data()) && Load4(a.data() + n - 4) == Load4(b.data() + n - 4);
  }
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

inline uint64_t Mix(uint64_t h) {
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 29);
}

// The seed of every FoldedHash of the process: drawn at random when the platform's library is
// loaded, before any static object of it is made, and never changed after. A file cannot choose
// names ahead whose hashes meet, as it could under a hash the same in every process.
extern uint64_t gFoldedHashSeed;

constexpr uint64_t kWordMultiplier = 0x9E3779B97F4A7C15ull;

// The next state of a hash from the last and one more word of the name, made lower case: the
// halves of a full product, so that what two names' words must be to meet depends on the seed.
[[gnu::always_inline]] inline uint64_t AddWord(uint64_t h, uint64_t word) {
  const unsigned __int128 product =
      static_cast<unsigned __int128>(h ^ FoldWord(word)) * kWordMultiplier;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// A hash of `s` that ignores ASCII letter case, under `seed`. Its words are those AnyWord visits.
[[gnu::always_inline]] inline uint64_t FoldedHashSeeded(std::string_view s, uint64_t seed) {
  uint64_t h = seed ^ s.size();
  for (size_t at = 0; at + 8 < s.size(); at += 8) h = AddWord(h, Load8(s.data() + at));
  return Mix(AddWord(h, LastWord(s)));
}

// FoldedHashSeeded under the process's seed: equal for names that match without regard to ASCII
// case, and alike for other names only by chance, whatever names a file holds.
[[gnu::always_inline]] inline uint64_t FoldedHash(std::string_view s) {
  return FoldedHashSeeded(s, gFoldedHashSeed);
}

constexpr uint64_t kQuickMultiplier = 0xD6E8FEB86659FD93ull;

// Another hash of `s` that ignores ASCII letter case, for filters that take a few bits of it and
// ask the names again when those meet: equal for names that match, and cheaper than FoldedHash.
// It takes every word with the case bit of each byte set, which a capital and its small letter
// differ in alone (as do a few pairs of other bytes, which then only meet more often), and
// multiplies each word on its own rather than after the one before, so that the words of a name
// are hashed side by side. Names a file chooses to make it meet cost a filter its use only.
[[gnu::always_inline]] inline uint64_t QuickFoldedHash(std::string_view s) {
  constexpr uint64_t kCaseBits = 0x2020202020202020ull;
  const size_t n = s.size();
  const uint64_t seed = gFoldedHashSeed;
  uint64_t h = (((LastWord(s) | kCaseBits) ^ seed) * kQuickMultiplier) ^ n;
  for (size_t at = 0; at + 8 < n; at += 8)
    h = std::rotl(h, 23) ^ (((Load8(s.data() + at) | kCaseBits) ^ seed) * kWordMultiplier);
  return Mix(h);
}

// Whether `a` and `b` match without regard to ASCII letter case; when they do, `hash` becomes
// FoldedHash(b), made of the words the compare loads.
[[gnu::always_inline]] inline bool SameFoldedHashing(std::string_view a, std::string_view b,
                                                     uint64_t& hash) {
  uint64_t h = gFoldedHashSeed ^ a.size();
  if (!SameFoldedLooking(a, b, [&](uint64_t word) { h = AddWord(h, word); })) return false;
  hash = Mix(h);
  return true;
}

struct FoldedHasher {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return FoldedHash(s); }
};

struct FoldedEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return SameFolded(a, b); }
};

}  // namespace lexora::kit
