/*
 * Saves a dataset's fields, rows and pending changes as one XML document and reads it back.
 * WriteDataPacket puts the field list first, then the current rows in position order, marked where
 * the log has an entry for them, and the deleted rows last. PacketReader walks the same tree with
 * a pull parser; the field list fixes the types the rows are read against, so it has to precede
 * them. Both directions share the date and time formats, and a change to how a value is written
 * needs the same change where it is read. Failed file access and rejected content raise
 * rtl::EInOutError.
 */
#include "platform/db/DataPacketXml.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <unordered_map>

#include "platform/db/CivilTime.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Exceptions.h"
#include "rtl/SaveFile.h"

namespace brivel::db {
namespace {

// Must stay kDate, a T, then kTime, because the reader splits a date-time into those parts.
const QString kDateTime = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
const QString kTime = QStringLiteral("HH:mm:ss.zzz");
const QString kDate = QStringLiteral("yyyy-MM-dd");

// Tells whether text can stand in the document as plain characters. XML 1.0 does not allow most
// control characters, nor U+FFFE and U+FFFF, so WriteValue sends text holding them as base64.
bool XmlSafe(const QString& s) {
  for (QChar c : s) {
    const char16_t u = c.unicode();
    if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') return false;
    if (u == 0xFFFE || u == 0xFFFF || c.isSurrogate()) return false;  // surrogates: kept exact in base64
  }
  return true;
}

void WriteValue(QXmlStreamWriter& xml, TFieldType type, const QVariant& v) {
  xml.writeStartElement(QStringLiteral("V"));
  if (v.isNull()) {
    // The attribute keeps a null apart from an empty string, which is a V element with no text.
    xml.writeAttribute(QStringLiteral("null"), QStringLiteral("1"));
  } else {
    switch (type) {
      case TFieldType::ftBoolean:
        xml.writeCharacters(v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        break;
      case TFieldType::ftFloat:
      case TFieldType::ftCurrency:
        // 17 significant digits bring back the same double: 0.1 is written as 0.10000000000000001
        // and reads as 0.1 again.
        xml.writeCharacters(QString::number(v.toDouble(), 'g', 17));
        break;
      case TFieldType::ftDate:
        xml.writeCharacters(v.toDate().toString(kDate));
        break;
      case TFieldType::ftTime:
        xml.writeCharacters(v.toTime().toString(kTime));
        break;
      case TFieldType::ftDateTime:
        xml.writeCharacters(v.toDateTime().toString(kDateTime));
        break;
      case TFieldType::ftBlob:
        xml.writeAttribute(QStringLiteral("enc"), QStringLiteral("base64"));
        xml.writeCharacters(QString::fromLatin1(v.toByteArray().toBase64()));
        break;
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger:
      case TFieldType::ftWord:
      case TFieldType::ftLargeint:
        xml.writeCharacters(QString::number(v.toLongLong()));
        break;
      default: {
        const QString s = v.toString();
        if (XmlSafe(s)) {
          xml.writeCharacters(s);
        } else {
          // The attribute has to be written before the characters; the stream writer accepts
          // attributes only right after the start tag.
          xml.writeAttribute(QStringLiteral("enc"), QStringLiteral("base64"));
          xml.writeCharacters(QString::fromLatin1(s.toUtf8().toBase64()));
        }
      }
    }
  }
  xml.writeEndElement();
}

void WriteValues(QXmlStreamWriter& xml, const RowLayout& layout, RowRef row) {
  for (int c = 0; c < layout.ColumnCount(); ++c) WriteValue(xml, layout.Type(c), layout.Value(row, c));
}

[[noreturn]] void Invalid(const QString& fileName, const QString& why) {
  throw rtl::EInOutError(
      QStringLiteral("El archivo '%1' no es un paquete de datos válido: %2").arg(fileName, why));
}

// Builds the packet while the parser moves forward. Each reading method for an element is entered
// on its start tag and leaves the parser on the matching end tag; the nested readNextStartElement
// loops depend on this, since they stop at the first end tag they meet.
class PacketReader final {
 public:
  PacketReader(const QString& fileName, QIODevice& device) : fileName_(fileName), xml_(&device) {}

  DataPacket Read() {
    if (!xml_.readNextStartElement() || xml_.name() != u"DATAPACKET")
      Fail(QStringLiteral("falta DATAPACKET"));
    while (xml_.readNextStartElement()) {
      if (xml_.name() == u"FIELDS")
        ReadFields();
      else if (xml_.name() == u"ROWS")
        ReadRows();
      else
        xml_.skipCurrentElement();
    }
    // readNextStartElement returns false both at an end tag and on a parse error, so a truncated
    // or malformed file shows up only here.
    if (xml_.hasError()) Fail(xml_.errorString());
    // Moves the packet out, so a reader serves for one Read.
    return std::move(packet_);
  }

 private:
  [[noreturn]] void Fail(const QString& why) { Invalid(fileName_, why); }

  void ReadFields() {
    while (xml_.readNextStartElement()) {
      if (xml_.name() != u"FIELD") Fail(QStringLiteral("elemento inesperado en FIELDS"));
      const auto a = xml_.attributes();
      TFieldDef d;
      d.Name = a.value(QStringLiteral("name")).toString();
      d.DataType = FieldTypeFromName(a.value(QStringLiteral("type")).toLatin1().constData());
      // FieldTypeFromName gives ftUnknown for a missing or unrecognised type, which is refused
      // here before a column is made from it.
      if (d.Name.isEmpty() || d.DataType == TFieldType::ftUnknown)
        Fail(QStringLiteral("campo sin nombre o tipo"));
      d.Size = a.value(QStringLiteral("size")).toInt();
      d.Required = a.value(QStringLiteral("required")) == u"1";
      d.ReadOnly = a.value(QStringLiteral("readonly")) == u"1";
      d.IsKey = a.value(QStringLiteral("key")) == u"1";
      packet_.fields.push_back(d);
      // Moves to the end tag of FIELD; without it the loop would take that tag for the end of
      // FIELDS and drop the remaining fields.
      xml_.skipCurrentElement();
    }
    std::vector<TFieldType> types;
    for (const TFieldDef& d : packet_.fields) types.push_back(d.DataType);
    // Gives the row store one column per field in the same order, so a field's index is also its
    // column.
    packet_.rows.Reset(types);
  }

  QVariant ReadValue(TFieldType type) {
    // Both attributes are read before readElementText, which moves the parser on to the end tag.
    const bool null = xml_.attributes().value(QStringLiteral("null")) == u"1";
    const bool base64 = xml_.attributes().value(QStringLiteral("enc")) == u"base64";
    const QString text = xml_.readElementText();
    // Returned only after the text has been consumed, so the parser is already past this value.
    if (null) return {};
    const QByteArray raw = base64 ? QByteArray::fromBase64(text.toLatin1()) : QByteArray();
    bool ok = true;
    QVariant v;
    switch (type) {
      case TFieldType::ftBoolean:
        v = text == u"1";
        break;
      case TFieldType::ftFloat:
      case TFieldType::ftCurrency:
        v = text.toDouble(&ok);
        break;
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger:
      case TFieldType::ftWord:
        v = text.toInt(&ok);
        break;
      case TFieldType::ftLargeint:
        v = text.toLongLong(&ok);
        break;
      case TFieldType::ftDate:
        v = QDate::fromString(text, kDate);
        ok = v.toDate().isValid();
        break;
      case TFieldType::ftTime:
        v = QTime::fromString(text, kTime);
        ok = v.toTime().isValid();
        break;
      case TFieldType::ftDateTime: {
        // Read by parts: a local reading would refuse a time its zone's clocks skip.
        const QDate date = QDate::fromString(text.left(kDate.size()), kDate);
        const QTime time = QTime::fromString(text.mid(kDate.size() + 1), kTime);
        // For 2024-03-05T08:30:00.000 the date is the first 10 characters, the T stands at index
        // 10 and the time starts at 11. The size test comes first so that at() is not called
        // beyond the text.
        ok = text.size() > kDate.size() && text.at(kDate.size()) == u'T' && date.isValid() && time.isValid();
        v = rtl::CivilDateTime(date, time);
        break;
      }
      case TFieldType::ftBlob:
        v = raw;
        break;
      default:
        v = base64 ? QString::fromUtf8(raw) : text;
    }
    if (!ok) Fail(QStringLiteral("valor '%1' no válido").arg(text));
    return v;
  }

  // Reads the values of one ROW or ORIGINAL, the nth V taking the type of the nth field; too many
  // or too few are refused. ORIGINAL is accepted only when the caller gives a place for it, and
  // the inner call passes none, so a nested one is an unexpected element.
  std::vector<QVariant> ReadValueList(bool stopAtOriginal, std::vector<QVariant>* original) {
    std::vector<QVariant> values;
    while (xml_.readNextStartElement()) {
      if (xml_.name() == u"ORIGINAL" && original) {
        *original = ReadValueList(false, nullptr);
        continue;
      }
      if (xml_.name() != u"V") Fail(QStringLiteral("elemento inesperado en ROW"));
      if (values.size() >= packet_.fields.size()) Fail(QStringLiteral("demasiados valores en una fila"));
      values.push_back(ReadValue(packet_.fields[values.size()].DataType));
    }
    if (values.size() != packet_.fields.size()) Fail(QStringLiteral("faltan valores en una fila"));
    return values;
  }

  // Rebuilds the row store and the change list together: a row without a state is only appended,
  // and one with a state also yields a Change holding the id its row received.
  void ReadRows() {
    if (packet_.fields.empty()) Fail(QStringLiteral("ROWS antes de FIELDS"));
    while (xml_.readNextStartElement()) {
      if (xml_.name() != u"ROW") Fail(QStringLiteral("elemento inesperado en ROWS"));
      const QString state = xml_.attributes().value(QStringLiteral("state")).toString();
      const std::size_t index = xml_.attributes().value(QStringLiteral("index")).toULongLong();
      bool ordered = false;
      // False in ordered means the attribute is absent or not a number.
      const qulonglong order = xml_.attributes().value(QStringLiteral("order")).toULongLong(&ordered);
      std::vector<QVariant> original;
      const std::vector<QVariant> values = ReadValueList(false, state == u"modified" ? &original : nullptr);
      RowStore& rows = packet_.rows;
      Change c;
      if (state.isEmpty()) {
        rows.Append(rows.Store(values));
        continue;
      }
      if (state == u"deleted") {
        // The row is stored but not appended: it gets an id for its change entry and no place
        // among the current rows.
        c = Change{rows.ReserveId(), TUpdateKind::ukDelete, rows.Store(values), index, 0};
      } else if (state == u"inserted") {
        c = Change{rows.Append(rows.Store(values)), TUpdateKind::ukInsert, nullptr, 0, 0};
      } else if (state == u"modified") {
        // The field list is not empty here, so an ORIGINAL that was read has values, and an empty
        // vector means the element was absent.
        if (original.empty()) Fail(QStringLiteral("fila modificada sin ORIGINAL"));
        // The id is a placeholder until Append supplies it on the next line.
        c = Change{0, TUpdateKind::ukModify, rows.Store(original), 0, 0};
        c.id = rows.Append(rows.Store(values));
      } else {
        Fail(QStringLiteral("estado de fila '%1' desconocido").arg(state));
      }
      // Without a written order the change takes its place in the list so far: the third changed
      // row gets 2.
      c.sequence = ordered ? order : packet_.changes.size();
      packet_.changes.push_back(c);
    }
    // The log comes back in the order it was made (files without "order" keep the file's).
    std::stable_sort(packet_.changes.begin(), packet_.changes.end(),
                     [](const Change& a, const Change& b) { return a.sequence < b.sequence; });
  }

  QString fileName_;
  QXmlStreamReader xml_;
  DataPacket packet_;
};

}  // namespace

void WriteDataPacket(const QString& fileName, const std::vector<TFieldDef>& fields, const RowStore& rows,
                     const ChangeLog& log) {
  // QSaveFile writes to a temporary file and replaces the target on commit, so an exception before
  // that leaves an existing file as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw rtl::EInOutError(
        QStringLiteral("No se puede crear el archivo '%1': %2").arg(fileName, file.errorString()));
  QXmlStreamWriter xml(&file);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("DATAPACKET"));
  xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
  xml.writeStartElement(QStringLiteral("FIELDS"));
  for (const TFieldDef& d : fields) {
    xml.writeEmptyElement(QStringLiteral("FIELD"));
    xml.writeAttribute(QStringLiteral("name"), d.Name);
    xml.writeAttribute(QStringLiteral("type"), QString::fromLatin1(FieldTypeName(d.DataType)));
    xml.writeAttribute(QStringLiteral("size"), QString::number(d.Size));
    xml.writeAttribute(QStringLiteral("required"), d.Required ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("readonly"), d.ReadOnly ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("key"), d.IsKey ? QStringLiteral("1") : QStringLiteral("0"));
  }
  xml.writeEndElement();
  xml.writeStartElement(QStringLiteral("ROWS"));
  const RowLayout& layout = rows.Layout();
  const std::vector<Change> ordered = log.Ordered();
  std::unordered_map<std::uint32_t, std::size_t> orderOf;
  // Writes places in the log rather than raw sequence numbers: sequences 3, 7 and 9 become 0, 1
  // and 2.
  for (std::size_t k = 0; k < ordered.size(); ++k) orderOf.emplace(ordered[k].id, k);
  auto writeOrder = [&](std::uint32_t id) {
    xml.writeAttribute(QStringLiteral("order"), QString::number(orderOf.at(id)));
  };
  for (std::size_t i = 0; i < rows.Count(); ++i) {
    xml.writeStartElement(QStringLiteral("ROW"));
    if (const Change* c = log.Find(rows.Id(i))) {
      writeOrder(c->id);
      if (c->kind == TUpdateKind::ukInsert) {
        xml.writeAttribute(QStringLiteral("state"), QStringLiteral("inserted"));
      } else {
        // Deleted records are written by the loop below, so an entry met here that is not an
        // insert is taken as a modification and its fetched row goes ahead of the current values.
        xml.writeAttribute(QStringLiteral("state"), QStringLiteral("modified"));
        xml.writeStartElement(QStringLiteral("ORIGINAL"));
        WriteValues(xml, layout, c->original);
        xml.writeEndElement();
      }
    }
    WriteValues(xml, layout, rows.Row(i));
    xml.writeEndElement();
  }
  // A deleted record has no position in the store to be written from, so its values come from the
  // log entry, with the position it had as index. Coming last in the file does not disturb the
  // log, because order restores the sequence.
  for (const Change& c : ordered) {
    if (c.kind != TUpdateKind::ukDelete) continue;
    xml.writeStartElement(QStringLiteral("ROW"));
    writeOrder(c.id);
    xml.writeAttribute(QStringLiteral("state"), QStringLiteral("deleted"));
    xml.writeAttribute(QStringLiteral("index"), QString::number(c.deletedIndex));
    WriteValues(xml, layout, c.original);
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  // The stream error is tested first, so a document that failed part way is not committed.
  if (xml.hasError() || !rtl::CommitWhole(file))
    throw rtl::EInOutError(
        QStringLiteral("No se puede escribir el archivo '%1': %2").arg(fileName, file.errorString()));
}

DataPacket ReadDataPacket(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw rtl::EInOutError(
        QStringLiteral("No se puede abrir el archivo '%1': %2").arg(fileName, file.errorString()));
  // The reader works on the open file through a pointer, so the file must outlive it.
  PacketReader reader(fileName, file);
  return reader.Read();
}

}  // namespace brivel::db
