/*
 * Turns the packets of a paged fetch into encoded rows of a RowStore. FetchPages asks for the rows
 * after those already received, decodes each packet and passes it to PacketRows::Add. The first
 * packet fixes the columns and sizes the scratch vectors, so it must be taken in before a row can
 * be stored. Each row is first tried in place by AddDirect; one that it declines goes whole
 * through AddGeneral, which builds a QVariant per value.
 */
#include "platform/db/PacketRows.h"

#include "rtl/Exceptions.h"
#include "wire/Conversions.h"

namespace brivel::db {

namespace {

// Casts the number straight to TFieldType, so both sides must number their types alike. A number
// outside 0..ftBlob becomes ftUnknown, which the store keeps as text.
TFieldType FromWireType(int t) {
  return t >= 0 && t <= static_cast<int>(TFieldType::ftBlob) ? static_cast<TFieldType>(t)
                                                             : TFieldType::ftUnknown;
}

// A value read in place from the packet, without a QVariant.
void ToRaw(const wire::ValueView& v, brivel::db::RawValue& out) {
  using K = brivel::db::RawValue::Kind;
  // Sets only the members its kind uses; the rest keep values from an earlier row, so readers must
  // check kind first. Text and blob pointers are borrowed from the view, not copied.
  switch (v.kind) {
    case wire::Value::kIsNull:
    case wire::Value::KIND_NOT_SET:
      out.kind = K::Null;
      return;
    case wire::Value::kIntValue:
      out.kind = K::Int;
      out.integer = v.integer;
      return;
    case wire::Value::kFloatValue:
      out.kind = K::Float;
      out.real = v.real;
      return;
    case wire::Value::kTextValue:
      out.kind = K::Utf8;
      out.data = v.data;
      out.size = v.size;
      return;
    case wire::Value::kBlobValue:
      out.kind = K::Bytes;
      out.data = v.data;
      out.size = v.size;
      return;
    case wire::Value::kBoolValue:
      out.kind = K::Bool;
      out.integer = v.integer;
      return;
    case wire::Value::kDatetimeMs:
      out.kind = K::CivilMs;
      out.integer = v.integer;
      return;
  }
}

}  // namespace

// Reset drops whatever rows the new store held. received_ is left alone, so the skip count still
// covers the rows in the earlier store.
void PacketRows::SwitchTo(RowStore& rows) {
  rows_ = &rows;
  rows_->Reset(columns_);
}

void PacketRows::Add(const wire::PacketDecoder& packet, bool callStart) {
  if (!started_) {
    // Compares only the number of fields, not their names or types.
    Define(packet);
  } else if (callStart && packet.Fields().size() != types_.size()) {
    WrongWidth(packet.Fields().size());
  }
  for (std::size_t r = 0; r < packet.RowCount(); ++r)
    if (!AddDirect(packet, r)) AddGeneral(packet, r);
  received_ += packet.RowCount();
}

void PacketRows::Define(const wire::PacketDecoder& packet) {
  started_ = true;
  for (const wire::FieldDef& f : packet.Fields()) {
    TFieldDef d{QString::fromStdString(f.name()), FromWireType(f.type()), f.size(), f.required(),
                f.read_only(),                    f.key()};
    defs_.push_back(d);
    columns_.push_back(d.DataType);
    types_.push_back(f.type());
  }
  rows_->Reset(columns_);
  values_.resize(types_.size());
  raw_.resize(types_.size());
}

// The row read in place; false when a value is of another kind than its column's, or the row is
// in another form.
bool PacketRows::AddDirect(const wire::PacketDecoder& packet, std::size_t r) {
  // Nothing is stored until every value has been accepted, so a false return leaves the store
  // unchanged and AddGeneral can take the same row.
  if (!packet.Values(r, views_)) return false;
  if (views_.size() != types_.size()) WrongWidth(views_.size());
  for (std::size_t c = 0; c < views_.size(); ++c) {
    ToRaw(views_[c], raw_[c]);
    if (!rows_->Layout().Accepts(static_cast<int>(c), raw_[c])) return false;
  }
  rows_->Append(rows_->Store(raw_));
  return true;
}

void PacketRows::AddGeneral(const wire::PacketDecoder& packet, std::size_t r) {
  const wire::Row row = packet.RowMessage(r);
  if (row.values_size() != static_cast<int>(types_.size())) WrongWidth(row.values_size());
  for (int c = 0; c < row.values_size(); ++c) {
    QVariant v = wire::FromValue(row.values(c), types_[c]);
    values_[c] = v.isNull() ? QVariant() : std::move(v);
  }
  rows_->Append(rows_->Store(values_));
}

void PacketRows::WrongWidth(std::size_t got) const {
  throw rtl::EDatabaseError(QStringLiteral("El servidor envió una fila con %1 valores para %2 campos")
                                .arg(got)
                                .arg(types_.size()));
}

void FetchPages(wire::IAppServer& server, wire::GetRecordsRequest request, PacketRows& rows,
                const std::function<void()>& beforePacket, const std::function<void()>& afterPacket) {
  request.set_paged(true);
  for (bool more = true; more;) {
    const std::size_t before = rows.Received();
    // If the first call brought 500 rows and reported more, the second skips 500.
    request.set_skip_rows(static_cast<std::int64_t>(before));
    more = false;
    bool callStart = true;
    server.GetRecordBytes(request, [&](std::string_view bytes) {
      if (beforePacket) beforePacket();
      const wire::PacketDecoder packet(bytes);
      more = more || packet.More();
      rows.Add(packet, callStart);
      callStart = false;
      if (afterPacket) afterPacket();
    });
    // Without this check, a call that brings no rows but reports more would be repeated forever
    // with the same skip count.
    if (more && rows.Received() == before)
      throw rtl::EDatabaseError(QStringLiteral("El servidor no envió más filas de un resultado sin terminar"));
  }
  if (!rows.Started())
    throw rtl::EDatabaseError(
        QStringLiteral("El proveedor '%1' no envió la definición de los campos").arg(QString::fromStdString(request.provider())));
}

}  // namespace brivel::db
