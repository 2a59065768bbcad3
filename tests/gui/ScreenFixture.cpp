/*
 * Runs the real screen library inside a test, against a server core and an SQLite file made anew
 * for each test. SetUp builds the folders, the core and its companies, and routes new connections
 * through a wrapper that notes late-bound calls. Show starts the document service process and
 * loads the screen through the library's C entry points; the other helpers write rows behind the
 * screen's back or drive its widgets. Users and rows can go in only after SetUp, and the screen
 * must be unloaded before the core it talks to is released.
 */
#include "ScreenFixture.h"

#include <dlfcn.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>

#include "appserver/core/LocalAppServer.h"
#include "docservice/DocumentService.h"
#include "platform/Application.h"
#include "platform/db/TClientDataSet.h"
#include "platform/db/TDCOMConnection.h"
#include "tests/support/TimeBounds.h"

namespace {

using LoadWFn = HWND (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                         const char16_t*, const char16_t*, const char16_t*, const char16_t*);
using VoidFn = void (*)();

// The provider core behind the connection, noting every late-bound call on the way.
class RecordingServer final : public brivel::wire::IAppServer {
 public:
  // Owns the inner server but only refers to the list of calls, so the list must outlive every
  // connection made with it.
  RecordingServer(std::unique_ptr<brivel::wire::IAppServer> inner,
                  std::vector<std::pair<QString, QStringList>>& calls)
      : inner_(std::move(inner)), calls_(calls) {}
  void GetRecords(const brivel::wire::GetRecordsRequest& request,
                  const std::function<void(const brivel::wire::RecordPacket&)>& onPacket) override {
    inner_->GetRecords(request, onPacket);
  }
  brivel::wire::ApplyReply ApplyUpdates(const brivel::wire::ApplyRequest& request) override {
    return inner_->ApplyUpdates(request);
  }
  brivel::wire::InvokeReply Invoke(const brivel::wire::InvokeRequest& request) override {
    QStringList texts;
    // An argument that isn't text is noted as a null string, so the noted positions still match
    // the positions in the call.
    for (const brivel::wire::Variant& arg : request.args())
      texts << (arg.has_text_value() ? QString::fromStdString(arg.text_value()) : QString());
    // Noted before forwarding, so a call that throws is on the list too.
    calls_.emplace_back(QString::fromStdString(request.method()), texts);
    return inner_->Invoke(request);
  }

 private:
  std::unique_ptr<brivel::wire::IAppServer> inner_;
  std::vector<std::pair<QString, QStringList>>& calls_;
};

// The pointer leads into the string's own buffer: it holds only while the QString lives unchanged.
// In Show the texts belong to the caller's LoadTexts, which outlasts the load call.
const char16_t* U(const QString& text) {
  return reinterpret_cast<const char16_t*>(text.utf16());
}

}  // namespace

void ScreenFixture::SetUpTestSuite() {
  const QString path = qEnvironmentVariable("BRIVEL_LIB_DIR") + QStringLiteral("/libKGnLgpav.so");
  // RTLD_NOW makes a missing symbol fail here, with dlerror telling which, rather than in the
  // middle of a test.
  library_ = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library_, nullptr) << dlerror();
}

// The library is left loaded, so its code and static objects stay valid until the process ends.
void ScreenFixture::TearDownTestSuite() {}

void ScreenFixture::SetUp() {
  ASSERT_NE(library_, nullptr);
  ASSERT_TRUE(dir_.isValid());
  // The counter names the run's folder, so a later run that shares the parent folder and counter
  // starts without the earlier one's files.
  work_ = dir_.filePath(QStringLiteral("run-%1").arg(++runs_));
  QDir().mkpath(work_);
  qputenv("BRIVEL_ROOT", Path(QStringLiteral("root")).toUtf8());
  qputenv("XDG_CONFIG_HOME", Path(QStringLiteral("config")).toUtf8());
  QDir().mkpath(Path(QStringLiteral("run")));
  qputenv("XDG_RUNTIME_DIR", Path(QStringLiteral("run")).toUtf8());
  desktop_ = std::make_unique<brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices>>();
  (*desktop_)->SetTempPath(Path(QStringLiteral("tmp")));
  QDir().mkpath(Path(QStringLiteral("tmp")));
  // The Application object outlives a test; its terminated state and tag are reset so that the
  // previous test's don't carry over.
  Application().ResetTerminated();
  Application().SetTag(0);

  brivel::appserver::ServerSettings settings;
  settings.databaseUrl = QStringLiteral("sqlite:") + Path(QStringLiteral("brivel.db"));
  settings.keyFile = Path(QStringLiteral("server.key"));
  settings.log = [](const QString&) {};
  settings.createDatabase = true;  // a new database in the test's folder
  core_ = std::make_unique<brivel::appserver::ServerCore>(settings);
  // SelectCompany finds these companies by the words Todas, Andina and Caribe, so a change of name
  // here has to be made there too.
  core_->AddCompany(0, QStringLiteral("Todas las Empresas"), QStringLiteral("TODAS"), 0, QByteArray(), false);
  core_->AddCompany(1, QStringLiteral("Miravel Andina"), QStringLiteral("ANDINA"), 900123456, QByteArray(),
                    true);
  core_->AddCompany(2, QStringLiteral("Miravel Caribe"), QStringLiteral("CARIBE"), 900654321, QByteArray(),
                    false);
  targets_.clear();
  calls_.clear();
  // The connector is shared by the whole process and captures this fixture, which is why TearDown
  // clears it. A derived fixture may replace it after SetUp; targets_ and calls_ then stay empty.
  TDCOMConnection::DefaultConnector() =
      [this](const TConnectTarget& target) -> std::unique_ptr<brivel::wire::IAppServer> {
    targets_.push_back(target);
    return std::make_unique<RecordingServer>(
        std::make_unique<brivel::appserver::LocalAppServer>(*core_, target.classId, target.progId), calls_);
  };

  docRoot_ = Path(QStringLiteral("documentos"));
  QDir().mkpath(docRoot_ + QStringLiteral("/files"));
  QFile index(docRoot_ + QStringLiteral("/index.tsv"));
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.write("# RADICADO\tEXPEDIENTE\tIDENTIFICADOR\tKEY\tFILE\tNAME\n");
  index.close();
}

// Does nothing without a screen. Clearing screen_ lets a derived TearDown unload early, before it
// stops its own server, and the base call that follows is harmless.
void ScreenFixture::Unload() {
  if (!screen_) return;
  reinterpret_cast<VoidFn>(dlsym(library_, "KOpUnLoadDll"))();
  screen_ = nullptr;
}

// The screen goes first, while its connection, core and desktop services still exist for whatever
// it does on closing.
void ScreenFixture::TearDown() {
  Unload();
  if (docsim_) {
    docsim_->kill();
    docsim_->waitForFinished(5000);
  }
  TDCOMConnection::DefaultConnector() = nullptr;
  brivel::docservice::SetDocumentService(nullptr);
  core_.reset();
  desktop_.reset();
}

void ScreenFixture::AddUser(const QString& code, const QString& password, const QString& type,
                            const QString& permissions, const QList<int>& companies) {
  // The code fills both of the first two arguments, and each company listed gets the same type and
  // permissions.
  core_->AddUser(code, code, password, type);
  for (int company : companies) core_->GrantCompany(code, company, type, permissions);
}

// Writes over a connection of its own, apart from the core's. Values bind to the question marks in
// order. The inner block destroys the query and the database handle before removeDatabase, which
// Qt requires to come last.
void ScreenFixture::Sql(const QString& statement, const QVariantList& values) {
  const QString name = QStringLiteral("fixture");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(Path(QStringLiteral("brivel.db")));
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    QSqlQuery q(db);
    ASSERT_TRUE(q.prepare(statement)) << q.lastError().text().toStdString();
    for (const QVariant& v : values) q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
  QSqlDatabase::removeDatabase(name);
}

int ScreenFixture::CountLog(const QString& where) {
  const QString name = QStringLiteral("fixture-count");
  // Stays -1 if opening or querying fails, so a failure can't pass for an empty table.
  int count = -1;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(Path(QStringLiteral("brivel.db")));
    QSqlQuery q(db);
    if (db.open() && q.exec(QStringLiteral("SELECT COUNT(*) FROM GN_LGPAV WHERE ") + where) && q.next())
      count = q.value(0).toInt();
  }
  QSqlDatabase::removeDatabase(name);
  return count;
}

// Writes one transfer in three places that must agree: the log row, the document's file and its
// line in the index. Sequence 7 gives radicado 20260007, expediente EXP-7, identifier 700007, a
// GUID ending in 000000000007 and the file files/7.bin.
void ScreenFixture::AddLogRow(int company, int sequence, const QString& fileName, const QByteArray& content) {
  const double radicado = 20260000 + sequence;
  const QString expediente = QStringLiteral("EXP-%1").arg(sequence);
  const QString identificador = QString::number(700000 + sequence);
  Sql(QStringLiteral(
          "INSERT INTO GN_LGPAV (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGE, COD_RETO, MEN_RETO, "
          "RAD_DOCU, EXP_DOCU, IDE_DOCU, ADJ_GUID, COD_USUA, NOM_FILE, FEC_TRAN) "
          "VALUES ('INTERFAZ', '2026-12-01 10:00:00', 'A', ?, ?, 0, 'Transferido', ?, ?, ?, ?, 'PAVIK', ?, "
          "'2026-12-01 10:00:00')"),
      {company, sequence, radicado, expediente, identificador.toLongLong(),
       QStringLiteral("0f0e0d0c-0000-4000-8000-%1").arg(sequence, 12, 10, QLatin1Char('0')), fileName});
  const QString relative = QStringLiteral("files/%1.bin").arg(sequence);
  QFile file(docRoot_ + u'/' + relative);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
  file.close();
  QFile index(docRoot_ + QStringLiteral("/index.tsv"));
  ASSERT_TRUE(index.open(QIODevice::Append));
  // Follows the header's column order, with KEY left empty. The 'f' format keeps the radicado in
  // plain digits, where the default would give 2.026e+07. Passing all five texts to one arg call
  // keeps a percent sign in a file name from being taken for a placeholder.
  index.write(QStringLiteral("%1\t%2\t%3\t\t%4\t%5\n")
                  .arg(QString::number(radicado, 'f', 0), expediente, identificador, relative, fileName)
                  .toUtf8());
}

void ScreenFixture::SetServiceAddress(int company, const QString& url) {
  Sql(QStringLiteral(
          "INSERT INTO GN_WEBSE (COD_EMPR, TIP_SERV, WES_URLU, BDE_PASS) VALUES (?, 'G', ?, 'secreta')"),
      {company, url});
}

// Takes a free port from the system and closes it again, so the address is well formed but nothing
// listens there.
QString ScreenFixture::DeadUrl() const {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return QStringLiteral("http://127.0.0.1:%1/SHTTPRIOServiceManager.svc").arg(port);
}

QWidget* ScreenFixture::Show(const LoadTexts& t) {
  // The process is started by the first Show and reused by later ones in the same test.
  if (!docsim_) {
    docsim_ = std::make_unique<QProcess>();
    docsim_->setProgram(qEnvironmentVariable("BRIVEL_BIN_DIR") + QStringLiteral("/brivel-docsim"));
    docsim_->setArguments(
        {QStringLiteral("--root"), docRoot_, QStringLiteral("--port"), QStringLiteral("0")});
    docsim_->start();
    EXPECT_TRUE(docsim_->waitForStarted(brivel::testing::BoundMs(5000)));
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    // Port 0 lets the service choose, and its output tells the address. Output may arrive in
    // pieces, so reading goes on until a newline shows the line is complete, or the time runs out.
    while (!out.contains('\n') && timer.elapsed() < brivel::testing::BoundMs(10000)) {
      docsim_->waitForReadyRead(200);
      out += docsim_->readAllStandardOutput();
    }
    const int at = static_cast<int>(out.indexOf("http://"));
    EXPECT_GE(at, 0) << out.toStdString();
    docsimUrl_ = QString::fromUtf8(out.mid(at).trimmed());
  }
  auto load = reinterpret_cast<LoadWFn>(dlsym(library_, "KOpLoadDllW"));
  HWND handle = load(nullptr, U(t.protocol), U(t.session), U(t.server), U(t.user), U(t.password),
                     U(t.userType), U(t.criteria), U(t.versionAndDate));
  screen_ = WidgetOf(handle);
  // EXPECT, since ASSERT can't be used in a function that returns a value; the null return below
  // stops the work instead.
  EXPECT_NE(screen_, nullptr);
  if (!screen_) return nullptr;
  screen_->resize(1000, 700);
  screen_->show();
  Pump();
  return screen_;
}

bool ScreenFixture::Shown(const char* name) const {
  QWidget* widget = Child(name);
  // Tests the widget's own hidden flag, so one not hidden itself counts as shown even if its
  // parent isn't visible. A missing widget counts as not shown.
  return widget && !widget->isHidden();
}

// Looks for the data set among the direct children of the data module registered with the
// Application; null until a screen has created it.
TClientDataSet* ScreenFixture::LogDataSet() const {
  for (QObject* component : Application().Components()) {
    if (component->objectName() != QLatin1String("DtmGnLgpav")) continue;
    for (QObject* child : component->children())
      if (child->objectName() == QLatin1String("SClntDtStGnLgpav"))
        return dynamic_cast<TClientDataSet*>(child);
  }
  return nullptr;
}

// The condition must bring its own WHERE, as in "WHERE COD_EMPR = 1", while CountLog adds the word
// itself. Rows come back in order of sequence.
void ScreenFixture::QueryLog(const QString& where) {
  TClientDataSet* ds = LogDataSet();
  ASSERT_NE(ds, nullptr);
  ds->Close();
  ds->SetCommandText(
      QStringLiteral(
          "SELECT ACT_USUA,ACT_HORA,ACT_ESTA,COD_EMPR,CAS_CONT,ADJ_GUID,RMT_LOGE,COD_RETO,MEN_RETO,RAD_DOCU,"
          "EXP_DOCU,CAST(IDE_DOCU as varchar) IDE_DOCU,IDE_UPFL,TIP_DOCU,SER_PAVI,SUB_PAVI,DEP_PAVI,"
          "CON_PAVI,PAI_PAVI,DTO_PAVI,MPI_PAVI,COD_USUA,NOM_FILE,FEC_TRAN FROM GN_LGPAV ") +
      where + QStringLiteral(" ORDER BY RMT_LOGE"));
  ds->Open();
  Pump();
}

QAbstractItemModel* ScreenFixture::GridModel() const {
  auto* grid = Child<QTableView>("DBGFrm");
  return grid ? grid->model() : nullptr;
}

void ScreenFixture::SelectCompany(const QString& code) {
  // The selector shows names; the fixture's companies are told apart by a word of theirs.
  const QString word = code == QLatin1String("0")   ? QStringLiteral("Todas")
                       : code == QLatin1String("1") ? QStringLiteral("Andina")
                                                    : QStringLiteral("Caribe");
  auto* combo = Child<QComboBox>("cmbEmpresa");
  ASSERT_NE(combo, nullptr);
  const int index = combo->findText(word, Qt::MatchContains);
  ASSERT_GE(index, 0) << code.toStdString();
  combo->setCurrentIndex(index);
  Pump();
}

void ScreenFixture::Pump() {
  // Later passes pick up work that earlier ones queued. This doesn't wait for timers or replies
  // still to come; a test that needs those must poll.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void ScreenFixture::Picture(QWidget* w, const char* name) {
  // Saves nothing unless BRIVEL_SCREENSHOTS names a folder.
  if (const QString folder = qEnvironmentVariable("BRIVEL_SCREENSHOTS"); !folder.isEmpty() && w)
    w->grab().save(folder + u'/' + QLatin1String(name) + QStringLiteral(".png"));
}

void ScreenFixture::DoubleClickRow(QTableWidget* table, int row) {
  QTest::qWait(50);
  const QRect at = table->visualItemRect(table->item(row, 0));
  ASSERT_FALSE(at.isEmpty());
  // The item's rectangle is in viewport coordinates, so the clicks go to the viewport and not to
  // the table.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
}

// The user type text repeats the type D and the permissions SSSSSNNNN granted here, so the two
// must be changed together.
LoadTexts ScreenFixture::Diana(const QString& criteria) {
  AddUser(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("D"), QStringLiteral("SSSSSNNNN"),
          {1, 2});
  LoadTexts t;
  t.user = QStringLiteral("DIANA");
  t.password = QStringLiteral("d1");
  t.userType = QStringLiteral("1DSSSSSNNNN");
  t.criteria = criteria;
  return t;
}

// Show comes first because it fills in the document service's address, used when serviceUrl is
// empty. Pass DeadUrl() to have the service unreachable.
void ScreenFixture::ShowAs(const QString& serviceUrl) {
  ASSERT_NE(Show(Diana()), nullptr);
  // The address is read when the company changes.
  SetServiceAddress(1, serviceUrl.isEmpty() ? DocsimUrl() : serviceUrl);
  // A combo box signals only a real change of index, so going to company 2 and back makes the
  // screen read company 1's new address even if 1 was already selected.
  SelectCompany(QStringLiteral("2"));
  SelectCompany(QStringLiteral("1"));
}
