/*
 * Keeps the text of the latest error or warning box and turns a failure reason into a single
 * output line.
 */
#include "host/StartupWatch.h"

#include <QRegularExpression>

namespace brivel::host {

MsgResult RecordingDesktopServices::MessageBox(const MessageBoxRequest& request) {
  // Stored before the box is shown, so the text is already there while the box is open.
  if (request.icon == MsgIcon::Error || request.icon == MsgIcon::Warning) lastError_ = request.text;
  return inner_->MessageBox(request);
}

QString StartupFailureLine(const QString& reason) {
  // A run of breaks becomes one blank, so "\r\n" does not leave two.
  static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
  const QString text = QString(reason).replace(breaks, QStringLiteral(" ")).trimmed();
  if (text.isEmpty()) return QStringLiteral("La pantalla no se inició");
  return QStringLiteral("La pantalla no se inició: ") + text;
}

}  // namespace brivel::host
