#include "docservice/Base64Stream.h"

#include <array>

#include "docservice/SoapErrors.h"

namespace brivel::docservice {
namespace {

constexpr std::int8_t kInvalid = -1;
constexpr std::int8_t kSpace = -2;
constexpr std::int8_t kPad = -3;

constexpr std::array<std::int8_t, 256> MakeTable() {
  std::array<std::int8_t, 256> t{};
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

}  // namespace

void Base64Decoder::Feed(const char* text, qsizetype size) {
  if (size <= 0) return;
  const qsizetype start = out_.size();
  // Room for the worst case; the unused tail is cut below. The caller reserves the whole size.
  out_.resize(start + (size / 4 + 1) * 3);
  char* dst = out_.data() + start;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const auto* end = p + size;

  while (p < end) {
    if (pending_ == 0 && !padded_) {
      // Fast path: whole quartets without whitespace or padding.
      while (end - p >= 4) {
        const int a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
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
    const int v = kTable[*p++];
    if (v == kSpace) continue;
    if (v == kInvalid) ThrowInvalid();
    if (v == kPad) {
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
  out_.truncate(dst - out_.constData());
}

void Base64Decoder::Finish() {
  if (pending_ == 1) ThrowInvalid();
  char tail[2];
  int n = 0;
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
