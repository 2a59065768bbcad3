#pragma once
// BSTR: a UTF-16 string whose byte length (32 bits, without the terminator) is stored just before
// the first code unit, with a terminating zero after the last. A null BSTR is the empty string.

#include <QString>
#include <cstdint>

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// Allocates a BSTR copy of a null-terminated text; nullptr for a null text.
BSTR SysAllocString(const OLECHAR* text);

// Allocates a BSTR of `length` code units copied from `text` (zero-filled when `text` is null).
BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length);

// Frees a BSTR made by the functions here; null is ignored.
void SysFreeString(BSTR text);

// Replaces *target by a new copy of `text` (freeing the old one); false when out of memory.
bool SysReAllocString(BSTR* target, const OLECHAR* text);

// Number of code units (0 for null).
std::uint32_t SysStringLen(BSTR text);

// Number of bytes (0 for null).
std::uint32_t SysStringByteLen(BSTR text);

namespace brivel {

// A QString of the BSTR's code units (empty for null); embedded zeros are kept.
QString BstrToQString(BSTR text);

// A new BSTR holding `text`; the caller frees it with SysFreeString.
BSTR QStringToBstr(const QString& text);

// A QString of a null-terminated UTF-16 text (empty for null).
QString WideToQString(const char16_t* text);

// Owns one BSTR and frees it on destruction.
class Bstr final {
 public:
  Bstr() = default;
  explicit Bstr(const QString& text) : value_(QStringToBstr(text)) {}
  ~Bstr() { SysFreeString(value_); }
  Bstr(Bstr&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
  Bstr& operator=(Bstr&& other) noexcept;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  BSTR get() const { return value_; }
  // Address for out-parameters; the old value is freed first.
  BSTR* out();
  QString toQString() const { return BstrToQString(value_); }

 private:
  BSTR value_ = nullptr;
};

}  // namespace brivel
