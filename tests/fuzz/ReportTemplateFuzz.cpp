// The report template reader on any bytes; a design it accepts is written and read again, which
// must give the same bytes.
#include <QGuiApplication>
#include <cstdlib>

#include "platform/report/ReportModel.h"
#include "platform/report/ReportTemplate.h"
#include "rtl/Exceptions.h"
#include "tests/fuzz/FuzzInput.h"

using namespace brivel::report;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Report report;
  try {
    ReportTemplate::read(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), report);
  } catch (const rtl::Exception&) {
    return 0;
  }
  const QByteArray once = ReportTemplate::write(report);
  Report again;
  ReportTemplate::read(once, again);
  if (ReportTemplate::write(again) != once) std::abort();
  return 0;
}
