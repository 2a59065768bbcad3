/*
 * Turns base64 text into bytes appended to the caller's array, in pieces that may break anywhere.
 * Feed and FeedUntilMarkup share Decode, which takes whole quartets on a fast path and everything
 * else one character at a time. Between calls, acc_ and pending_ carry an unfinished quartet and
 * padded_ remembers that padding was met, so the pieces must come in order and Finish must be
 * called last to write out what is still held.
 */
#include "docservice/Base64Stream.h"

#include <array>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "docservice/SoapErrors.h"

namespace brivel::docservice {
namespace {

// Sextets are 0 to 63, so the markers are negative: one sign test tells a usable character from
// any of them.
constexpr std::int8_t kInvalid = -1;
constexpr std::int8_t kSpace = -2;
constexpr std::int8_t kPad = -3;

constexpr std::array<std::int8_t, 256> MakeTable() {
  std::array<std::int8_t, 256> t{};
  // A zero entry would mean 'A', so every entry starts as invalid before the alphabet, whitespace
  // and padding are filled in.
  for (auto& v : t) v = kInvalid;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  t[' '] = t['\t'] = t['\r'] = t['\n'] = kSpace;
  t['='] = kPad;
  return t;
}

constexpr auto kTable = MakeTable();

[[noreturn]] void ThrowInvalid() {
  throw ESoapReplyError(QStringLiteral("La respuesta del servicio contiene datos base64 no válidos"));
}

#if defined(__x86_64__)
// Thirty-two characters at a time while they are all of the alphabet (no whitespace, no
// padding); stops at the first block that is not, which the scalar loop then reads.
__attribute__((target("avx2"))) void DecodeBlocksAvx2(const unsigned char*& p, const unsigned char* end,
                                                      char*& dst) {
  // Classifies each character by its nibbles; a character outside the alphabet meets a
  // non-zero lo & hi, and roll is what turns a valid one into its sextet.
  const __m256i lutLo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13,
                                         0x1A, 0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11,
                                         0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  // Each high nibble gets one bit: 2, 3, 4 or 6, and 5 or 7 have bits that lutLo sets only for low
  // nibbles not allowed with them. The other high nibbles get 0x10, which every lutLo entry has,
  // so control characters and bytes from 0x80 up are always refused.
  const __m256i lutHi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10,
                                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08,
                                         0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  // Indexed by high nibble: 'A' is 65 - 65 = 0, 'a' is 97 - 71 = 26, '0' is 48 + 4 = 52 and '+' is
  // 43 + 19 = 62.
  const __m256i lutRoll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16,
                                           19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i mask2F = _mm256_set1_epi8(0x2f);
  const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5,
                                        4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  while (end - p >= 32) {
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hiNibbles = _mm256_and_si256(_mm256_srli_epi32(text, 4), mask2F);
    const __m256i loNibbles = _mm256_and_si256(text, mask2F);
    const __m256i lo = _mm256_shuffle_epi8(lutLo, loNibbles);
    const __m256i hi = _mm256_shuffle_epi8(lutHi, hiNibbles);
    if (!_mm256_testz_si256(lo, hi)) return;
    // '/' shares its high nibble with '+' but needs another offset. The comparison adds -1 to its
    // index, moving it from 2 to 1, so 47 + 16 = 63.
    const __m256i eq2F = _mm256_cmpeq_epi8(text, mask2F);
    const __m256i roll = _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(eq2F, hiNibbles));
    const __m256i sextets = _mm256_add_epi8(text, roll);
    // Joins neighbouring sextets as first * 64 + second; the next step joins two such pairs as
    // first * 4096 + second, leaving 24 bits in each 32-bit element.
    const __m256i pairs = _mm256_maddubs_epi16(sextets, _mm256_set1_epi32(0x01400140));
    const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    // The shuffle puts each group's three bytes in text order and drops the empty fourth. Each
    // lane then holds 12 bytes, and the permutation closes the gap between the lanes.
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, pack), lanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(bytes));
    // Storing 16 and then 8 bytes writes exactly the 24 decoded ones, so nothing lands beyond the
    // room Decode made.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_extracti128_si256(bytes, 1));
    dst += 24;
    p += 32;
  }
}

bool HaveAvx2() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have;
}
#endif

}  // namespace

void Base64Decoder::Feed(const char* text, qsizetype size) {
  Decode(text, size, false);
}

qsizetype Base64Decoder::FeedUntilMarkup(const char* text, qsizetype size) {
  return Decode(text, size, true);
}

// Returns the characters read, which is less than size only when markup stopped it.
qsizetype Base64Decoder::Decode(const char* text, qsizetype size, bool stopAtMarkup) {
  if (size <= 0) return 0;
  const qsizetype start = out_.size();
  // Room for the worst case; the unused tail is cut below. The caller reserves the whole size.
  out_.resize(start + MaxDecodedSize(size));
  // Taken after the resize, which may move the array. The room also covers sextets held over: with
  // three pending, 5 more characters make 8 sextets, or 6 bytes, and MaxDecodedSize(5) is 6.
  char* dst = out_.data() + start;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const auto* end = p + size;

  while (p < end) {
    // The fast path reads p as the start of a quartet, so it must wait until no sextets are
    // pending.
    if (pending_ == 0 && !padded_) {
      // Fast path: whole quartets without whitespace or padding.
#if defined(__x86_64__)
      if (HaveAvx2()) DecodeBlocksAvx2(p, end, dst);
#endif
      while (end - p >= 4) {
        const int a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
        // The OR is negative as soon as one code is. Markup characters are outside the alphabet,
        // so they also end the fast path here.
        if ((a | b | c | d) < 0) break;
        const std::uint32_t v =
            (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | d;
        dst[0] = char(v >> 16);
        dst[1] = char(v >> 8);
        dst[2] = char(v);
        dst += 3;
        p += 4;
      }
      if (p == end) break;
    }
    // Must come before the table lookup, which would reject both characters as invalid. p stays on
    // the markup, so it is not counted as read.
    if (stopAtMarkup && (*p == '<' || *p == '&')) break;
    const int v = kTable[*p++];
    if (v == kSpace) continue;
    if (v == kInvalid) ThrowInvalid();
    if (v == kPad) {
      // Padding needs two or three sextets before it; after a complete quartet it is an error.
      // Once padding has begun, further '=' characters are passed over.
      if (pending_ < 2 && !padded_) ThrowInvalid();
      if (!padded_) {
        if (pending_ == 2) *dst++ = char(acc_ >> 4);
        if (pending_ == 3) {
          *dst++ = char(acc_ >> 10);
          *dst++ = char(acc_ >> 2);
        }
        padded_ = true;
        pending_ = 0;
        acc_ = 0;
      }
      continue;
    }
    if (padded_) ThrowInvalid();
    acc_ = (acc_ << 6) | std::uint32_t(v);
    if (++pending_ == 4) {
      dst[0] = char(acc_ >> 16);
      dst[1] = char(acc_ >> 8);
      dst[2] = char(acc_);
      dst += 3;
      pending_ = 0;
      acc_ = 0;
    }
  }
  // dst marks the end of what was really written, so this cuts the unused part of the worst-case
  // room.
  out_.truncate(dst - out_.constData());
  return reinterpret_cast<const char*>(p) - text;
}

void Base64Decoder::Finish() {
  // One sextet is 6 bits, too few for a byte.
  if (pending_ == 1) ThrowInvalid();
  char tail[2];
  int n = 0;
  // Two sextets hold 12 bits, of which the low 4 are filler: "TQ" gives 19 * 64 + 16 = 1232, and
  // 1232 >> 4 is 77, 'M'. Three hold 18 bits and give two bytes. After padding pending_ is 0 and
  // nothing is added.
  if (pending_ == 2) tail[n++] = char(acc_ >> 4);
  if (pending_ == 3) {
    tail[n++] = char(acc_ >> 10);
    tail[n++] = char(acc_ >> 2);
  }
  out_.append(tail, n);
  pending_ = 0;
  acc_ = 0;
}

}  // namespace brivel::docservice
