#pragma once
// Runs a provider's SELECT and streams its field definitions and rows.

#include <QSqlQuery>
#include <functional>

#include "appserver/core/SessionContext.h"
#include "wire/brivel.pb.h"

namespace brivel::appserver {

class RecordReader final {
 public:
  explicit RecordReader(SessionContext& context) : context_(context) {}

  // mainTable: the table whose columns are updatable (nullptr: none). Throws rtl::EDatabaseError
  // with a Spanish message when the text is refused or the database fails.
  void Read(const wire::GetRecordsRequest& request, const TableDef* mainTable,
            const std::function<void(const wire::RecordPacket&)>& onPacket);

  // Binds the statement's placeholders from the client parameters (by name, case-insensitive).
  static void Bind(QSqlQuery& query, const PreparedStatement& statement,
                   const google::protobuf::RepeatedPtrField<wire::Param>& params, Engine engine);

  // Field definitions of an executed query.
  static std::vector<wire::FieldDef> Describe(const QSqlQuery& query, const PreparedStatement& statement,
                                              const TableDef* mainTable,
                                              std::vector<const TableDef*>* origins);

 private:
  SessionContext& context_;
};

}  // namespace brivel::appserver
