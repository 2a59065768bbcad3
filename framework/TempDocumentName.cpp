/*
 * Turns a stored document name into a single file name and joins it to the temporary folder.
 * SafeTempFileName first tries the last path component and, if Usable rejects it, generates a name
 * that takes only the extension from the stored one.
 */
#include "framework/TempDocumentName.h"

#include <QRegularExpression>
#include <QUuid>

namespace brivel {
namespace {

QString LastComponent(const QString& name) {
  static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
  // Splitting an empty name still gives one empty piece, so last() has an element to return.
  return name.split(separators).last().trimmed();
}

bool Usable(const QString& base) {
  if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) return false;
  for (const QChar c : base)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  return true;
}

// The extension of the stored name's last component that holds a dot ("x/y.pdf/" gives "pdf").
QString PlainExtension(const QString& storedName) {
  // Accepts 1 to 10 ASCII letters or digits after the dot, then only slashes and blanks up to the
  // end.
  static const QRegularExpression extension(QStringLiteral("\\.([A-Za-z0-9]{1,10})\\s*[/\\\\]*\\s*$"));
  const QRegularExpressionMatch match = extension.match(storedName);
  return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

QString SafeTempFileName(const QString& storedName) {
  const QString base = LastComponent(storedName);
  if (Usable(base)) return base;
  // The Id128 form has no braces or dashes, so the 12 characters kept are all hexadecimal digits.
  QString generated = QStringLiteral("Documento_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
  const QString extension = PlainExtension(storedName);
  if (!extension.isEmpty()) generated += u'.' + extension;
  return generated;
}

QString TempDocumentPath(const QString& tempFolder, const QString& storedName) {
  QString folder = tempFolder;
  if (!folder.endsWith(u'/')) folder += u'/';
  return folder + SafeTempFileName(storedName);
}

}  // namespace brivel
