#pragma once
// A new desktop database file (SQLite) built in a private temporary folder and put under its name
// only by Commit, through a QSaveFile. The table text is the caller's; values are bound, never
// spliced into statements.
//
//   DesktopDatabase db(QStringLiteral("/home/ana/log.sqlite"));   // throws if the file exists
//   db.Execute(QStringLiteral("CREATE TABLE T (A INTEGER,B VARCHAR (20))"));
//   db.PrepareInsert(QStringLiteral("T"), {"A", "B"});
//   db.Insert({1, QStringLiteral("x")});
//   db.Commit();

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

class QSqlQuery;

namespace brivel::office {

class DesktopDatabase final {
 public:
  // REQUIRES: no file named `fileName` exists; else throws rtl::EInOutError
  // "El archivo X ya existe; la base de datos no se puede crear.".
  explicit DesktopDatabase(const QString& fileName);
  ~DesktopDatabase();
  DesktopDatabase(const DesktopDatabase&) = delete;
  DesktopDatabase& operator=(const DesktopDatabase&) = delete;

  // Runs one statement; throws rtl::EDatabaseError with the engine's message.
  void Execute(const QString& statement);
  // Column names of `table` in table order.
  QStringList Columns(const QString& table);
  // Prepares the INSERT of `columns` into `table` (names quoted as identifiers).
  void PrepareInsert(const QString& table, const QStringList& columns);
  // Inserts one row, values in the prepared column order (null QVariant: NULL).
  void Insert(const QVariantList& values);
  // Ends the transaction, closes the database and puts the file under its name. Throws
  // rtl::EInOutError when it cannot be written (the name then stays free).
  void Commit();

  const QString& FileName() const { return fileName_; }

 private:
  QString fileName_;
  QTemporaryDir dir_;
  QString path_;
  QString connection_;
  std::unique_ptr<QSqlQuery> insert_;
};

}  // namespace brivel::office
