/*
 * Builds a demonstration folder: a filled database, PDF documents with their index, and two
 * owner-only text files with log-in data. DemoData::Write drives it: companies and users go in
 * through ServerCore, then one vector of rows from MakeLogRows feeds both InsertLog and
 * WriteDocuments, so the table and the folder agree. The rows come from generators with fixed
 * seeds, while passwords are drawn anew in each run. Failed steps surface as exceptions through
 * Check and Exec.
 */
#include "appserver/server/DemoData.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "appserver/core/Database.h"
#include "appserver/core/Secrets.h"
#include "appserver/core/ServerCore.h"
#include "appserver/core/SqlValues.h"
#include "rtl/Exceptions.h"
#include "rtl/SaveFile.h"

namespace brivel::appserver {

namespace {

// One log-in to create. Write grants the same type and permissions for each entry in companies.
// The name is read as UTF-8 and the other strings as Latin-1, so accents belong in the name only.
struct DemoUser {
  const char* code;
  const char* name;
  const char* type;
  const char* permissions;
  QList<int> companies;
};

// DEMO has to stay in this list: Write finds the password for demo-profile.ini by that code and
// would leave Clave empty without it.
const DemoUser kUsers[] = {
    {"DEMO", "Usuario de demostración", "C", "SSSSSSSSS", {1, 2}},
    {"SUPERV", "Supervisora de gestión documental", "D", "SSSSSSSSS", {1, 2}},
    {"AUDITOR", "Auditor interno", "A", "NNNSSNNNN", {1}},
};

// A return code and its UTF-8 message. FailureMessage picks the numbers by code, so a new entry
// with place markers needs a case there, or %1 and %2 stay in the text.
struct Failure {
  int code;
  const char* message;
};

// %1 and %2 take varying numbers, so that one cause reads differently row by row.
const Failure kFailures[] = {
    {401, "Pavik rechazó las credenciales del servicio de integración"},
    {404, "El expediente 'EXP-%1-%2' no existe en Pavik"},
    {409, "El documento ya estaba radicado en Pavik"},
    {500, "Error interno del servicio Pavik al guardar el archivo /pavik/almacen/%1/%2.pdf"},
    {504, "Timeout after %1 s on 10.1.2.%2"},
};

// The stand-in lacks the document of every this-many-th row that has one, on purpose: its index
// names the file, but the file is not there.
constexpr int kDocumentoFaltante = 23;

const char* const kDocumentKinds[] = {"contrato",    "acta",       "factura",     "certificado",
                                      "comunicado",  "resolucion", "incapacidad", "hoja_de_vida",
                                      "liquidacion", "memorando"};

// The upper end of bounded is excluded: 404 gets 1 or 2 and a number from 1000 to 1899, 500 a
// six-digit number (42 gives 000042), 504 a wait of 30 to 32 s and a last part from 2 to 8.
QString FailureMessage(const Failure& f, QRandomGenerator& numbers) {
  const QString text = QString::fromUtf8(f.message);
  switch (f.code) {
    case 404:
      return text.arg(numbers.bounded(1, 3)).arg(1000 + numbers.bounded(900));
    case 500:
      return text.arg(2026).arg(numbers.bounded(100000), 6, 10, QChar('0'));
    case 504:
      return text.arg(30 + numbers.bounded(3)).arg(numbers.bounded(2, 9));
    default:
      return text;
  }
}

void Check(bool ok, const QString& what) {
  if (!ok) throw rtl::EInOutError(QStringLiteral("init-demo: no se pudo escribir %1").arg(what));
}

// QSaveFile fills a temporary file that replaces path only on commit, so a failed write leaves an
// earlier file as it was. The owner-only mode is set before the content goes in, because the text
// holds passwords.
void WritePrivate(const QString& path, const QByteArray& content) {
  QSaveFile file(path);
  Check(file.open(QIODevice::WriteOnly), path);
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(content);
  Check(rtl::CommitWhole(file), path);
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void Exec(QSqlQuery& q) {
  if (!q.exec()) throw rtl::EDatabaseError(QStringLiteral("init-demo: %1").arg(q.lastError().text()));
}

// One transfer. The sequence ties table and folder together: it becomes RMT_LOGE and the number in
// a name such as files/00042.pdf. The three document numbers are filled in every row but used only
// when document is true.
struct LogRow {
  int company;
  int sequence;
  QDateTime when;
  int code;
  QString message;
  bool document;
  double radicado;
  QString expediente;
  qint64 identificador;
  QString file;
};

// The number and order of the draws from `random` are part of the result: one more draw in the
// loop would shift the values of the rows after it.
std::vector<LogRow> MakeLogRows() {
  QRandomGenerator random(20260101);
  QRandomGenerator numbers(17);  // the numbers inside messages; the rows' own draws stay as they were
  std::vector<LogRow> rows;
  // A row's time is i * 3050 s plus up to 599 s after this, so neighbours are at least 2451 s
  // apart and stay in order; row 5000 falls about 176 days later.
  const QDateTime start(QDate(2026, 1, 2), QTime(7, 0));
  for (int i = 1; i <= DemoData::kLogRows; ++i) {
    LogRow r;
    r.company = i % 3 == 0 ? 2 : 1;
    r.sequence = i;
    // Spread over six months, in order.
    r.when = start.addSecs(static_cast<qint64>(i) * 3050 + random.bounded(600));
    // Values 0 to 11 mean failure, about 12 rows in 100. Only a failed row makes the further draw
    // for its cause.
    const bool failed = random.bounded(100) < 12;
    if (failed) {
      const Failure& f = kFailures[random.bounded(static_cast<int>(std::size(kFailures)))];
      r.code = f.code;
      r.message = FailureMessage(f, numbers);
    } else {
      r.code = 0;
      r.message = QStringLiteral("Documento radicado correctamente en Pavik");
    }
    // A failed transfer rarely got a filing number; a refused duplicate did.
    r.document = !failed || r.code == 409;
    // These numbers derive from i alone: row 42, of company 2, gets 2026000042, EXP-2-1006 and
    // 880000000546. Integer division gives the same last part to seven neighbouring rows, such as
    // 42 to 48.
    r.radicado = 2026000000.0 + i;
    r.expediente = QStringLiteral("EXP-%1-%2").arg(r.company).arg(1000 + i / 7);
    r.identificador = 880000000000LL + i * 13;
    const char* kind = kDocumentKinds[random.bounded(static_cast<int>(std::size(kDocumentKinds)))];
    r.file = QStringLiteral("%1_%2.pdf").arg(QLatin1String(kind)).arg(i, 5, 10, QChar('0'));
    rows.push_back(r);
  }
  return rows;
}

// The statement has 23 markers, since ACT_ESTA is the literal 'A', and the addBindValue calls must
// follow the column order. After each exec Qt starts binding again at the first marker, so one
// prepared query serves all rows.
void InsertLog(QSqlDatabase& db, const std::vector<LogRow>& rows) {
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("INSERT INTO GN_LGPAV (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, CAS_CONT, ADJ_GUID, "
                     "RMT_LOGE, COD_RETO, MEN_RETO, "
                     "RAD_DOCU, EXP_DOCU, IDE_DOCU, IDE_UPFL, TIP_DOCU, SER_PAVI, SUB_PAVI, DEP_PAVI, "
                     "CON_PAVI, PAI_PAVI, DTO_PAVI, "
                     "MPI_PAVI, COD_USUA, NOM_FILE, FEC_TRAN) VALUES (?, ?, 'A', ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                     "?, ?, ?, ?, ?, ?, ?, ?, "
                     "?, ?, ?, ?)"));
  QRandomGenerator random(7);
  for (const LogRow& r : rows) {
    const QVariant none;
    q.addBindValue(QStringLiteral("INTERFAZ"));
    q.addBindValue(DateTimeText(r.when));
    q.addBindValue(r.company);
    q.addBindValue(40000 + r.sequence / 3);
    // The sequence fills the first eight hex digits, which makes the identifier unique per row.
    // Sequence 1 gives 00000001-0000-4000-8000-000000001eef, the tail being 7919 in hexadecimal.
    q.addBindValue(QUuid::fromString(QStringLiteral("{%1-0000-4000-8000-%2}")
                                         .arg(r.sequence, 8, 16, QChar('0'))
                                         .arg(static_cast<qint64>(r.sequence) * 7919, 12, 16, QChar('0')))
                       .toString(QUuid::WithoutBraces));
    q.addBindValue(r.sequence);
    q.addBindValue(r.code);
    q.addBindValue(r.message);
    // Without a document these four columns get an invalid QVariant, which Qt stores as NULL. Both
    // branches must bind a value, or the later ones would move to the wrong column.
    q.addBindValue(r.document ? QVariant(r.radicado) : none);
    q.addBindValue(r.document ? QVariant(r.expediente) : none);
    q.addBindValue(r.document ? QVariant(r.identificador) : none);
    q.addBindValue(r.document ? QVariant(static_cast<double>(r.sequence) * 10 + 1) : none);
    q.addBindValue(1 + random.bounded(12));
    q.addBindValue(100 + random.bounded(20));
    q.addBindValue(1 + random.bounded(8));
    q.addBindValue(10 + random.bounded(40));
    q.addBindValue(5);
    q.addBindValue(169);
    q.addBindValue(r.company == 1 ? 11 : 8);
    q.addBindValue(r.company == 1 ? 11001 : 8001);
    q.addBindValue(QStringLiteral("INTERFAZ"));
    q.addBindValue(r.file);
    // FEC_TRAN lies 0 to 299 s before ACT_HORA, never after it.
    q.addBindValue(DateTimeText(r.when.addSecs(-random.bounded(300))));
    Exec(q);
  }
}

// A few employees and their contracts, for the personnel criteria of the query by example.
void InsertPersonnel(QSqlDatabase& db) {
  QSqlQuery q(db);
  const struct {
    int company, employee;
    const char *name, *surname, *sex, *civil, *post;
    int costCentre;
    const char *status, *since;
  } people[] = {
      {1, 1001, "María José", "Peña Ñáñez", "F", "C", "ANALISTA", 110, "A", "2019-02-01"},
      {1, 1002, "Andrés", "Gómez", "M", "S", "AUXILIAR", 110, "A", "2021-07-15"},
      {1, 1003, "Lucía", "Ordóñez", "F", "S", "JEFE", 120, "I", "2012-03-01"},
      {2, 2001, "Óscar", "Muñoz", "M", "C", "AUXILIAR", 210, "A", "2020-10-05"},
  };
  // Each person takes two statements: the employee record, then contract 1 under the same company
  // and employee code. Preparing the second one replaces the first in the same query object.
  for (const auto& p : people) {
    q.prepare(
        QStringLiteral("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, TIP_DOCU, SEX_EMPL, "
                       "EST_CIVI, NAC_IONA) "
                       "VALUES (?, ?, ?, ?, 'CC', ?, ?, 'COLOMBIANA')"));
    for (const QVariant& v :
         QVariantList{p.company, p.employee, QString::fromUtf8(p.name), QString::fromUtf8(p.surname),
                      QString::fromLatin1(p.sex), QString::fromLatin1(p.civil)})
      q.addBindValue(v);
    Exec(q);
    q.prepare(
        QStringLiteral("INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI, FEC_INGR, COD_CARG, "
                       "COD_CCOS, TIP_CONT) "
                       "VALUES (?, ?, 1, ?, ?, ?, ?, 'I')"));
    for (const QVariant& v : QVariantList{p.company, p.employee, QString::fromLatin1(p.status),
                                          QDate::fromString(QString::fromLatin1(p.since), Qt::ISODate),
                                          QString::fromLatin1(p.post), p.costCentre})
      q.addBindValue(v);
    Exec(q);
  }
}

// Works inside the transaction opened by Write. The WSDL column gets docsimUrl with ?wsdl
// appended, so the address should carry no query string of its own.
void InsertRest(QSqlDatabase& db, const QString& docsimUrl) {
  InsertPersonnel(db);
  const QString now = DateTimeText(ServerCore::Now());
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "INSERT INTO GN_PROGR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_PROG, NOM_PROG, RTF_HELP, VER_PROG) "
      "VALUES ('BRIVEL', ?, 'A', 'KGnLgpav', 'Log Interface Miravel/Pavik', 'KGnLgpav.html', ?)"));
  q.addBindValue(now);
  q.addBindValue(ServerCore::Version());
  Exec(q);
  for (int company : {1, 2}) {
    q.prepare(QStringLiteral(
        "INSERT INTO GN_WEBSE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, TIP_SERV, WES_WSDL, WES_URLU, "
        "WES_SERV, BDE_MOTO, CAS_CONT, MAN_CONT, MAN_PROX) "
        "VALUES ('BRIVEL', ?, 'A', ?, 'G', ?, ?, 'SHTTPRIOServiceManager', 'S', 0, 'N', 'N')"));
    q.addBindValue(now);
    q.addBindValue(company);
    q.addBindValue(docsimUrl + QStringLiteral("?wsdl"));
    q.addBindValue(docsimUrl);
    Exec(q);
  }
  const char* const notes[][3] = {
      {"Revisar fallas de Pavik", "Los envíos con código 504 se reintentan cada noche", "S"},
      {"Credenciales del servicio", "Renovar la credencial del servicio de integración en junio", "N"},
      {"Cierre de semestre", "Conciliar los radicados del semestre con gestión documental", "N"},
  };
  // Serves as the note's RMT_NOTA and as its day in February 2026: note 2 is dated 2026-02-02.
  // More than 28 notes would give an invalid date.
  int number = 0;
  for (const auto& n : notes) {
    ++number;
    q.prepare(QStringLiteral(
        "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, ALE_NOTA, TIP_ALER, FEC_ALER, CUM_ALER, TEM_NOTA, "
        "PRI_ALER, "
        "COR_ALER, USU_NOTA, USU_ALTE, FEC_NOTA, DES_NOT1, MOS_NOTA, LIT_NOTA, ACT_USUA, ACT_HORA, ACT_ESTA) "
        "VALUES ('FrmGnLgpav', ?, ?, 'G', ?, 'N', ?, '1', 'N', 'SUPERV', 'DEMO', ?, ?, 'S', ?, 'SUPERV', ?, "
        "'A')"));
    q.addBindValue(number);
    q.addBindValue(QString::fromLatin1(n[2]));
    q.addBindValue(DateTimeText(QDateTime(QDate(2026, 6, 30), QTime(9, 0))));
    q.addBindValue(QString::fromUtf8(n[0]));
    q.addBindValue(DateTimeText(QDateTime(QDate(2026, 2, number), QTime(8, 0))));
    // The short column gets 50 characters, LIT_NOTA the whole text. The cut comes after decoding,
    // so it cannot split the UTF-8 bytes of an accented letter.
    q.addBindValue(QString::fromUtf8(n[1]).left(50));
    q.addBindValue(QString::fromUtf8(n[1]));
    q.addBindValue(now);
    Exec(q);
  }
}

void WriteDocuments(const QString& dir, const std::vector<LogRow>& rows) {
  const QString root = QDir(dir).filePath(QStringLiteral("documents"));
  Check(QDir().mkpath(root + QStringLiteral("/files")), root);
  QByteArray index =
      "# Documentos del sustituto del servicio de integración (generado por brivel-appserver init-demo)\n"
      "# RADICADO\tEXPEDIENTE\tIDENTIFICADOR\tKEY\tFILE\tNAME\n";
  for (const LogRow& r : rows) {
    if (!r.document) continue;
    const QString relative = QStringLiteral("files/%1.pdf").arg(r.sequence, 5, 10, QChar('0'));
    // Row 23, if it has a document, gets an index line with an empty KEY field that names
    // files/00023.pdf, and the loop goes on before creating that file.
    if (r.sequence % kDocumentoFaltante == 0) {
      index += QStringLiteral("%1\t%2\t%3\t\t%4\t%5\n")
                   .arg(static_cast<qint64>(r.radicado))
                   .arg(r.expediente)
                   .arg(r.identificador)
                   .arg(relative, r.file)
                   .toUtf8();
      continue;
    }
    QFile pdf(QDir(root).filePath(relative));
    Check(pdf.open(QIODevice::WriteOnly), pdf.fileName());
    pdf.write(DemoData::SmallPdf({QStringLiteral("Documento %1").arg(r.file),
                                  QStringLiteral("Radicado %1").arg(static_cast<qint64>(r.radicado)),
                                  QStringLiteral("Expediente %1").arg(r.expediente),
                                  QStringLiteral("Empresa %1").arg(r.company)}));
    // Row 42 has the key 2/0/42/KGnLgpav/0/0. The cast to qint64 matters: arg would print the
    // double with six significant digits, as 2.026e+09.
    const QString line = QStringLiteral("%1\t%2\t%3\t%4/0/%5/KGnLgpav/0/0\t%6\t%7\n")
                             .arg(static_cast<qint64>(r.radicado))
                             .arg(r.expediente)
                             .arg(r.identificador)
                             .arg(r.company)
                             .arg(r.sequence)
                             .arg(relative, r.file);
    index += line.toUtf8();
  }
  QSaveFile file(QDir(root).filePath(QStringLiteral("index.tsv")));
  Check(file.open(QIODevice::WriteOnly), file.fileName());
  file.write(index);
  Check(rtl::CommitWhole(file), file.fileName());
}

}  // namespace

// Builds the page text, then appends the objects while noting where each begins, and ends with the
// cross-reference table made from those offsets. Text starts at height 720 and steps down 18
// points a line; nothing wraps or opens a second page, so about 40 lines fit.
QByteArray DemoData::SmallPdf(const QStringList& lines) {
  QByteArray content = "BT /F1 14 Tf 72 720 Td 18 TL\n";
  for (const QString& line : lines) {
    QByteArray text = line.toLatin1();
    // The backslash is escaped first; done last, it would double the ones just added before the
    // parentheses.
    text.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    content += "(" + text + ") Tj T*\n";
  }
  content += "ET\n";
  // The order is fixed: entry i becomes object i + 1, and references such as 4 0 R count on it.
  // Length is the byte size of content, without the stream keywords around it.
  const QList<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  };
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (int i = 0; i < objects.size(); ++i) {
    offsets << pdf.size();
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  // The format wants entries of exactly 20 bytes, hence ten padded digits and the space before the
  // line feed. The first object follows the 9-byte header line, so its entry begins 0000000009.
  for (qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

// The buffer starts zeroed, so header fields not set here and the row padding stay 0. Rows are
// padded to a multiple of 4 bytes: width 5 needs 15 and takes 16. At 120 by 60 a row has 360 bytes
// and the file 21654.
QByteArray DemoData::Logo(quint32 rgb, int width, int height) {
  const int rowBytes = (width * 3 + 3) & ~3;
  const int imageBytes = rowBytes * height;
  QByteArray bmp(54 + imageBytes, '\0');
  auto put32 = [&bmp](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<quint32>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<quint32>(width));
  put32(22, static_cast<quint32>(height));
  bmp[26] = 1;
  bmp[28] = 24;
  put32(34, static_cast<quint32>(imageBytes));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool band = y > height / 3 && y < 2 * height / 3;
      const quint32 c = band ? 0xffffff : rgb;
      char* p = bmp.data() + 54 + y * rowBytes + x * 3;
      // Pixels are stored blue, green, red: 0x1f4e79 becomes 79 4e 1f.
      p[0] = static_cast<char>(c & 0xff);
      p[1] = static_cast<char>((c >> 8) & 0xff);
      p[2] = static_cast<char>((c >> 16) & 0xff);
    }
  }
  return bmp;
}

// The order matters: companies come before the users granted access to them and before the log
// rows that carry their numbers. Both are added before the transaction below begins, so its
// rollback does not cover them.
void DemoData::Write(const QString& dir, const QString& server, const QString& docsimUrl,
                     const QString& databaseUrl) {
  Check(QDir().mkpath(dir), dir);
  const QString dbPath = QDir(dir).filePath(QStringLiteral("brivel.db"));
  // Tested before ServerCore is built with createDatabase set, since afterwards an old file could
  // not be told from a new one.
  if (databaseUrl.isEmpty() && QFile::exists(dbPath)) {
    throw rtl::EInOutError(QStringLiteral("init-demo: %1 ya existe; use una carpeta nueva").arg(dbPath));
  }
  ServerSettings settings;
  settings.databaseUrl = databaseUrl.isEmpty() ? QStringLiteral("sqlite:") + dbPath : databaseUrl;
  if (!databaseUrl.isEmpty()) settings.keyFile = QDir(dir).filePath(QStringLiteral("brivel.key"));
  settings.log = [](const QString&) {};
  settings.createDatabase = true;  // a new file is made with mode 0600, like the key
  ServerCore core(settings);
  {
    QSqlDatabase probe = OpenConnection(core.Url(), 10000);
    bool used = false;
    {
      // The query lives in a scope of its own because a Qt connection should not be removed while
      // a query still uses it.
      QSqlQuery q(probe);
      used = q.exec(QStringLiteral("SELECT 1 FROM GN_EMPRE")) && q.next();
    }
    CloseConnection(probe);
    if (used) {
      throw rtl::EInOutError(QStringLiteral("init-demo: la base %1 ya tiene empresas; use una base vacía")
                                 .arg(core.Url().Display()));
    }
  }
  core.AddCompany(1, QStringLiteral("Miravel Andina S.A.S."), QStringLiteral("MANDINA"), 900123456.0,
                  Logo(0x1f4e79, 120, 60), true);
  core.AddCompany(2, QStringLiteral("Miravel Caribe Ltda."), QStringLiteral("MCARIBE"), 900654321.0,
                  Logo(0x2e7d32, 120, 60), false);
  QByteArray passwords = "# Usuarios de la demostración y sus claves (generadas al azar)\n";
  QString demoPassword;
  for (const DemoUser& u : kUsers) {
    const QString password = RandomPassword(14);
    const QString code = QString::fromLatin1(u.code);
    core.AddUser(code, QString::fromUtf8(u.name), password, QString::fromLatin1(u.type),
                 code.toLower() + QStringLiteral("@miravel.example"), RandomPassword(12));
    for (int company : u.companies) {
      core.GrantCompany(code, company, QString::fromLatin1(u.type), QString::fromLatin1(u.permissions));
    }
    passwords += QStringLiteral("%1\t%2\t%3\n").arg(code, QString::fromLatin1(u.type), password).toUtf8();
    if (code == QLatin1String("DEMO")) demoPassword = password;
  }
  const std::vector<LogRow> rows = MakeLogRows();
  QSqlDatabase db = OpenConnection(core.Url(), 10000);
  try {
    Check(db.transaction(), core.Url().Display());
    InsertLog(db, rows);
    InsertRest(db, docsimUrl);
    Check(db.commit(), core.Url().Display());
  } catch (...) {
    db.rollback();
    CloseConnection(db);
    throw;
  }
  CloseConnection(db);
  // Reached only after the commit, with the same rows, so a failed insert leaves no document
  // folder behind.
  WriteDocuments(dir, rows);
  // All four values go into one arg call, so a percent sign and digit inside a value, such as the
  // password, are not taken for another marker.
  const QString profile = QStringLiteral(
                              "; Perfil de inicio del anfitrión para el usuario de demostración\n"
                              "[Inicio]\nProtocolo=TCP\nSesion=1\nServidor=%1\nUsuario=DEMO\nClave=%2\n"
                              "TipoUsuario=1CSSSSSSSSS00000000000000000001\nCriterio=\nVersion=%3;%4\n")
                              .arg(server, demoPassword, ServerCore::Version(),
                                   QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
  WritePrivate(QDir(dir).filePath(QStringLiteral("demo-profile.ini")), profile.toUtf8());
  WritePrivate(QDir(dir).filePath(QStringLiteral("demo-users.txt")), passwords);
}

}  // namespace brivel::appserver
