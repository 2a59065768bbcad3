/*
 * Builds a new SQLite file in a temporary folder, then copies it to its final name. The
 * constructor opens a named Qt connection and one transaction; statements, column queries and
 * inserts all run inside that transaction until Commit ends it, closes the file and copies it. An
 * object destroyed without Commit takes the temporary folder with it, so the final name is never
 * touched.
 */
#include "platform/office/DesktopDatabase.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "platform/office/SaveFileCopy.h"
#include "rtl/Exceptions.h"

namespace brivel::office {

namespace {

// Doubles embedded quotes, so a"b becomes "a""b" and stays a single identifier.
QString Identifier(const QString& name) {
  QString quoted = name;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

}  // namespace

DesktopDatabase::DesktopDatabase(const QString& fileName) : fileName_(fileName) {
  if (QFileInfo::exists(fileName))
    throw rtl::EInOutError(
        QStringLiteral("El archivo %1 ya existe; la base de datos no se puede crear.").arg(fileName));
  if (!dir_.isValid()) throw rtl::EInOutError(WriteFailureMessage(fileName, dir_.errorString()));
  path_ = dir_.filePath(QStringLiteral("base.sqlite"));
  // Qt's connection registry is shared by the whole process, and adding a name twice replaces the
  // first connection; the UUID keeps several objects apart.
  connection_ = QStringLiteral("brivel-desktop-db-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
  db.setDatabaseName(path_);
  if (!db.open()) throw rtl::EInOutError(WriteFailureMessage(fileName, db.lastError().text()));
  // Without this SQLite would commit each insert on its own, which is far slower for many rows.
  if (!db.transaction()) throw rtl::EDatabaseError(db.lastError().text());
}

DesktopDatabase::~DesktopDatabase() {
  // The query and the local handle must be gone before removeDatabase, which warns while a
  // connection is still in use; hence also the inner block.
  insert_.reset();
  {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (db.isOpen()) db.close();
  }
  QSqlDatabase::removeDatabase(connection_);
}

void DesktopDatabase::Execute(const QString& statement) {
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  if (!query.exec(statement)) throw rtl::EDatabaseError(query.lastError().text());
}

QStringList DesktopDatabase::Columns(const QString& table) {
  QSqlQuery query(QSqlDatabase::database(connection_, false));
  // The table name is passed as a string literal to a table-valued function. An unknown table
  // yields no rows, hence an empty list.
  if (!query.exec(QStringLiteral("SELECT name FROM pragma_table_info(%1) ORDER BY cid")
                      .arg(u'\'' + QString(table).replace(u'\'', QStringLiteral("''")) + u'\'')))
    throw rtl::EDatabaseError(query.lastError().text());
  QStringList columns;
  while (query.next()) columns << query.value(0).toString();
  return columns;
}

void DesktopDatabase::PrepareInsert(const QString& table, const QStringList& columns) {
  QStringList names, marks;
  for (const QString& c : columns) {
    names << Identifier(c);
    marks << QStringLiteral("?");
  }
  insert_ = std::make_unique<QSqlQuery>(QSqlDatabase::database(connection_, false));
  if (!insert_->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(Identifier(table), names.join(u','), marks.join(u','))))
    throw rtl::EDatabaseError(insert_->lastError().text());
}

void DesktopDatabase::Insert(const QVariantList& values) {
  // Needs an earlier PrepareInsert: insert_ is null before it and again after Commit.
  for (int i = 0; i < values.size(); ++i) insert_->bindValue(i, values[i]);
  if (!insert_->exec()) throw rtl::EDatabaseError(insert_->lastError().text());
}

void DesktopDatabase::Commit() {
  insert_.reset();
  {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.commit()) throw rtl::EDatabaseError(db.lastError().text());
    db.close();
  }
  // Created meanwhile by someone else: the name is not ours to replace.
  if (QFileInfo::exists(fileName_))
    throw rtl::EInOutError(
        QStringLiteral("El archivo %1 ya existe; la base de datos no se puede crear.").arg(fileName_));
  // Copied only after close, when the transaction is fully in the file.
  CopyThroughSaveFile(path_, fileName_);
}

}  // namespace brivel::office
