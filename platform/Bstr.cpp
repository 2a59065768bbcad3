/*
 * Builds each string as one malloc block: a 32-bit byte count, the code units, then a zero. The
 * BSTR points just past the count, and the length and free functions step back over it, so they
 * accept only pointers made here. The QString conversions and the owning Bstr class rest on the
 * same functions.
 */
#include "platform/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);

std::uint32_t* Header(BSTR text) {
  return reinterpret_cast<std::uint32_t*>(text) - 1;
}

std::size_t WideLength(const OLECHAR* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length) {
  // Keeps the byte count within its 32-bit prefix: the largest length accepted is 2147483644
  // units.
  if (length > (std::numeric_limits<std::uint32_t>::max() - kPrefix) / sizeof(OLECHAR) - 1) return nullptr;
  const std::size_t bytes = std::size_t(length) * sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  // The count leaves out the terminator: 3 units store 6 in a block of 4 + 6 + 2 = 12 bytes.
  const std::uint32_t byteLength = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &byteLength, kPrefix);
  BSTR result = reinterpret_cast<BSTR>(block + kPrefix);
  if (text) {
    std::memcpy(result, text, bytes);
  } else {
    std::memset(result, 0, bytes);
  }
  result[length] = 0;
  return result;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  const std::size_t length = WideLength(text);
  if (length > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  return SysAllocStringLen(text, static_cast<std::uint32_t>(length));
}

void SysFreeString(BSTR text) {
  if (text) std::free(Header(text));
}

bool SysReAllocString(BSTR* target, const OLECHAR* text) {
  BSTR fresh = SysAllocString(text);
  // A null text rightly gives a null copy; only a null copy of a real text is a failure, and then
  // the old string stays in place.
  if (text && !fresh) return false;
  // Freed only after the copy is made, so `text` may point into the old string.
  SysFreeString(*target);
  *target = fresh;
  return true;
}

std::uint32_t SysStringByteLen(BSTR text) {
  if (!text) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, Header(text), kPrefix);
  return bytes;
}

std::uint32_t SysStringLen(BSTR text) {
  return SysStringByteLen(text) / sizeof(OLECHAR);
}

namespace brivel {

QString BstrToQString(BSTR text) {
  if (!text) return QString();
  return QString::fromUtf16(text, static_cast<qsizetype>(SysStringLen(text)));
}

BSTR QStringToBstr(const QString& text) {
  // An empty QString gives an allocated string of length 0, not null, so a null result means the
  // allocation failed.
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()),
                           static_cast<std::uint32_t>(text.size()));
}

QString WideToQString(const char16_t* text) {
  return text ? QString::fromUtf16(text) : QString();
}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
  if (this != &other) {
    SysFreeString(value_);
    value_ = other.value_;
    other.value_ = nullptr;
  }
  return *this;
}

// Clears the value as well as freeing it, so if the callee writes nothing the destructor does not
// free the old string twice.
BSTR* Bstr::out() {
  SysFreeString(value_);
  value_ = nullptr;
  return &value_;
}

}  // namespace brivel
