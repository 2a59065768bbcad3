// Memo expressions: compiled, checked against a report with one data set name, a variable handler
// and a user function, and evaluated when they pass.
#include <QGuiApplication>

#include "platform/report/ReportExpression.h"
#include "platform/report/ReportModel.h"
#include "rtl/Exceptions.h"
#include "tests/fuzz/FuzzInput.h"

using namespace brivel::report;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Must be set before the application is built, since Qt picks its platform plugin at that
  // moment; offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and shared by all later ones; it is never deleted.
  static Report* report = [] {
    auto* r = new Report();
    // Other names leave value as it came.
    r->onGetValue = [](const QString& name, QVariant& value) {
      if (name.compare(QLatin1String("gStCodUsua"), Qt::CaseInsensitive) == 0) value = QStringLiteral("ANA");
    };
    UserFunction f;
    f.name = QStringLiteral("Doble");
    // value(0) gives an invalid QVariant when the argument is missing, so Doble without arguments
    // returns 0 instead of reading past the list.
    f.call = [](const QVariantList& args) { return QVariant(args.value(0).toDouble() * 2); };
    r->registerFunction(f);
    return r;
  }();
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    const CompiledText compiled = ReportExpression::compile(text);
    // An exception here skips the evaluation.
    compiled.validate(*report);
    EvaluationContext context;
    context.report = report;
    context.started = QDateTime::currentDateTime();
    (void)compiled.evaluate(context);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
