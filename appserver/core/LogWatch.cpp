/*
 * Follows a company-scoped log table by polling: each call to Next returns the rows written since
 * the previous one. The constructor checks the provider's table and the client's SELECT and loads
 * the marks the client already holds. marks_ keeps, for each company, the highest RMT_LOGE
 * delivered; Next aligns it with the companies the session can see, reads past it and moves it
 * forward. All queries go through Read, and so through the session's own record streaming.
 */
#include "appserver/core/LogWatch.h"

#include <QStringList>
#include <algorithm>

#include "appserver/core/SqlText.h"
#include "rtl/Exceptions.h"
#include "wire/PacketDecoder.h"

namespace brivel::appserver {

namespace {

int FieldIndex(const wire::RecordPacket& packet, const char* name) {
  for (int i = 0; i < packet.fields_size(); ++i) {
    // Ignores case because the engine may report a column in another case than the catalog's;
    // PostgreSQL folds unquoted names to lower case.
    if (QString::fromStdString(packet.fields(i).name()).compare(QLatin1String(name), Qt::CaseInsensitive) ==
        0)
      return i;
  }
  return -1;
}

qint64 IntValue(const wire::Value& v) {
  if (v.kind_case() == wire::Value::kIntValue) return v.int_value();
  if (v.kind_case() == wire::Value::kFloatValue) return static_cast<qint64>(v.float_value());
  // Null lands here too, so the MAX of a company without rows becomes 0.
  return 0;
}

// "SELECT columns FROM TABLE" and nothing after: the watch adds its own condition and order.
QString WatchSelect(const QString& text, const TableDef& table) {
  if (text.trimmed().isEmpty()) return QStringLiteral("SELECT * FROM %1").arg(table.name);
  const std::vector<SqlToken> tokens = TokenizeSql(text);
  const auto refused = [&] {
    return rtl::EDatabaseError(
        QStringLiteral("La consulta del seguimiento en vivo debe ser SELECT columnas FROM %1, sin condición")
            .arg(table.name));
  };
  // The shortest valid form has four tokens: SELECT, a column, FROM and the table.
  if (tokens.size() < 4 || !tokens.front().Is("SELECT")) throw refused();
  const SqlToken& last = tokens.back();
  // The text must end in FROM and the table itself, so an alias, a trailing semicolon or a list
  // such as "FROM X, T" is refused.
  if (last.kind != SqlToken::Word || last.upper != table.name.toUpper() ||
      !tokens[tokens.size() - 2].Is("FROM"))
    throw refused();
  for (const SqlToken& t : tokens) {
    // Looked for at any depth, even in parentheses, since Next appends its own WHERE and ORDER BY
    // to this text.
    if (t.Is("WHERE") || t.Is("GROUP") || t.Is("ORDER") || t.Is("LIMIT") || t.Is("UNION") || t.Is("JOIN") ||
        t.Is("HAVING"))
      throw refused();
  }
  return text;
}

}  // namespace

LogWatch::LogWatch(Session& session, const wire::WatchRequest& request)
    : session_(session), provider_(QString::fromStdString(request.provider())) {
  const ProviderDef* provider = session.Core().ProviderList().Find(provider_);
  const TableDef* table = provider && !provider->mainTable.isEmpty()
                              ? session.Core().Tables().Table(provider->mainTable)
                              : nullptr;
  // Next filters by company and RMT_LOGE and orders by ACT_HORA, so a table lacking one of them
  // cannot be watched.
  if (!table || !table->CompanyScoped() || !table->HasColumn(QStringLiteral("RMT_LOGE")) ||
      !table->HasColumn(QStringLiteral("ACT_HORA")))
    throw rtl::EDatabaseError(
        QStringLiteral("El proveedor %1 no admite el seguimiento en vivo").arg(provider_));
  table_ = table->name;
  select_ = WatchSelect(QString::fromStdString(request.command_text()), *table);
  // If a company comes twice, its last mark wins; companies without a mark get one in Next.
  for (const wire::WatchMark& mark : request.after()) marks_[mark.company()] = mark.sequence();
}

// Gathers the streamed packets into one. Every parameter is sent as a 64-bit integer, which suits
// both company codes and sequences.
wire::RecordPacket LogWatch::Read(const QString& sql, const std::map<QString, qint64>& params,
                                  const CallControl& control) {
  wire::GetRecordsRequest request;
  request.set_provider(provider_.toStdString());
  request.set_command_text(sql.toStdString());
  for (const auto& [name, value] : params) {
    wire::Param* param = request.add_params();
    param->set_name(name.toStdString());
    param->set_type(wire::FT_LARGEINT);
    param->mutable_value()->set_int_value(value);
  }
  wire::RecordPacket all;
  session_.StreamRecords(
      request,
      [&](wire::PacketBytes bytes) {
        wire::RecordPacket packet = wire::ParsePacket(bytes.View());
        // The field list is taken once, from the first packet that brings it; later packets add
        // only rows.
        if (all.fields_size() == 0) *all.mutable_fields() = std::move(*packet.mutable_fields());
        for (wire::Row& row : *packet.mutable_rows()) *all.add_rows() = std::move(row);
      },
      control);
  return all;
}

QList<int> LogWatch::Companies(const CallControl& control) {
  // The session sees only its companies here, as everywhere.
  const wire::RecordPacket rows = Read(QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE"), {}, control);
  QList<int> companies;
  for (const wire::Row& row : rows.rows()) companies << static_cast<int>(IntValue(row.values(0)));
  return companies;
}

qint64 LogWatch::LastSequence(int company, const CallControl& control) {
  const wire::RecordPacket rows =
      Read(QStringLiteral("SELECT MAX(RMT_LOGE) FROM %1 WHERE COD_EMPR = :WATCH_EMPR").arg(table_),
           {{QStringLiteral("WATCH_EMPR"), company}}, control);
  return rows.rows_size() > 0 ? IntValue(rows.rows(0).values(0)) : 0;
}

wire::WatchPacket LogWatch::Next(const CallControl& control) {
  QList<int> companies = Companies(control);
  for (int company : companies) {
    // A company without a mark starts at its current end, so its older rows are not sent: with a
    // last sequence of 120, the first row delivered is one above 120. A mark sent by the client is
    // kept, which resumes where it stopped.
    if (!marks_.count(company)) marks_[company] = LastSequence(company, control);
  }
  // A company no longer granted is no longer read.
  std::erase_if(marks_, [&](const auto& mark) { return !companies.contains(mark.first); });
  // One statement for every company, each by its key's range, in the order the rows were
  // written; without a company the fields still come from the text.
  QStringList ranges;
  std::map<QString, qint64> params;
  for (const auto& [company, sequence] : marks_) {
    const int n = static_cast<int>(ranges.size());
    // Both %1 take the same number. Marks {1: 120, 3: 45} give E0 = 1 and M0 = 120, then E1 = 3
    // and M1 = 45, the two ranges being joined by OR.
    ranges << QStringLiteral("(COD_EMPR = :WATCH_E%1 AND RMT_LOGE > :WATCH_M%1)").arg(n);
    params[QStringLiteral("WATCH_E%1").arg(n)] = company;
    params[QStringLiteral("WATCH_M%1").arg(n)] = sequence;
  }
  if (ranges.isEmpty()) ranges << QStringLiteral("1 = 0");
  wire::WatchPacket packet;
  wire::RecordPacket& rows = *packet.mutable_records();
  // Only the appended literal goes through arg, so a percent sign in the client's SELECT is left
  // alone. If this read throws, no mark has moved past undelivered rows.
  rows = Read(
      select_ + QStringLiteral("\nWHERE %1 ORDER BY ACT_HORA, COD_EMPR, RMT_LOGE").arg(ranges.join(" OR ")),
      params, control);
  if (rows.rows_size() > 0) {
    const int company = FieldIndex(rows, "COD_EMPR");
    const int sequence = FieldIndex(rows, "RMT_LOGE");
    // Checked only when rows arrive, so a SELECT without these columns is accepted until the first
    // row has to move a mark.
    if (company < 0 || sequence < 0) {
      throw rtl::EDatabaseError(
          QStringLiteral("La consulta del seguimiento en vivo debe incluir COD_EMPR y RMT_LOGE"));
    }
    for (const wire::Row& row : rows.rows()) {
      qint64& mark = marks_[static_cast<int>(IntValue(row.values(company)))];
      // Rows come ordered by time, not by sequence: 121, 123, 122 must leave the mark at 123, or
      // row 123 would be sent again.
      mark = std::max(mark, IntValue(row.values(sequence)));
    }
  }
  // The client gets the fields with the first packet only. first_ changes after a successful read,
  // so a failed first call still leaves them for the next.
  if (!first_) rows.clear_fields();
  first_ = false;
  // Marks go out even when there are no rows, so the client can always hand the latest ones back
  // in a new request.
  for (const auto& [company, sequence] : marks_) {
    wire::WatchMark* mark = packet.add_marks();
    mark->set_company(company);
    mark->set_sequence(sequence);
  }
  return packet;
}

}  // namespace brivel::appserver
