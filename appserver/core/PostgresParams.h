#pragma once
// Bound values as libpq sends them: text in the form PostgreSQL reads for a parameter of any
// type (the server infers it from the statement), binary values as bytea; and "?" placeholders
// numbered as PostgreSQL writes them.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <vector>

namespace brivel::appserver {

class PostgresParams final {
 public:
  explicit PostgresParams(const std::vector<QVariant>& values);

  int Count() const { return static_cast<int>(texts_.size()); }
  const unsigned* Types() const { return types_.data(); }
  const char* const* Values() const { return texts_.data(); }
  const int* Lengths() const { return lengths_.data(); }
  const int* Formats() const { return formats_.data(); }

  // The text with each "?" outside quotes numbered as $1, $2, ...
  static QByteArray Numbered(const QString& sql);

 private:
  std::vector<QByteArray> bytes_;
  std::vector<const char*> texts_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
  std::vector<unsigned> types_;
};

}  // namespace brivel::appserver
