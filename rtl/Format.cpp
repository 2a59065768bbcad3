#include "rtl/Format.h"

#include "rtl/Exceptions.h"

namespace rtl {

QString Format(const QString& format, const QVariantList& args) {
  return Format(format, args, ProcessFormatSettings());
}
QString Format(const QString& format, const QVariantList&, const FormatSettings&) {
  return format;
}

}  // namespace rtl
