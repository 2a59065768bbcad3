#pragma once
// Runs a provider's SELECT and streams its field definitions and rows.

#include <QSqlQuery>
#include <functional>
#include <memory>

#include "appserver/core/SessionContext.h"
#include "wire/PacketEncoder.h"
#include "wire/brivel.pb.h"

namespace brivel::appserver {

class RecordReader final {
 public:
  explicit RecordReader(SessionContext& context) : context_(context) {}

  // mainTable: the table whose columns are updatable (nullptr: none). Throws rtl::EDatabaseError
  // with a Spanish message when the text is refused or the database fails.
  // Each packet is handed over encoded (the bytes of a RecordPacket) with ownership, so a
  // consumer may send it while the next is read.
  using PacketSink = std::function<void(wire::PacketBytes)>;
  void Read(const wire::GetRecordsRequest& request, const TableDef* mainTable, const PacketSink& onPacket);

  // The values for the statement's placeholders from the client parameters (by name,
  // case-insensitive). Throws rtl::EDatabaseError for a parameter the request lacks.
  static void BindValues(const PreparedStatement& statement,
                         const google::protobuf::RepeatedPtrField<wire::Param>& params, Engine engine,
                         std::vector<QVariant>& out);
  static void Bind(QSqlQuery& query, const PreparedStatement& statement,
                   const google::protobuf::RepeatedPtrField<wire::Param>& params, Engine engine);

  // Field definitions of a query's result columns; `runtime` holds the type each column's value
  // suggests, used for expressions the schema does not type.
  static std::vector<wire::FieldDef> Describe(const QStringList& names,
                                              const std::vector<wire::FieldType>& runtime,
                                              const PreparedStatement& statement, const TableDef* mainTable,
                                              std::vector<const TableDef*>* origins);

 private:
  void ReadSqlite(const PreparedStatement& statement, const wire::GetRecordsRequest& request,
                  const TableDef* mainTable, const PacketSink& onPacket);
  // PostgreSQL through libpq, row by row, values straight from their text.
  void ReadPostgres(const PreparedStatement& statement, const wire::GetRecordsRequest& request,
                    const TableDef* mainTable, const PacketSink& onPacket);
  // Through the QtSql driver: another driver's connection, or the comparison switch.
  void ReadQt(const PreparedStatement& statement, const wire::GetRecordsRequest& request,
              const TableDef* mainTable, const PacketSink& onPacket);
  // Opens an owner-only secret for this session's user (anything else reads as null); false
  // when the column holds no such secret.
  bool OpenSecret(const TableDef* origin, const wire::FieldDef& def, wire::Value* value) const;

  SessionContext& context_;
};

}  // namespace brivel::appserver
