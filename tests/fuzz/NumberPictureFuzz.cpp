// Number pictures and number texts: a picture applied to a value taken from the input, and the
// text parsed back as a float and as integers.
#include <cmath>
#include <cstring>

#include "rtl/Exceptions.h"
#include "rtl/NumberFormat.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  double value = 0;
  uint8_t raw[sizeof value];
  for (auto& b : raw) b = in.TakeByte();
  std::memcpy(&value, raw, sizeof value);
  const auto [picture, text] = in.TwoTexts();
  try {
    (void)rtl::FormatFloat(picture, value);
    (void)rtl::FloatToStr(value);
    double parsed = 0;
    int i = 0;
    qint64 l = 0;
    (void)rtl::TryStrToFloat(text, parsed);
    (void)rtl::TryStrToInt(text, i);
    (void)rtl::TryStrToInt64(text, l);
    (void)rtl::StrToFloatDef(picture, 0);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
