/*
 * Shared helpers behind the member writer and reader: one opens a message element, the others turn
 * element text into integers or bytes.
 */
#include "docservice/SoapMessageCodec.h"

namespace brivel::docservice {

void StartContainer(QXmlStreamWriter& xml, const QString& ns, const QString& name, const QString& memberNs) {
  if (ns.isEmpty())
    xml.writeStartElement(name);
  else
    xml.writeStartElement(ns, name);
  // The declaration attaches to the element just started, so it has to be written before any
  // member.
  if (!memberNs.isEmpty() && memberNs != ns) xml.writeNamespace(memberNs, QStringLiteral("a"));
}

qint64 ParseIntegerText(const QString& text, const QString& element, qint64 min, qint64 max) {
  bool ok = false;
  const qint64 v = text.trimmed().toLongLong(&ok);
  // Out-of-range numbers fail like non-numeric text: 2147483648 is refused for an int member.
  if (!ok || v < min || v > max)
    throw ESoapReplyError(
        QStringLiteral("El valor «%1» del elemento %2 no es un entero válido").arg(text, element));
  return v;
}

QByteArray ParseBase64Text(const QString& text) {
  QByteArray out;
  const QByteArray latin = text.toLatin1();
  out.reserve(latin.size() / 4 * 3 + 3);
  Base64Decoder decoder(out);
  decoder.Feed(latin.constData(), latin.size());
  decoder.Finish();
  return out;
}

}  // namespace brivel::docservice
