// Date pictures and date texts: a picture applied to a date-time taken from the input, and the
// text parsed as a date, a time and a date-time.
#include "rtl/DateTimeFormat.h"
#include "rtl/Exceptions.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  qint64 ms = 0;
  for (int i = 0; i < 6; ++i) ms = (ms << 8) | in.TakeByte();
  ms -= qint64(1) << 46;  // either side of the epoch, centuries away
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
  const QDateTime civil = rtl::CivilDateTime(when.date(), when.time());
  const auto [picture, text] = in.TwoTexts();
  try {
    (void)rtl::FormatDateTime(picture, civil);
    QDate d;
    QDateTime dt;
    (void)rtl::TryStrToDate(text, d);
    (void)rtl::TryStrToDateTime(text, dt);
    (void)rtl::DateTimeToFloat(civil);
    (void)rtl::FloatToDateTime(double(ms) / 86400000.0);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
