/*
 * Lets a test act as a client of the server through wire::IAppServer. Fetch gathers the packets of
 * a query into a Result, and Modify, Insert and Delete build delta records from it, with values
 * laid out in its field order. MakeApply puts the same fields beside the records, so the records
 * and the request must come from one Result. Call, ErrorOf and Eventually turn method replies,
 * database exceptions and waiting into plain values a test can compare.
 */
#include "tests/appserver/Fetch.h"

#include <QElapsedTimer>
#include <QThread>
#include <stdexcept>

#include "rtl/Exceptions.h"
#include "tests/support/TimeBounds.h"

namespace brivel::appserver::testing {

// Case is ignored and the first match wins if two columns share a name. An unknown name throws, so
// a misspelt field stops the test instead of reading another column.
int Result::Index(const char* name) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (QString::fromStdString(fields[i].name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
      return static_cast<int>(i);
    }
  }
  throw std::out_of_range(name);
}

Result Fetch(wire::IAppServer& server, const char* provider, const QString& sql,
             const std::vector<wire::Param>& params) {
  wire::GetRecordsRequest request;
  request.set_provider(provider);
  request.set_command_text(sql.toStdString());
  for (const wire::Param& p : params) *request.add_params() = p;
  Result result;
  // Fields are stored before the packet's rows are converted, because each value is decoded by its
  // column's type. Later packets may carry rows only and use the fields already stored.
  server.GetRecords(request, [&](const wire::RecordPacket& packet) {
    for (const wire::FieldDef& f : packet.fields()) result.fields.push_back(f);
    for (const wire::Row& row : packet.rows()) {
      QVariantList values;
      for (int i = 0; i < row.values_size(); ++i) {
        values.append(wire::FromValue(row.values(i), result.fields[i].type()));
      }
      result.rows.push_back(values);
    }
  });
  return result;
}

namespace {

// `values` must hold at least one entry per field, in field order.
void FillValues(const Result& r, const QVariantList& values,
                google::protobuf::RepeatedPtrField<wire::Value>* out) {
  for (size_t i = 0; i < r.fields.size(); ++i)
    *out->Add() = wire::ToValue(values.at(static_cast<int>(i)), r.fields[i].type());
}

}  // namespace

wire::DeltaRecord Modify(const Result& r, int row,
                         const std::vector<std::pair<const char*, QVariant>>& changes, int64_t id) {
  wire::DeltaRecord d;
  d.set_record_id(id);
  d.set_kind(wire::UK_MODIFY);
  // A copy, so the fetched row still supplies the old values. A field named in `changes` is
  // flagged even if its value stays equal.
  QVariantList now = r.rows.at(row);
  std::vector<bool> changed(r.fields.size(), false);
  for (const auto& [name, value] : changes) {
    now[r.Index(name)] = value;
    changed[r.Index(name)] = true;
  }
  FillValues(r, r.rows.at(row), d.mutable_old_values());
  FillValues(r, now, d.mutable_new_values());
  for (bool c : changed) d.add_changed(c);
  return d;
}

wire::DeltaRecord Insert(const Result& r, const std::vector<std::pair<const char*, QVariant>>& values,
                         int64_t id) {
  wire::DeltaRecord d;
  d.set_record_id(id);
  d.set_kind(wire::UK_INSERT);
  QVariantList now;
  // Fields the caller does not name are sent as null.
  for (size_t i = 0; i < r.fields.size(); ++i) now.append(wire::NullVariant());
  for (const auto& [name, value] : values) now[r.Index(name)] = value;
  FillValues(r, now, d.mutable_new_values());
  return d;
}

wire::DeltaRecord Delete(const Result& r, int row, int64_t id) {
  wire::DeltaRecord d;
  d.set_record_id(id);
  d.set_kind(wire::UK_DELETE);
  FillValues(r, r.rows.at(row), d.mutable_old_values());
  return d;
}

wire::ApplyRequest MakeApply(const Result& r, const char* provider, const QString& sql,
                             std::vector<wire::DeltaRecord> records, int maxErrors) {
  wire::ApplyRequest request;
  request.set_provider(provider);
  request.set_command_text(sql.toStdString());
  for (const wire::FieldDef& f : r.fields) *request.add_fields() = f;
  for (wire::DeltaRecord& d : records) *request.add_records() = std::move(d);
  request.set_max_errors(maxErrors);
  return request;
}

QVariant Call(wire::IAppServer& server, const char* method, QVariantList& args) {
  wire::InvokeRequest request;
  request.set_method(method);
  for (const QVariant& a : args) *request.add_args() = wire::ToWire(a);
  const wire::InvokeReply reply = server.Invoke(request);
  // Cleared only after the call has returned: if Invoke throws, the caller's arguments stay as
  // they were sent.
  args.clear();
  for (const wire::Variant& v : reply.args()) args.append(wire::FromWire(v));
  return wire::FromWire(reply.result());
}

// Other exception types pass through to the test.
QString ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ::rtl::EDatabaseError& e) {
    return e.Message();
  }
  return QString();
}

bool Eventually(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the clock, so one that already holds returns at once.
  while (!condition()) {
    if (timer.elapsed() > brivel::testing::BoundMs(30000)) return false;
    QThread::msleep(10);
  }
  return true;
}

}  // namespace brivel::appserver::testing
