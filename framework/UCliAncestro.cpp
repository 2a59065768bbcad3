/*
 * Sets up the base form and wraps remote calls by name. ExecRemoteFunctionTS packs the name and
 * arguments into one array, passes it to "Generic" with an empty second slot, and unpacks the
 * reply found in that slot. It is static, so it can be called without a form.
 */
#include "framework/UCliAncestro.h"

#include <QFont>

#include "platform/db/TDCOMConnection.h"
#include "rtl/Exceptions.h"
#include "rtl/Variants.h"

TFrmCliAncestro::TFrmCliAncestro(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmCliAncestro"));
  setWindowTitle(QStringLiteral("FrmCliAncestro"));
  resize(527, 242);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPointSize(8);
  setFont(tahoma);
}

TFrmCliAncestro::~TFrmCliAncestro() = default;

int TFrmCliAncestro::ExecRemoteFunction(TDCOMConnection& connection, const QString& functionName,
                                        QString& error, QVariant& results, const QVariant& arguments) {
  error.clear();
  results = QVariant();
  return ExecRemoteFunctionTS(connection, functionName, error, results, arguments);
}

namespace {

// The arguments from index 0 to the high bound; positions below the lower bound are empty.
QVariantList ArgumentItems(const QVariant& arguments) {
  QVariantList items;
  if (!rtl::VarIsArray(arguments)) return items;
  const int low = rtl::VarArrayLowBound(arguments);
  const int high = rtl::VarArrayHighBound(arguments);
  // An array with bounds 1 to 2 gives three items, the first one empty, so the values keep their
  // indexes.
  for (int i = 0; i <= high; ++i) items.append(i >= low ? rtl::VarArrayGet(arguments, i) : rtl::Unassigned());
  return items;
}

QString Quoted(const QString& text) {
  // Doubles inner quotes, so a'b becomes 'a''b'.
  return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

}  // namespace

int TFrmCliAncestro::ExecRemoteFunctionTS(TDCOMConnection& connection, const QString& functionName,
                                          QString& error, QVariant& results, const QVariant& arguments) {
  error.clear();
  results = QVariant();
  // Starts as failure, so only a completed call can change it.
  int status = 1;
  try {
    QVariantList request{functionName};
    // Appending a list adds its items one by one; the function name stays at position 0.
    request.append(ArgumentItems(arguments));
    QVariantList args{rtl::VarArrayOf(request), rtl::Unassigned()};
    status = rtl::VarToInt(connection.Invoke(QStringLiteral("Generic"), args));
    // Results become an empty array even when the reply holds no results. A reply of ["", 5, 7]
    // gives an empty error and results [5, 7].
    results = rtl::VarArrayOf({});
    const QVariant& reply = args.at(1);
    if (rtl::VarIsArray(reply)) {
      const QVariantList items = rtl::VarArrayItems(reply);
      if (!items.isEmpty()) {
        error = rtl::VarToStr(items.first());
        if (items.size() > 1) results = rtl::VarArrayOf(items.mid(1));
      }
    }
  } catch (const std::exception& e) {
    // Text already taken from the reply is kept when a later step throws.
    if (error.trimmed().isEmpty()) {
      const auto* own = dynamic_cast<const rtl::Exception*>(&e);
      error = QStringLiteral("Error al llamar la función remota ") + Quoted(functionName) +
              QStringLiteral("\r\nError: ") + (own ? own->Message() : QString::fromUtf8(e.what()));
    }
    // The call may have returned another status before a later step threw, so failure is set
    // again.
    status = 1;
  }
  return status;
}
