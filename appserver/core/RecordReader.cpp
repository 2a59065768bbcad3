#include "appserver/core/RecordReader.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include "appserver/core/SqlValues.h"
#include "rtl/Exceptions.h"

namespace brivel::appserver {

namespace {

constexpr int kDefaultPacketRows = 2000;
constexpr int kUnknownTextSize = 255;

struct Expected {
  const TableDef* table = nullptr;
  const ColumnDef* column = nullptr;
  const SelectColumn* item = nullptr;
};

std::vector<Expected> ExpandColumns(const PreparedStatement& statement) {
  std::vector<Expected> out;
  for (const SelectColumn& item : statement.columns) {
    if (item.star) {
      std::vector<const TableDef*> tables = statement.tables;
      if (item.table) tables = {item.table};
      for (const TableDef* t : tables) {
        for (const ColumnDef& c : t->columns) out.push_back({t, &c, nullptr});
      }
    } else {
      out.push_back({item.table, item.column, &item});
    }
  }
  return out;
}

wire::FieldType CastFieldType(const QString& type) {
  if (type == "VARCHAR" || type == "CHAR" || type == "CHARACTER" || type == "NVARCHAR")
    return wire::FT_STRING;
  if (type == "TEXT") return wire::FT_MEMO;
  if (type == "SMALLINT") return wire::FT_SMALLINT;
  if (type == "INTEGER" || type == "INT") return wire::FT_INTEGER;
  if (type == "BIGINT") return wire::FT_LARGEINT;
  if (type == "DATE") return wire::FT_DATE;
  if (type == "TIMESTAMP") return wire::FT_DATETIME;
  if (type == "BLOB" || type == "BYTEA") return wire::FT_BLOB;
  return wire::FT_FLOAT;
}

void FromRuntime(const QSqlField& field, wire::FieldDef& def) {
  switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
      def.set_type(wire::FT_INTEGER);
      break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      def.set_type(wire::FT_LARGEINT);
      break;
    case QMetaType::Double:
      def.set_type(wire::FT_FLOAT);
      break;
    case QMetaType::QDate:
      def.set_type(wire::FT_DATE);
      break;
    case QMetaType::QDateTime:
      def.set_type(wire::FT_DATETIME);
      break;
    case QMetaType::QByteArray:
      def.set_type(wire::FT_BLOB);
      break;
    default:
      def.set_type(wire::FT_STRING);
      def.set_size(kUnknownTextSize);
      break;
  }
}

void FromColumn(const ColumnDef& column, wire::FieldDef& def) {
  def.set_type(column.FieldType());
  def.set_size(column.FieldSize());
}

}  // namespace

void RecordReader::Bind(QSqlQuery& query, const PreparedStatement& statement,
                        const google::protobuf::RepeatedPtrField<wire::Param>& params, Engine engine) {
  for (const Binding& binding : statement.bindings) {
    if (binding.param.isEmpty()) {
      query.addBindValue(binding.value);
      continue;
    }
    const wire::Param* found = nullptr;
    for (const wire::Param& p : params) {
      if (QString::fromStdString(p.name()).compare(binding.param, Qt::CaseInsensitive) == 0) found = &p;
    }
    if (!found)
      throw rtl::EDatabaseError(QStringLiteral("No se encontró el parámetro %1").arg(binding.param));
    query.addBindValue(ToBindValue(found->value(), found->type(), engine));
  }
}

std::vector<wire::FieldDef> RecordReader::Describe(const QSqlQuery& query, const PreparedStatement& statement,
                                                   const TableDef* mainTable,
                                                   std::vector<const TableDef*>* origins) {
  const QSqlRecord record = query.record();
  std::vector<Expected> expected = ExpandColumns(statement);
  const bool paired = static_cast<int>(expected.size()) == record.count();
  std::vector<wire::FieldDef> defs;
  origins->clear();
  for (int i = 0; i < record.count(); ++i) {
    wire::FieldDef def;
    const QString name = record.fieldName(i).toUpper();
    def.set_name(name.toStdString());
    Expected e;
    if (paired) {
      e = expected[i];
    } else {
      for (const TableDef* t : statement.tables) {
        if (const ColumnDef* c = t->Column(name)) {
          e = {t, c, nullptr};
          break;
        }
      }
    }
    const SelectColumn* item = e.item;
    const bool plain = e.column && (!item || item->plainColumn);
    if (plain) {
      FromColumn(*e.column, def);
      const bool inMain = e.table == mainTable;
      const Protection protection = e.table->ProtectionOf(e.column->name);
      def.set_read_only(!inMain || protection == Protection::Hidden);
      def.set_required(inMain && e.column->notNull && protection == Protection::None);
      def.set_key(inMain && e.table->primaryKey.contains(e.column->name));
      origins->push_back(e.table);
    } else if (item && !item->castType.isEmpty()) {
      def.set_type(CastFieldType(item->castType));
      if (def.type() == wire::FT_STRING) {
        int size = item->castSize;
        if (size <= 0 && item->column) size = item->column->size;
        def.set_size(size > 0 ? size : kUnknownTextSize);
      }
      def.set_read_only(true);
      origins->push_back(nullptr);
    } else if (item && !item->aggregate.isEmpty() &&
               (item->aggregate == "COUNT" || item->aggregate == "SUM" || item->aggregate == "AVG" ||
                item->aggregate == "TOTAL")) {
      def.set_type(item->aggregate == "COUNT" ? wire::FT_INTEGER : wire::FT_FLOAT);
      def.set_read_only(true);
      origins->push_back(nullptr);
    } else if (e.column) {
      FromColumn(*e.column, def);  // MAX(COL), UPPER(COL), ...
      def.set_read_only(true);
      origins->push_back(nullptr);
    } else {
      FromRuntime(record.field(i), def);
      def.set_read_only(true);
      origins->push_back(nullptr);
    }
    defs.push_back(std::move(def));
  }
  return defs;
}

void RecordReader::Read(const wire::GetRecordsRequest& request, const TableDef* mainTable,
                        const std::function<void(const wire::RecordPacket&)>& onPacket) {
  const PreparedStatement statement =
      PrepareSelect(QString::fromStdString(request.command_text()), *context_.catalog, context_.scope);
  if (context_.logStatement) {
    QStringList names;
    for (const Binding& b : statement.bindings) {
      if (!b.param.isEmpty()) names << b.param;
    }
    context_.logStatement(statement.sql, names);
  }
  QSqlQuery query(context_.db);
  query.setForwardOnly(true);
  if (!query.prepare(statement.sql)) {
    throw rtl::EDatabaseError(
        QStringLiteral("Error en la consulta: %1").arg(query.lastError().databaseText()));
  }
  Bind(query, statement, request.params(), context_.engine);
  if (!query.exec()) {
    throw rtl::EDatabaseError(
        QStringLiteral("Error en la consulta: %1").arg(query.lastError().databaseText()));
  }
  std::vector<const TableDef*> origins;
  const std::vector<wire::FieldDef> defs = Describe(query, statement, mainTable, &origins);
  std::vector<bool> ownerSecret(defs.size(), false);
  for (size_t i = 0; i < defs.size(); ++i) {
    ownerSecret[i] = origins[i] && origins[i]->ProtectionOf(QString::fromStdString(defs[i].name())) ==
                                       Protection::OwnerSecret;
  }
  const int packetRows = request.packet_rows() > 0 ? request.packet_rows() : kDefaultPacketRows;
  wire::RecordPacket packet;
  for (const wire::FieldDef& d : defs) *packet.add_fields() = d;
  const int columns = static_cast<int>(defs.size());
  while (query.next()) {
    wire::Row* row = packet.add_rows();
    for (int c = 0; c < columns; ++c) {
      wire::Value* value = row->add_values();
      QVariant v = query.value(c);
      if (ownerSecret[c] && !v.isNull()) {
        try {
          v = context_.secrets->Open(v.toString());
        } catch (const rtl::Exception&) {
          v = QVariant();
        }
      }
      ReadValue(v, defs[c].type(), value);
    }
    if (packet.rows_size() >= packetRows) {
      onPacket(packet);
      packet.Clear();
    }
  }
  if (query.lastError().isValid()) {
    throw rtl::EDatabaseError(
        QStringLiteral("Error en la consulta: %1").arg(query.lastError().databaseText()));
  }
  if (packet.rows_size() > 0 || packet.fields_size() > 0) onPacket(packet);
}

}  // namespace brivel::appserver
