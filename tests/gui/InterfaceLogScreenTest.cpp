// The interface-log screen's start-up, company changes and "Visualizar", through the real module.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include "../qbe/QStringPrint.h"
#include "ScreenFixture.h"
#include "docservice/DocumentService.h"
#include "platform/Application.h"
#include "platform/Registry.h"
#include "platform/db/TClientDataSet.h"
#include "platform/db/TDataSource.h"
#include "rtl/DateTimeFormat.h"
#include "tests/support/TimeBounds.h"

namespace {

// This order fixes the digits of NavigatorShape and of the expected strings in the tests: position
// 4, for example, is nbInsert.
const char* const kNavigator[] = {"nbFirst",  "nbPrior", "nbNext", "nbLast",  "nbInsert",
                                  "nbDelete", "nbEdit",  "nbPost", "nbCancel"};

// Latin-1 maps every byte to one character, so any content compares exactly. A file that cannot be
// opened gives a text of its own and is not mistaken for an empty one.
QString ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll())
                                        : QStringLiteral("<sin archivo>");
}

}  // namespace

class InterfaceLogScreen : public ScreenFixture {
 protected:
  // Sets what a login needs and leaves the other texts at their defaults. The user type is the
  // company digit, the type letter and nine rights letters, as in "1CSSSSSNNNN".
  LoadTexts Texts(const QString& user, const QString& password, const QString& userType) {
    LoadTexts t;
    t.user = user;
    t.password = password;
    t.userType = userType;
    return t;
  }
  // "1" for a shown navigator button, "0" for a removed one, in button order.
  QString NavigatorShape() {
    QString shape;
    for (const char* name : kNavigator) shape += Shown(name) ? u'1' : u'0';
    return shape;
  }
  // An action that does not exist counts as not shown.
  bool ActionShown(const char* name) {
    auto* action = Child<QAction>(name);
    return action && action->isVisible();
  }
  // Asks the menu's action, because a QMenu itself is visible just while it is popped up.
  bool MenuShown(const char* name) {
    auto* menu = Child<QMenu>(name);
    return menu && menu->menuAction()->isVisible();
  }
};

// Starts the screen once for each user and compares everything the rights govern: navigator, group
// menus, QBE, paste, grid columns and automatic editing.
TEST_F(InterfaceLogScreen, StartupAppliesTheRightsOfEachUserType) {
  struct Case {
    const char* user;
    const char* type;
    const char* letters;
    // One digit per button in the order of kNavigator: CARLA's "111110111" lacks position 5,
    // nbDelete, and CONSU's "000011011" lacks the four moving buttons and nbEdit.
    const char* navigator;  // first prior next last insert delete edit post cancel
    bool groupDelete, deleteByRecord, groupUpdate, updateByRecord;
    bool qbeEnabled;
    // The auditor's 21 are the usual 18 and three audit columns.
    int gridColumns;
    bool autoEdit;  // typing may start an edit once rows are there
  } cases[] = {
      // Delete removed, no group operations.
      {"CARLA", "C", "SSNSSNNNN", "111110111", false, false, false, false, true, 18, true},
      // No consult: no moving, no modify (edit), no QBE.
      {"CONSU", "C", "SSSNSNNNN", "000011011", false, false, false, false, false, 18, false},
      // Every right; group update and delete by record only.
      {"DIANA", "D", "NNNNNSNSN", "111111111", true, true, true, true, true, 18, true},
      // Auditor: browse only, the audit columns appended to the grid.
      {"AURA", "A", "SSSSSSSSS", "111100000", false, false, false, false, true, 21, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const QString user = QString::fromLatin1(c.user);
    AddUser(user, QStringLiteral("clave-") + user, QString::fromLatin1(c.type),
            QString::fromLatin1(c.letters), {1, 2});
    // For CARLA this gives "1CSSNSSNNNN", built from the same type and letters that AddUser
    // stored.
    const QString userType =
        QStringLiteral("1") + QString::fromLatin1(c.type) + QString::fromLatin1(c.letters);
    ASSERT_NE(Show(Texts(user, QStringLiteral("clave-") + user, userType)), nullptr);

    EXPECT_TRUE((*desktop_)->MessageTexts().isEmpty())
        << (*desktop_)->MessageTexts().join(u'|').toStdString();
    EXPECT_EQ(NavigatorShape(), QString::fromLatin1(c.navigator));
    EXPECT_EQ(MenuShown("BorradoenGrupo1"), c.groupDelete);
    EXPECT_EQ(ActionShown("LogRegistro1"), c.deleteByRecord);
    EXPECT_FALSE(ActionShown("LogGeneral1"));
    EXPECT_EQ(MenuShown("ActualizacionenGrupo1"), c.groupUpdate);
    EXPECT_EQ(ActionShown("LogRegistro2"), c.updateByRecord);
    EXPECT_FALSE(ActionShown("LogGeneral2"));
    EXPECT_EQ(Child("DBQbe1")->isEnabled(), c.qbeEnabled);
    // Pasting inserts a record: offered only with the right to insert.
    const bool insert = c.navigator[4] == '1';
    // The button and the menu entry for pasting must agree, both following the navigator's insert
    // digit.
    EXPECT_EQ(Child("SpeedButton4")->isEnabled(), insert);
    EXPECT_EQ(Child<QAction>("Pegar1")->isEnabled(), insert);
    ASSERT_NE(GridModel(), nullptr);
    EXPECT_EQ(GridModel()->columnCount(), c.gridColumns);
    EXPECT_EQ(GridModel()->rowCount(), 0);  // the screen opens empty until the user queries
    EXPECT_EQ(Child<QLabel>("pnlPrograma")->text(), QStringLiteral("KGnLgpav"));
    EXPECT_EQ(Application().Title(), QStringLiteral("Log Interface Miravel/Pavik"));
    EXPECT_EQ(Application().Tag(), 1);
    EXPECT_EQ(Child<QComboBox>("cmbEmpresa")->count(), 2);
    EXPECT_TRUE(Child<QAction>("InfoBde")->text().contains(QStringLiteral("Motor :SQLITE")));
    EXPECT_FALSE(Application().Terminated());
    // The grid is still empty here; automatic editing is judged once the query has brought a row.
    AddLogRow(1, 1, QStringLiteral("uno.pdf"), "uno");
    QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
    // Found by name as a plain QObject and then cast: another class under that name would give
    // null and stop at the assertion.
    auto* source = dynamic_cast<TDataSource*>(screen_->findChild<QObject*>(QStringLiteral("dtsFrm")));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->AutoEdit, c.autoEdit);
    // Each case needs a new database, desktop and screen. The SetUp after the last case leaves a
    // live fixture for the TearDown that the test framework calls itself.
    TearDown();
    SetUp();
  }
}

// Plays the host: registers a window as the administrator, leaves its handle in the registry and
// checks that the starting screen answers with its own handle.
TEST_F(InterfaceLogScreen, HostHandshakeHandsTheScreenToTheAdministrator) {
  AddUser(QStringLiteral("CARLA"), QStringLiteral("c1"), QStringLiteral("C"), QStringLiteral("SSSSSNNNN"),
          {1});
  QWidget admon;
  const HWND admonHandle = RegisterWindow(&admon, QStringLiteral("TFrmAdmon"));
  std::vector<std::pair<UINT, WPARAM>> received;
  // Records each message with its first parameter, so both the number of messages and the handle
  // sent can be checked.
  SetWindowMessageHandler(admonHandle, [&received](UINT msg, WPARAM w, LPARAM) {
    received.emplace_back(msg, w);
    return LRESULT(0);
  });
  {
    // The block closes the key before the screen starts and takes it over.
    TRegistry registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav"), true));
    registry.WriteInteger(QStringLiteral("HANDLE"), 42);
    // The registry keeps the handle as a 32-bit integer, which the screen must turn back into the
    // window to write to.
    registry.WriteInteger(QStringLiteral("ADMON"), static_cast<std::int32_t>(HandleToInt(admonHandle)));
  }
  // A longer text than in the other tests: zeros follow the rights and it ends in 42, the number
  // just stored under HANDLE.
  QWidget* screen = Show(Texts(QStringLiteral("CARLA"), QStringLiteral("c1"),
                               QStringLiteral("1CSSSSSNNNN00000000000000000042")));
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(received.size(), 1u);
  // The second field is the screen's handle as an integer, turned back here to compare it with the
  // real window.
  EXPECT_EQ(received[0].first, WM_USER + 5);
  EXPECT_EQ(HandleFromInt(static_cast<std::intptr_t>(received[0].second)), HandleOf(screen));
  // The key is used once.
  EXPECT_FALSE(TRegistry(HKEY_CURRENT_USER).KeyExists(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav")));
}

// Three starts that must fail: a wrong password, a company without grant and a disabled user. Each
// has to end the application with one message that gives the reason.
TEST_F(InterfaceLogScreen, FailedLoginAndRefusedAccessStopTheStartup) {
  AddUser(QStringLiteral("CARLA"), QStringLiteral("buena"), QStringLiteral("C"), QStringLiteral("SSSSSNNNN"),
          {1});
  // Show still returns a window after a failed login; the failure is read from the messages and
  // from Terminated.
  ASSERT_NE(Show(Texts(QStringLiteral("CARLA"), QStringLiteral("mala"), QStringLiteral("1CSSSSSNNNN"))),
            nullptr);
  EXPECT_EQ((*desktop_)->MessageTexts(),
            QStringList{QStringLiteral("Error al iniciar sesión: Usuario o clave no válidos")});
  // The companies come with a session, so without one the list stays empty.
  EXPECT_EQ(Child<QComboBox>("cmbEmpresa")->count(), 0);
  // Without a session the screen ends the application, so the host knows it did not start.
  EXPECT_TRUE(Application().Terminated());
  TearDown();
  SetUp();

  // A company the user has no grant for: the server denies, the screen says why and ends.
  AddUser(QStringLiteral("CARLA"), QStringLiteral("buena"), QStringLiteral("C"), QStringLiteral("SSSSSNNNN"),
          {1});
  // The password is right and the leading 2 asks for a company outside the grant {1}, so the
  // company is the sole cause of the refusal.
  ASSERT_NE(Show(Texts(QStringLiteral("CARLA"), QStringLiteral("buena"), QStringLiteral("2CSSSSSNNNN"))),
            nullptr);
  ASSERT_EQ((*desktop_)->Messages().size(), 1u);
  // The full request is kept as well as its text, which lets the caption and the icon be checked.
  const brivel::MessageBoxRequest& shown = (*desktop_)->Messages()[0].request;
  EXPECT_EQ(shown.text, QStringLiteral("BriveL\rEl usuario CARLA no tiene acceso a la empresa 2"));
  EXPECT_EQ(shown.caption, QStringLiteral("Log Interface Miravel/Pavik"));
  EXPECT_EQ(shown.icon, brivel::MsgIcon::Error);
  EXPECT_TRUE(Application().Terminated());
  EXPECT_EQ(Child<QComboBox>("cmbEmpresa")->count(), 0);
  TearDown();
  SetUp();

  // Started by the host (its hand-shake in the registry): a disabled user is still refused with
  // the server's reason, not left on a screen without a session.
  AddUser(QStringLiteral("CARLA"), QStringLiteral("buena"), QStringLiteral("C"), QStringLiteral("SSSSSNNNN"),
          {1});
  // Disabled after it was created and before the screen starts, so the login meets a known user
  // with a valid password.
  Sql(QStringLiteral("UPDATE GN_USUAR SET IND_ACTI = 'N' WHERE COD_USUA = 'CARLA'"));
  {
    TRegistry registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\SOFTWARE\\BRIVEL\\KGnLgpav"), true));
    // Both values are zero: here the key has to be present, but it names no administrator window.
    registry.WriteInteger(QStringLiteral("HANDLE"), 0);
    registry.WriteInteger(QStringLiteral("ADMON"), 0);
  }
  ASSERT_NE(Show(Texts(QStringLiteral("CARLA"), QStringLiteral("buena"), QStringLiteral("1CSSSSSNNNN"))),
            nullptr);
  EXPECT_EQ((*desktop_)->MessageTexts(), QStringList{QStringLiteral("BriveL\rEl usuario CARLA está inactivo")});
  EXPECT_TRUE(Application().Terminated());
}

// Company 0 stands for all of them. A new record needs one real company, so the insert button goes
// away with 0 and must come back with 1 or 2.
TEST_F(InterfaceLogScreen, AllCompaniesRemovesInsertAndARealCompanyGivesItBack) {
  AddUser(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("D"), QStringLiteral("SSSSSNNNN"),
          {0, 1, 2});
  AddLogRow(1, 1, QStringLiteral("uno.pdf"), "uno");
  ASSERT_NE(Show(Texts(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("1DSSSSSNNNN"))),
            nullptr);
  EXPECT_TRUE(Shown("nbInsert"));
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  EXPECT_EQ(GridModel()->rowCount(), 1);

  SelectCompany(QStringLiteral("0"));
  EXPECT_FALSE(Shown("nbInsert"));
  // The application's tag follows the chosen company, 0 included.
  EXPECT_EQ(Application().Tag(), 0);
  EXPECT_EQ(GridModel()->rowCount(), 0);  // the change empties the grid

  SelectCompany(QStringLiteral("2"));
  EXPECT_TRUE(Shown("nbInsert"));
  EXPECT_EQ(Application().Tag(), 2);
  // Choosing 0 twice in a row must not make the screen forget that the user may insert: the change
  // to 1 below has to bring the button back.
  SelectCompany(QStringLiteral("0"));
  SelectCompany(QStringLiteral("0"));
  EXPECT_FALSE(Shown("nbInsert"));
  SelectCompany(QStringLiteral("1"));
  EXPECT_TRUE(Shown("nbInsert"));
  EXPECT_TRUE((*desktop_)->MessageTexts().isEmpty()) << (*desktop_)->MessageTexts().join(u'|').toStdString();
}

// Covers the private folder from start-up to opening: old files removed, the document fetched and
// written with the owner's permissions, and a stored name with a path reduced to its last part.
TEST_F(InterfaceLogScreen, VisualizarWritesTheFetchedDocumentIntoThePrivateFolderAndOpensIt) {
  AddUser(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("D"), QStringLiteral("SSSSSNNNN"),
          {1, 2});
  AddLogRow(1, 1, QStringLiteral("informe.pdf"), "%PDF-1.4 informe");
  AddLogRow(1, 2, QStringLiteral("../../fuera.pdf"), "%PDF-1.4 fuera");
  AddLogRow(2, 3, QStringLiteral("caribe.pdf"), "%PDF-1.4 caribe");
  // What an earlier session left: a day and a half old goes, an hour old stays.
  const QString folder = DocumentFolder();
  // Made before the screen starts, since the clean-up being tested runs at start-up.
  QDir().mkpath(folder);
  for (const auto& [name, hours] : {std::pair{"viejo.pdf", 36}, std::pair{"reciente.pdf", 1}}) {
    QFile old(folder + u'/' + QLatin1String(name));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("x");
    // Writes the byte out before the time is set; a write left for the close would change the
    // modification time again.
    old.flush();
    // 36 hours are 129600 seconds back and one hour 3600, so one file lies well beyond a day and
    // the other well within it.
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * hours),
                                QFileDevice::FileModificationTime));
  }
  ASSERT_NE(Show(Texts(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("1DSSSSSNNNN"))),
            nullptr);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("reciente.pdf")});
  // The addresses are read at every company change; set them and change back and forth.
  SetServiceAddress(1, DocsimUrl());
  // Nothing answers at company 2's address, so a fetch that used the wrong company's service would
  // fail instead of passing unnoticed.
  SetServiceAddress(2, DeadUrl());
  // Company 1 is already current; going to 2 and back makes sure there is a change that reads its
  // new address.
  SelectCompany(QStringLiteral("2"));
  SelectCompany(QStringLiteral("1"));
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  auto* visualizar = Child<QPushButton>("SpdBttnPreview");
  ASSERT_NE(visualizar, nullptr);

  visualizar->click();
  Pump();
  ASSERT_EQ((*desktop_)->OpenedDocuments().size(), 1);
  EXPECT_EQ((*desktop_)->OpenedDocuments().last(), folder + QStringLiteral("/informe.pdf"));
  EXPECT_EQ(ReadFile(folder + QStringLiteral("/informe.pdf")), QStringLiteral("%PDF-1.4 informe"));
  // The user's alone: the folder 0700, the document 0600.
  const auto owner =
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
  // Qt reports the owner's rights and the current user's as separate flags, so both are expected.
  // The comparison is for equality, which also rules out any right for the group or others.
  EXPECT_EQ(QFile::permissions(folder + QStringLiteral("/informe.pdf")), owner);
  // The folder needs the execute right as well, without which its files could not be reached.
  EXPECT_EQ(QFile::permissions(folder), owner | QFileDevice::ExeOwner | QFileDevice::ExeUser);

  // A stored name that climbs out of the folder is written inside it under its base name.
  LogDataSet()->SetRecNo(2);
  Pump();
  visualizar->click();
  Pump();
  // Row 2 is stored as "../../fuera.pdf"; the count shows that one click opened one more document.
  ASSERT_EQ((*desktop_)->OpenedDocuments().size(), 2);
  EXPECT_EQ((*desktop_)->OpenedDocuments().last(), folder + QStringLiteral("/fuera.pdf"));
  EXPECT_EQ(ReadFile(folder + QStringLiteral("/fuera.pdf")), QStringLiteral("%PDF-1.4 fuera"));
  // The shared temporary folder is not used.
  EXPECT_EQ(QDir(Path(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList());
  EXPECT_TRUE((*desktop_)->MessageTexts().isEmpty()) << (*desktop_)->MessageTexts().join(u'|').toStdString();
}

namespace {

// A service that answers its check with a code of its own.
class OfflineService final : public brivel::docservice::DocumentService {
 public:
  // Answers at once, whatever the key and the cancel flag say. The code 7 and the text must both
  // turn up in the screen's message.
  brivel::docservice::FetchedDocument Fetch(const brivel::docservice::DocumentKey&,
                                            const brivel::docservice::CancelFlag&) override {
    brivel::docservice::FetchedDocument d;
    d.status = brivel::docservice::FetchStatus::kOffline;
    d.code = 7;
    d.text = QStringLiteral("Servicio en mantenimiento");
    return d;
  }
};

}  // namespace

// Goes through the ways a fetch can fail, each with one message, nothing opened and nothing left
// in the folder, and ends with a document that was fetched but that no program opens.
TEST_F(InterfaceLogScreen, VisualizarTellsEveryFailureAndWritesOrOpensNothing) {
  AddUser(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("D"), QStringLiteral("SSSSSNNNN"),
          {1, 2});
  AddLogRow(1, 1, QStringLiteral("informe.pdf"), "%PDF-1.4 informe");
  // With no content, this is the row for which the service answers without a document.
  AddLogRow(1, 2, QStringLiteral("vacio.pdf"), "");
  AddLogRow(2, 5, QStringLiteral("caribe.pdf"), "%PDF-1.4 caribe");
  // Rows 3 and 4 are inserted directly: 3 names a document the service was not given, and 4 has a
  // null EXP_DOCU, so its key is incomplete.
  Sql(QStringLiteral(
      "INSERT INTO GN_LGPAV (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGE, COD_RETO, MEN_RETO, "
      "RAD_DOCU, EXP_DOCU, IDE_DOCU, NOM_FILE) VALUES ('INTERFAZ', '2026-12-02 10:00:00', 'A', 1, 3, 1, "
      "'Sin documento', 99, 'EXP-99', 99, 'perdido.pdf'), ('INTERFAZ', '2026-12-02 10:00:00', 'A', 1, 4, "
      "1, 'Sin expediente', 98, NULL, 98, 'incompleto.pdf')"));
  ASSERT_NE(Show(Texts(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("1DSSSSSNNNN"))),
            nullptr);
  // Kept in a variable because the same address is set for company 2 and expected inside the last
  // message.
  const QString dead = DeadUrl();
  SetServiceAddress(1, DocsimUrl());
  SetServiceAddress(2, dead);
  // The addresses are read when the company changes.
  SelectCompany(QStringLiteral("2"));
  SelectCompany(QStringLiteral("1"));
  auto* visualizar = Child<QPushButton>("SpdBttnPreview");
  ASSERT_NE(visualizar, nullptr);
  const struct Case {
    const char* what;
    const char* company;
    // Counted from 1, as SetRecNo takes it: in company 1 it equals the sequence, while in company
    // 2 row 1 is sequence 5.
    int row;  // in the company's rows ordered by sequence
    bool offline;
    QString message;
  } cases[] = {
      {"document the service does not have", "1", 3, false,
       QStringLiteral(
           "El servicio de documentos no entregó el documento: No existe un documento con el radicado, "
           "expediente e identificador indicados")},
      {"service answers without a document", "1", 2, false,
       QStringLiteral(
           "El documento no se encontró en el servicio de documentos (radicado 20260002, expediente "
           "EXP-2, identificador 700002)")},
      {"row without its file number", "1", 4, false,
       QStringLiteral(
           "El registro no tiene radicado, expediente e identificador del documento: no hay documento "
           "para visualizar")},
      {"service answers its check with another code", "1", 1, true,
       QStringLiteral("El servicio de documentos no está disponible (código 7): Servicio en mantenimiento")},
      {"service that does not answer", "2", 1, false,
       QStringLiteral("No fue posible comunicarse con el servicio de documentos: Nada atiende en ") + dead +
           QStringLiteral(": el servicio está detenido o la dirección es otra.\rDetalle técnico: ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (*desktop_)->ClearRecords();
    SelectCompany(QString::fromLatin1(c.company));
    QueryLog(QStringLiteral("WHERE COD_EMPR = ") + QString::fromLatin1(c.company));
    LogDataSet()->SetRecNo(c.row);
    Pump();
    std::shared_ptr<brivel::docservice::DocumentService> previous;
    // Replaces the real service for this one click and keeps the previous one. No assertion that
    // could leave the test stands before it is put back, so later cases reach the real one.
    if (c.offline) previous = brivel::docservice::SetDocumentService(std::make_shared<OfflineService>());
    visualizar->click();
    Pump();
    if (c.offline) brivel::docservice::SetDocumentService(previous);
    // Exactly one message for each failure; the assertion also protects the call to first below.
    ASSERT_EQ((*desktop_)->MessageTexts().size(), 1) << (*desktop_)->MessageTexts().join(u'|').toStdString();
    // Compares the beginning, because the message of the service that does not answer goes on with
    // a technical detail that is not fixed.
    EXPECT_TRUE((*desktop_)->MessageTexts().first().startsWith(c.message))
        << (*desktop_)->MessageTexts().first().toStdString();
    EXPECT_TRUE((*desktop_)->OpenedDocuments().isEmpty());
    // Hidden files are listed too, so a partly written document under a dotted name would also be
    // noticed.
    EXPECT_EQ(QDir(DocumentFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
  }

  // A document no program opens: it stays in the private folder and the message says where.
  (*desktop_)->ClearRecords();
  SelectCompany(QStringLiteral("1"));
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  (*desktop_)->SetOpenSucceeds(false);
  // The fetch succeeds this time and just the opening fails, so unlike in the cases above the file
  // has to remain.
  visualizar->click();
  Pump();
  const QString file = DocumentFolder() + QStringLiteral("/informe.pdf");
  EXPECT_EQ(
      (*desktop_)->MessageTexts(),
      QStringList{QStringLiteral("No hay un programa para abrir los archivos de tipo .pdf; el documento "
                                 "quedó en ") +
                  file});
  EXPECT_EQ(ReadFile(file), QStringLiteral("%PDF-1.4 informe"));
}

// Clicks "Visualizar" against a service that stays silent and acts from a timer while that click
// is still waiting: it looks at the modal window, tries the screen behind it and cancels.
TEST_F(InterfaceLogScreen, VisualizarFetchesBehindAModalWindowAndCancelLeavesNothing) {
  AddUser(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("D"), QStringLiteral("SSSSSNNNN"),
          {1, 2});
  AddLogRow(1, 1, QStringLiteral("informe.pdf"), "%PDF-1.4 informe");
  // A service that takes the request and never answers.
  QTcpServer hung;
  // Port 0 lets the system choose a free one, which is read back for the address below.
  ASSERT_TRUE(hung.listen(QHostAddress::LocalHost, 0));
  // Keeps the accepted connections open and unanswered. The sockets belong to the server, which
  // deletes them, so the list just refers to them.
  std::vector<QTcpSocket*> held;
  QObject::connect(&hung, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* socket = hung.nextPendingConnection()) held.push_back(socket);
  });
  ASSERT_NE(Show(Texts(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("1DSSSSSNNNN"))),
            nullptr);
  SetServiceAddress(1,
                    QStringLiteral("http://127.0.0.1:%1/SHTTPRIOServiceManager.svc").arg(hung.serverPort()));
  // The address was set after the screen started and is read at a change of company, hence the way
  // to 2 and back.
  SelectCompany(QStringLiteral("2"));
  SelectCompany(QStringLiteral("1"));
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));

  // While the fetch waits, the interface runs, the window is modal and a click on the screen
  // waits too; "Cancelar" ends the wait.
  QString window, label;
  // The starting values are the failing ones: if the timer finds no modal window, the checks after
  // the click fail instead of passing by default.
  bool modal = false, panelOpened = true;
  // Has to be set before the click, which does not return until the fetch window is gone; the
  // timer fires in the event loop that runs meanwhile.
  QTimer::singleShot(300, [&] {
    QWidget* shown = QApplication::activeModalWidget();
    if (!shown) return;
    window = shown->objectName();
    modal = shown->isModal() && shown->isVisible();
    if (auto* text = shown->findChild<QLabel*>(QStringLiteral("LblDocumento"))) label = text->text();
    // A click as the window system delivers it, on the screen's date button.
    QToolButton* date = Child<QToolButton>("SpFiltroFecha");
    // Sent to the top-level window with the button's centre mapped to its coordinates, so that the
    // modal window can block it.
    QTest::mouseClick(screen_->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      date->mapTo(screen_->window(), date->rect().center()));
    // Read before cancelling, while the fetch window still blocks the screen.
    panelOpened = Shown("PnlFecFilt");
    if (auto* cancel = shown->findChild<QPushButton*>(QStringLiteral("BtnCancelar")))
      QTest::mouseClick(cancel, Qt::LeftButton);
  });
  QElapsedTimer clock;
  clock.start();
  Child<QPushButton>("SpdBttnPreview")->click();
  // Includes the 300 ms before the cancel. The service does not answer, so the click returns in
  // time just because "Cancelar" ended the wait.
  EXPECT_LT(clock.elapsed(), brivel::testing::BoundMs(5000));  // a hang bound
  EXPECT_EQ(window, QStringLiteral("DocumentFetchWindow"));
  EXPECT_TRUE(modal);
  EXPECT_TRUE(label.contains(QStringLiteral("informe.pdf"))) << label.toStdString();
  EXPECT_FALSE(panelOpened);
  Pump();
  // The blocked click must have been dropped, not kept and delivered once the window closed.
  EXPECT_FALSE(Shown("PnlFecFilt"));
  // The same click once the window is gone reaches the button.
  QToolButton* date = Child<QToolButton>("SpFiltroFecha");
  // Counterpart to the blocked click: the position is the same and now the panel opens, which
  // shows that the modal window, not a wrong position, stopped the first one.
  QTest::mouseClick(screen_->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    date->mapTo(screen_->window(), date->rect().center()));
  Pump();
  EXPECT_TRUE(Shown("PnlFecFilt"));

  // The service answers at last (its connections close): what comes back is dropped.
  for (QTcpSocket* socket : held) socket->close();
  // Closing the connections ends the abandoned request, and half a second of event handling gives
  // its late result time to arrive; no document, message or file may come of it.
  hung.close();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500) Pump();
  EXPECT_TRUE((*desktop_)->OpenedDocuments().isEmpty());
  EXPECT_TRUE((*desktop_)->MessageTexts().isEmpty()) << (*desktop_)->MessageTexts().join(u'|').toStdString();
  EXPECT_EQ(QDir(DocumentFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
}

// Runs the menu commands one after another on the same screen. The recorded messages and documents
// are not cleared between them, so later checks use the next index or count.
TEST_F(InterfaceLogScreen, ColumnSumHelpAndAboutFromTheMenus) {
  AddUser(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("D"), QStringLiteral("SSSSSNNNN"),
          {1});
  AddLogRow(1, 4, QStringLiteral("a.pdf"), "a");
  AddLogRow(1, 38, QStringLiteral("b.pdf"), "b");
  // The program code is stored as 'kgnlgpav' while the screen calls itself KGnLgpav; help has to
  // find the row all the same and take its path below the help folder.
  Sql(QStringLiteral(
      "INSERT INTO GN_PROGR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_PROG, NOM_PROG, RTF_HELP) "
      "VALUES ('BRIVEL', '2026-12-01 00:00:00', 'A', 'kgnlgpav', 'Log', 'generales/KGnLgpav.pdf')"));
  ASSERT_NE(Show(Texts(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("1DSSSSSNNNN"))),
            nullptr);
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  auto* grid = Child<QTableView>("DBGFrm");
  auto* sum = Child<QAction>("MnuSumatoria");
  ASSERT_NE(sum, nullptr);

  // The server sums the screen's own query: 4 + 38 over "Secuencial".
  grid->setCurrentIndex(GridModel()->index(0, 1));
  // The current cell chooses the column: index 1 is "Secuencial", whose two rows add up to 42.
  sum->trigger();
  Pump();
  EXPECT_EQ((*desktop_)->MessageTexts(), QStringList{QStringLiteral("Secuencial : 42")});
  // A text column has no sum.
  grid->setCurrentIndex(GridModel()->index(0, 5));
  sum->trigger();
  Pump();
  // The second message so far. If it is missing, value gives an empty text and the comparison
  // fails, where an index out of range would stop the program.
  EXPECT_EQ((*desktop_)->MessageTexts().value(1),
            QStringLiteral("Funcionalidad No Aplica Para Este Tipo de Dato!!!"));

  // Help: while the program's document is not in the help folder, the missing-help page names it
  // and a message says so; once it is there, it is handed to the desktop.
  const QString document = QDir::cleanPath(Path(QStringLiteral("root/Ayuda/generales/KGnLgpav.pdf")));
  Child<QAction>("Ayuda1")->trigger();
  Pump();
  EXPECT_TRUE((*desktop_)->OpenedDocuments().isEmpty());
  // The page must name the full path where the document was looked for, the same one as in the
  // message.
  EXPECT_TRUE(ReadFile(Path(QStringLiteral("root/kdblocal/errayuda.html"))).contains(document));
  EXPECT_EQ((*desktop_)->MessageTexts().value(2),
            QStringLiteral("No fue posible localizar el archivo de ayuda seleccionado: ") + document);
  // An empty file is enough: help checks that it exists and passes its path on.
  QDir().mkpath(QFileInfo(document).absolutePath());
  QFile(document).open(QIODevice::WriteOnly);
  Child<QAction>("Ayuda1")->trigger();
  Pump();
  ASSERT_EQ((*desktop_)->OpenedDocuments().size(), 1);
  EXPECT_EQ((*desktop_)->OpenedDocuments().last(), document);
  // A name that leaves the help folder only writes the missing-help page.
  Sql(QStringLiteral("UPDATE GN_PROGR SET RTF_HELP = '../../secreto.pdf'"));
  Child<QAction>("Ayuda1")->trigger();
  Pump();
  // Still the one document opened before: the path that climbs out of the help folder is not
  // handed to the desktop.
  EXPECT_EQ((*desktop_)->OpenedDocuments().size(), 1);
  EXPECT_TRUE(
      ReadFile(Path(QStringLiteral("root/kdblocal/errayuda.html"))).contains(QStringLiteral("<html>")));

  // The about box shows the screen's identity and the server's version.
  (*desktop_)->QueueModal([](QWidget& box) {
    // Runs inside the box while it is open, since the handler was queued before the command; the
    // value returned becomes the result of the modal window.
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("lblArchivo"))->text(), QStringLiteral("KGnLgpav"));
    EXPECT_FALSE(box.findChild<QLabel*>(QStringLiteral("nVersionServidor"))->text().isEmpty());
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("nVersionCliente"))->text(), QStringLiteral("1.0.0"));
    return 1;
  });
  Child<QAction>("AcercadeBriveL1")->trigger();
  Pump();
  // Also proves that the box really opened, without which the checks in the queued handler would
  // not have run.
  EXPECT_EQ((*desktop_)->ModalForms(), QStringList{QStringLiteral("FrmGnAcerc")});
}

// Filters by an inclusive range of days, then changes a grid colour and closes the screen to see
// that the choice is offered and stored.
TEST_F(InterfaceLogScreen, AuditDateFilterAndChangedGridColoursOnClose) {
  AddUser(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("D"), QStringLiteral("SSSSSNNNN"),
          {1});
  AddLogRow(1, 1, QStringLiteral("a.pdf"), "a");
  AddLogRow(1, 2, QStringLiteral("b.pdf"), "b");
  AddLogRow(1, 3, QStringLiteral("c.pdf"), "c");
  // Rows 2 and 3 stand on either side of the end of the range: 23:30 on the last day belongs to
  // it, midnight of the next day does not.
  Sql(QStringLiteral("UPDATE GN_LGPAV SET ACT_HORA = '2026-12-31 23:30:00' WHERE RMT_LOGE = 2"));
  Sql(QStringLiteral("UPDATE GN_LGPAV SET ACT_HORA = '2027-01-01 00:00:00' WHERE RMT_LOGE = 3"));
  ASSERT_NE(Show(Texts(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("1DSSSSSNNNN"))),
            nullptr);

  // December only: the last day counts whole, the first of January does not.
  Child<QToolButton>("SpFiltroFecha")->click();
  Pump();
  ASSERT_TRUE(Shown("PnlFecFilt"));
  auto* from = Child<QLineEdit>("EdtFecIfil");
  auto* to = Child<QLineEdit>("EdtFecFfil");
  ASSERT_NE(from, nullptr);
  ASSERT_NE(to, nullptr);
  // Written by the library's own date routine, so the fields hold a date in the format the program
  // uses.
  from->setText(rtl::DateToStr(QDate(2026, 12, 1)));
  to->setText(rtl::DateToStr(QDate(2026, 12, 31)));
  Child<QToolButton>("SpFecFiltr")->click();
  Pump();
  EXPECT_TRUE((*desktop_)->MessageTexts().isEmpty()) << (*desktop_)->MessageTexts().join(u'|').toStdString();
  // Rows 1 and 2. Taking the end date as midnight would lose row 2, and including the following
  // midnight would add row 3.
  EXPECT_EQ(GridModel()->rowCount(), 2);
  EXPECT_FALSE(Shown("PnlFecFilt"));

  // A colour chosen from the grid's menu is offered for keeping when the screen closes.
  auto* popup = Child<QMenu>("PpMGrilla");
  ASSERT_NE(popup, nullptr);
  QAction* rowA = nullptr;
  // The entry is found by its visible text, so renaming it in the menu makes the assertion below
  // fail.
  for (QAction* action : popup->actions())
    if (action->text() == QStringLiteral("Color Fila A")) rowA = action;
  ASSERT_NE(rowA, nullptr);
  (*desktop_)->QueueColor(QColor(Qt::red));
  // The colour was queued first because the command asks for it while it runs.
  rowA->trigger();
  (*desktop_)->QueueAnswer(brivel::MsgResult::Yes);
  // Closing asks the question and takes the queued Yes, which is why the answer has to be ready
  // before this call.
  Unload();
  ASSERT_FALSE((*desktop_)->Messages().empty());
  EXPECT_EQ((*desktop_)->Messages().back().request.text,
            QStringLiteral("Desea Guardar La Nueva Configuración de Colores de La Grilla"));
  // The colour is stored by name: pure red becomes clRed.
  EXPECT_TRUE(
      ReadFile(Path(QStringLiteral("root/Version/textos.ini"))).contains(QStringLiteral("ColorFilaA=clRed")));
}

// Starts the screen with each kind of server text and looks at where the connection went and which
// calls were made on it.
TEST_F(InterfaceLogScreen, ProtocolChoosesTheServerAndWhetherItLearnsTheHostsComputer) {
  struct Case {
    const char* protocol;
    const char* server;
    const char* classId;
    bool setAppserver;
    int port;  // where the connection went
  } cases[] = {
      {"DCOM", "127.0.0.1", "{7FEE1370-313A-4963-B17C-7FC81F64B205}", false, 21100},
      // The networked server's port as a script writes it into the registry.
      {"TCP", "127.0.0.1", "{907B211F-16A9-4557-B3AA-A2F27DB79C17}", true, 52022},
      // A port the host names wins over the registry's.
      {"TCP", "127.0.0.1:52011", "{907B211F-16A9-4557-B3AA-A2F27DB79C17}", true, 52011},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    SCOPED_TRACE(c.protocol);
    AddUser(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("D"), QStringLiteral("SSSSSNNNN"),
            {1});
    QDir().mkpath(Path(QStringLiteral("config/Brivel")));
    QFile registry(Path(QStringLiteral("config/Brivel/registry.ini")));
    ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
    // Written for every case, the DCOM one included: the entry belongs to the networked server's
    // class, so DCOM must still go to 21100.
    registry.write(
        "[HKEY_CLASSES_ROOT\\CLSID\\{907B211F-16A9-4557-B3AA-A2F27DB79C17}]\n"
        "ProgID=\"KGnLgpavBD.KGnLgpav\"\nPort=dword:52022\n");
    // Closed so that the content is on disk before the screen reads it.
    registry.close();
    LoadTexts texts = Texts(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("1DSSSSSNNNN"));
    texts.protocol = QString::fromLatin1(c.protocol);
    texts.server = QString::fromLatin1(c.server);
    ASSERT_NE(Show(texts), nullptr);
    ASSERT_FALSE(targets_.empty());
    EXPECT_EQ(targets_.front().classId, QString::fromLatin1(c.classId));
    EXPECT_EQ(targets_.front().host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(targets_.front().port, c.port);
    ASSERT_FALSE(calls_.empty());
    // Set_Appserver, when made, comes before the login and carries the protocol and the computer.
    const bool first = calls_.front().first == QLatin1String("Set_Appserver");
    // Being the first call of all puts it before the login; for DCOM the first call must be
    // another one.
    EXPECT_EQ(first, c.setAppserver);
    if (first) {
      // The server text is passed on as the host wrote it, port included.
      EXPECT_EQ(calls_.front().second, (QStringList{QStringLiteral("TCP"), QString::fromLatin1(c.server)}));
    }
    const auto login = std::find_if(calls_.begin(), calls_.end(), [](const auto& call) {
      return call.first == QLatin1String("ProgramLogin");
    });
    EXPECT_NE(login, calls_.end());
    // Checking the first call would miss a later one, so the total is counted too: one for TCP and
    // none for DCOM.
    EXPECT_EQ(std::count_if(calls_.begin(), calls_.end(),
                            [](const auto& call) { return call.first == QLatin1String("Set_Appserver"); }),
              c.setAppserver ? 1 : 0);
    TearDown();
    SetUp();
  }
}

// With criteria from the host the screen queries at once instead of opening empty, and it
// announces itself with another message than in the hand-shake.
TEST_F(InterfaceLogScreen, HostCriteriaOpenTheScreenOnTheirRowsAndTellTheAdministrator) {
  AddUser(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("D"), QStringLiteral("SSSSSNNNN"),
          {1});
  AddLogRow(1, 1, QStringLiteral("a.pdf"), "a");
  AddLogRow(1, 2, QStringLiteral("b.pdf"), "b");
  QWidget admon;
  const HWND admonHandle = RegisterWindow(&admon, QStringLiteral("TFrmAdmon"));
  std::vector<UINT> received;
  SetWindowMessageHandler(admonHandle, [&received](UINT msg, WPARAM, LPARAM) {
    received.push_back(msg);
    return LRESULT(0);
  });
  LoadTexts texts = Texts(QStringLiteral("DIANA"), QStringLiteral("d1"), QStringLiteral("1DSSSSSNNNN"));
  // Matches one of the two rows above, so an ignored criterion would show as two rows or none.
  texts.criteria = QStringLiteral("RMT_LOGE = 2");
  Application().SetTitle(QStringLiteral("BriveL"));  // the host's title, until the screen's replaces it
  ASSERT_NE(Show(texts), nullptr);
  EXPECT_TRUE((*desktop_)->MessageTexts().isEmpty()) << (*desktop_)->MessageTexts().join(u'|').toStdString();
  ASSERT_EQ(GridModel()->rowCount(), 1);
  EXPECT_EQ(LogDataSet()->FieldByName(QStringLiteral("RMT_LOGE"))->AsInteger(), 2);
  // Opened from a link: the administrator learns the window, the registry the title of the moment.
  EXPECT_EQ(received, std::vector<UINT>{WM_USER + 6});
  TRegistry registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\BRIVEL")));
  // The title set before Show, not "Log Interface Miravel/Pavik": the screen must store it before
  // it puts its own in place.
  EXPECT_EQ(registry.ReadString(QStringLiteral("VINCULOS")), QStringLiteral("BriveL"));
}

// Triggers the four group commands as a user who holds every right, so that a refusal can come
// from the read-only query and not from missing rights.
TEST_F(InterfaceLogScreen, GroupCommandsOfAReadOnlyLogChangeNothing) {
  // Every right, group operations included: the log stays as it is.
  AddUser(QStringLiteral("TODO"), QStringLiteral("c1"), QStringLiteral("C"), QStringLiteral("SSSSSSSSS"),
          {1});
  ASSERT_NE(Show(Texts(QStringLiteral("TODO"), QStringLiteral("c1"), QStringLiteral("1CSSSSSSSSS"))),
            nullptr);
  // Added with the screen already open, since the query that follows is what loads them.
  AddLogRow(1, 1, QStringLiteral("uno.pdf"), "uno");
  AddLogRow(1, 2, QStringLiteral("dos.pdf"), "dos");
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  (*desktop_)->ClearRecords();
  // Refused before any question or grid.
  for (const char* item : {"LogGeneral1", "LogRegistro1", "LogGeneral2", "LogRegistro2"}) {
    auto* action = Child<QAction>(item);
    ASSERT_NE(action, nullptr);
    action->trigger();
    Pump();
  }
  // One refusal for each of the four commands and no other message, so no question came before
  // them.
  EXPECT_EQ((*desktop_)->MessageTexts(),
            QStringList(4, QStringLiteral("La consulta principal es de solo lectura.")));
  ASSERT_NE(LogDataSet(), nullptr);
  // Counted twice: first the rows the client holds, then those of a new query, so a deletion on
  // either side would be seen.
  EXPECT_EQ(LogDataSet()->RecordCount(), 2);
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  EXPECT_EQ(LogDataSet()->RecordCount(), 2);
}
