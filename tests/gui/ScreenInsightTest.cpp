// The interface-log screen's preview pane, failure summary and document check, driven through
// their widgets against the real server and the real document-service stand-in.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "ScreenFixture.h"
#include "platform/db/TClientDataSet.h"
#include "rtl/DateTimeFormat.h"
#include "tests/support/TimeBounds.h"

namespace {

// Makes a real PDF with two pages, enough to test the page label and the end of the paging.
QByteArray TwoPagePdf() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    // The painter and then the writer are destroyed at the end of this block, which finishes the
    // PDF; before that `bytes` would lack its closing part.
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.drawText(200, 200, QStringLiteral("Primera"));
    writer.newPage();
    painter.drawText(200, 200, QStringLiteral("Segunda"));
  }
  return bytes;
}

// One page, dark all over but its margins: a blank view has no dark pixel.
QByteArray DarkPdf() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), Qt::black);
  }
  return bytes;
}

// Dark pixels of what `w` paints now.
int DarkPixels(QWidget* w) {
  const QImage image = w->grab().toImage();
  int dark = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (qGray(image.pixel(x, y)) < 40) ++dark;
  return dark;
}

QByteArray Png() {
  // The preview test expects a pixmap of exactly 40 by 30, so the pane has to show the image
  // unscaled.
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// ms is a hang bound on a normal build, stretched on slow builds.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < brivel::testing::BoundMs(ms)) QTest::qWait(20);
  return done();
}

// A stand-in of our own for a test that stops it or slows it down.
struct Docsim {
  QProcess process;
  QString url;
  void Start(const QString& root, const QStringList& extra) {
    process.setProgram(qEnvironmentVariable("BRIVEL_BIN_DIR") + QStringLiteral("/brivel-docsim"));
    process.setArguments(
        QStringList{QStringLiteral("--root"), root, QStringLiteral("--port"), QStringLiteral("0")} + extra);
    process.start();
    ASSERT_TRUE(process.waitForStarted(brivel::testing::BoundMs(5000)));
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains('\n') && clock.elapsed() < brivel::testing::BoundMs(10000)) {
      process.waitForReadyRead(200);
      out += process.readAllStandardOutput();
    }
    const qsizetype at = out.indexOf("http://");
    ASSERT_GE(at, 0) << out.toStdString();
    url = QString::fromUtf8(out.mid(at).trimmed());
  }
  ~Docsim() {
    process.kill();
    process.waitForFinished(3000);
  }
};

}  // namespace

class ScreenInsight : public ScreenFixture {
 protected:
  void Fail(int sequence, int code, const QString& message) {
    Sql(QStringLiteral("UPDATE GN_LGPAV SET COD_RETO = ?, MEN_RETO = ? WHERE RMT_LOGE = ?"),
        {code, message, sequence});
  }
  QWidget* TopLevel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
  }
  QString Page() {
    auto* pages = Child<QStackedWidget>("PgcPrevia");
    return pages && pages->currentWidget() ? pages->currentWidget()->objectName() : QString();
  }
  QString PaneMessage() { return Child<QLabel>("LblPrvMensaje")->text(); }
  // Moves to the row of `sequence` and waits for the pane to settle on something other than a
  // fetch in flight.
  void GoTo(int sequence) {
    ASSERT_TRUE(LogDataSet()->Locate(QStringLiteral("RMT_LOGE"), sequence));
    QTest::qWait(200);
    ASSERT_TRUE(WaitFor([this] { return !Child("PrgPrvCarga")->isVisible() || Page() != "PagPrvMensaje"; }));
  }
};

TEST_F(ScreenInsight, PreviewPaneShowsEachKindOfDocumentAndKeepsTheLastOnes) {
  AddLogRow(1, 1, QStringLiteral("informe.pdf"), TwoPagePdf());
  AddLogRow(1, 2, QStringLiteral("sello.png"), Png());
  AddLogRow(1, 3, QStringLiteral("nota.txt"), "Línea uno\nLínea dos\n");
  // The length is given because the zero bytes would end a plain C string early. 8 header bytes
  // and 200 more make the 208 bytes that the size label must show.
  AddLogRow(1, 4, QStringLiteral("datos.zip"),
            QByteArray("PK\x03\x04\x14\x00\x00\x00", 8) + QByteArray(200, '\1'));
  AddLogRow(1, 5, QStringLiteral("perdido.pdf"), "%PDF-1.4 perdido");
  AddLogRow(1, 6, QStringLiteral("otro.pdf"), "%PDF-1.4 otro");
  Sql(QStringLiteral("UPDATE GN_LGPAV SET RAD_DOCU = NULL WHERE RMT_LOGE = 6"));
  // The index still lists document 5, so the service knows it but has no content to hand over.
  ASSERT_TRUE(QFile::remove(docRoot_ + QStringLiteral("/files/5.bin")));
  ShowAs(QString());
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));

  auto* toggle = Child<QToolButton>("SpdBttnVistaPrevia");
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(Shown("PnlVistaPrevia"));
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_TRUE(Shown("PnlVistaPrevia"));
  // The tool button and the menu item have to stay in step, whichever of them was used.
  EXPECT_TRUE(Child<QAction>("MnuVistaPrevia")->isChecked());
  // Kept for the user in the install root.
  EXPECT_TRUE(QFile(Path("root/kdblocal/KGnLgpav.ini")).open(QIODevice::ReadOnly));

  GoTo(1);
  ASSERT_EQ(Page(), QStringLiteral("PagPrvPdf")) << PaneMessage().toStdString();
  EXPECT_EQ(Child<QLabel>("LblPrvPagina")->text(), QStringLiteral("Página 1 de 2"));
  Picture(screen_, "vista-previa-pdf");
  QTest::mouseClick(Child<QToolButton>("BtnPrvSiguiente"), Qt::LeftButton);
  EXPECT_EQ(Child<QLabel>("LblPrvPagina")->text(), QStringLiteral("Página 2 de 2"));
  // Page 2 is the last one, so there is nowhere further to go.
  EXPECT_FALSE(Child("BtnPrvSiguiente")->isEnabled());

  GoTo(2);
  ASSERT_EQ(Page(), QStringLiteral("ScBPrvImagen")) << PaneMessage().toStdString();
  EXPECT_EQ(Child<QLabel>("LblPrvImagen")->pixmap().size(), QSize(40, 30));
  GoTo(3);
  ASSERT_EQ(Page(), QStringLiteral("TxtPrvTexto"));
  EXPECT_EQ(Child<QPlainTextEdit>("TxtPrvTexto")->toPlainText(), QStringLiteral("Línea uno\nLínea dos\n"));
  GoTo(4);
  ASSERT_EQ(Page(), QStringLiteral("PagPrvOtro"));
  EXPECT_EQ(Child<QLabel>("LblPrvNombre")->text(), QStringLiteral("Archivo: datos.zip"));
  EXPECT_EQ(Child<QLabel>("LblPrvTamano")->text(), QStringLiteral("Tamaño: 208 bytes"));
  EXPECT_TRUE(Child<QLabel>("LblPrvTipo")->text().contains(QStringLiteral("zip")));
  EXPECT_TRUE(Shown("BtnPrvVisualizar"));
  GoTo(5);
  EXPECT_EQ(Page(), QStringLiteral("PagPrvMensaje"));
  EXPECT_TRUE(PaneMessage().startsWith(QStringLiteral("El servicio de documentos no entregó el documento")))
      << PaneMessage().toStdString();
  GoTo(6);
  EXPECT_TRUE(PaneMessage().contains(QStringLiteral("no tiene radicado"))) << PaneMessage().toStdString();

  // With the stand-in gone, the documents already shown come from memory; another one is told in
  // the pane, and the grid moves on as before.
  docsim_->kill();
  // Waiting for the end makes sure that the next fetch meets a stopped service.
  docsim_->waitForFinished(3000);
  GoTo(1);
  EXPECT_EQ(Page(), QStringLiteral("PagPrvPdf"));
  GoTo(3);
  EXPECT_EQ(Page(), QStringLiteral("TxtPrvTexto"));
  Sql(QStringLiteral("UPDATE GN_LGPAV SET RAD_DOCU = 20260006 WHERE RMT_LOGE = 6"));
  // The open dataset still holds the empty filing number, so it is queried again. Document 6 was
  // never fetched, so this time the pane has to ask the service and reports that it cannot reach
  // it.
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  GoTo(6);
  EXPECT_TRUE(
      PaneMessage().startsWith(QStringLiteral("No fue posible comunicarse con el servicio de documentos")))
      << PaneMessage().toStdString();
  // A plain Locate is enough here: what counts is that the grid still moves after a failed fetch.
  ASSERT_TRUE(LogDataSet()->Locate(QStringLiteral("RMT_LOGE"), 2));
  EXPECT_EQ(LogDataSet()->FieldByName(QStringLiteral("RMT_LOGE"))->AsInteger(), 2);

  // The menu item hides it again, and that is kept too.
  Child<QAction>("MnuVistaPrevia")->trigger();
  EXPECT_FALSE(Shown("PnlVistaPrevia"));
  QFile ini(Path("root/kdblocal/KGnLgpav.ini"));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  // The setting is kept under the user's code, N standing for the hidden pane.
  EXPECT_TRUE(ini.readAll().contains("DIANA=N"));
}

TEST_F(ScreenInsight, PreviewPaneKeepsShowingThePageWhileTheWindowIsResized) {
  AddLogRow(1, 1, QStringLiteral("oscuro.pdf"), DarkPdf());
  ShowAs(QString());
  screen_->resize(1000, 700);
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  QTest::mouseClick(Child<QToolButton>("SpdBttnVistaPrevia"), Qt::LeftButton);
  GoTo(1);
  ASSERT_EQ(Page(), QStringLiteral("PagPrvPdf")) << PaneMessage().toStdString();
  auto* view = Child<QWidget>("PdfPrvVista");
  ASSERT_TRUE(WaitFor([view] { return DarkPixels(view) > 0; }));
  // A drag of the window's edge: each step repaints before the next one comes.
  for (int step = 1; step <= 12; ++step) {
    screen_->resize(1000 + 15 * step, 700 + 5 * step);
    QApplication::processEvents();
    ASSERT_GT(DarkPixels(view), 0) << "blank after step " << step;
  }
  // Once the drag ends the view's own picture of the new width shows.
  ASSERT_TRUE(WaitFor([this] { return !Shown("PdfPrvVistaQuieta"); }));
  EXPECT_GT(DarkPixels(view), 0);
}

TEST_F(ScreenInsight, FailureSummaryGroupsCausesAndFiltersTheGridToOne) {
  for (int s = 1; s <= 9; ++s) AddLogRow(1, s, QStringLiteral("d%1.pdf").arg(s), "%PDF-1.4");
  Fail(1, 504, QStringLiteral("Timeout after 30 s on 10.1.2.3"));
  Fail(2, 504, QStringLiteral("Timeout after 31 s on 10.1.2.4"));
  Fail(3, 500, QStringLiteral("Timeout after 5 s on 10.9.9.9"));
  // Its cause is another one, though the first cause's pattern catches it.
  Fail(4, 504, QStringLiteral("Timeout after 7 s on host pavik-2"));
  Fail(5, 404, QStringLiteral("El expediente 'EXP-1-1200' no existe; no se pudo DELETE"));
  Fail(6, 404, QStringLiteral("El expediente 'EXP-2-77' no existe; no se pudo DELETE"));
  ShowAs(QString());
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  ASSERT_EQ(GridModel()->rowCount(), 9);

  Child<QAction>("MnuResumenFallos")->trigger();
  QWidget* window = Child("FrmResumenFallos");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  auto* table = window->findChild<QTableWidget*>(QStringLiteral("TblCausas"));
  ASSERT_EQ(table->rowCount(), 3);
  auto cell = [table](int r, int c) { return table->item(r, c)->text(); };
  EXPECT_EQ(cell(0, 0), QStringLiteral("Timeout after <n> s on <n>"));
  EXPECT_EQ(cell(0, 1), QStringLiteral("3"));
  EXPECT_EQ(cell(0, 2), QStringLiteral("50.0 %"));
  EXPECT_EQ(cell(0, 3), QStringLiteral("500, 504"));
  EXPECT_EQ(cell(0, 6), QStringLiteral("1"));
  EXPECT_EQ(cell(1, 0), QStringLiteral("El expediente '…' no existe; no se pudo DELETE"));
  EXPECT_EQ(cell(1, 1), QStringLiteral("2"));
  EXPECT_EQ(cell(2, 0), QStringLiteral("Timeout after <n> s on host pavik-<n>"));
  // First and last times in the session's format, the one the grid shows.
  for (int c : {4, 5}) {
    QDateTime time;
    ASSERT_TRUE(rtl::TryStrToDateTime(cell(0, c), time)) << cell(0, c).toStdString();
    EXPECT_EQ(rtl::DateTimeToStr(time), cell(0, c));
    EXPECT_TRUE(cell(0, c).startsWith(rtl::DateToStr(time.date()))) << cell(0, c).toStdString();
  }
  EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("ChrtCausas")), nullptr);
  EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("ChrtMeses")), nullptr);
  Picture(window, "resumen-fallos");

  struct Case {
    int row;
    QList<int> sequences;
  } cases[] = {{0, {1, 2, 3}}, {1, {5, 6}}, {2, {4}}};
  auto doubleClick = [table](int row) { DoubleClickRow(table, row); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    doubleClick(c.row);
    Pump();
    EXPECT_TRUE((*desktop_)->MessageTexts().isEmpty())
        << (*desktop_)->MessageTexts().join(u'|').toStdString();
    QList<int> shown;
    TClientDataSet* ds = LogDataSet();
    for (ds->First(); !ds->Eof(); ds->Next())
      shown << ds->FieldByName(QStringLiteral("RMT_LOGE"))->AsInteger();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, c.sequences);
    // The filter is a criterion of the QBE button, in the command the reports and exports read.
    EXPECT_TRUE(ds->CommandText().contains(QStringLiteral("MEN_RETO like")))
        << ds->CommandText().toStdString();
  }
  // The QBE dialog shows the cause's criteria; saved from there and accepted, it gives the same rows.
  QString mensaje, codigo;
  (*desktop_)->QueueModal([&](QWidget& w) {
    auto* grid = w.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
    for (int r = 1; grid && r < grid->rowCount(); ++r) {
      if (!grid->item(r, 3)) continue;
      if (grid->item(r, 3)->text() == QLatin1String("MEN_RETO")) mensaje = grid->item(r, 1)->text();
      if (grid->item(r, 3)->text() == QLatin1String("COD_RETO")) codigo = grid->item(r, 1)->text();
    }
    w.findChild<QToolButton*>(QStringLiteral("SpdBttnNueva"))->click();
    w.findChild<QToolButton*>(QStringLiteral("SpdBttnAceptar"))->click();
    return static_cast<QDialog&>(w).result();
  });
  Child<QToolButton>("DBQbe1")->click();
  Pump();
  EXPECT_EQ(codigo, QStringLiteral("<> 0"));
  EXPECT_EQ(mensaje, QStringLiteral("EXPR((MEN_RETO like 'Timeout after % s on host pavik-%'))"));
  EXPECT_EQ(GridModel()->rowCount(), 1);
  const QStringList saved = QDir(Path("root/Consultas")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(saved.size(), 1);
  QFile query(Path("root/Consultas/") + saved[0] + QStringLiteral("/SQL001.kqb"));
  ASSERT_TRUE(query.open(QIODevice::ReadOnly));
  EXPECT_TRUE(query.readAll().contains("MEN_RETO like"));

  EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("BtnTodos"))->isEnabled());
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("BtnTodos")), Qt::LeftButton);
  EXPECT_EQ(GridModel()->rowCount(), 9);
  EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("BtnTodos"))->isEnabled());

  // After a company change, "Todos" queries the company now chosen, not the one of before.
  AddLogRow(2, 20, QStringLiteral("caribe.pdf"), "%PDF-1.4");
  doubleClick(1);
  Pump();
  EXPECT_EQ(GridModel()->rowCount(), 2);
  SelectCompany(QStringLiteral("2"));
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("BtnTodos")), Qt::LeftButton);
  EXPECT_EQ(GridModel()->rowCount(), 1);
  EXPECT_EQ(LogDataSet()->FieldByName(QStringLiteral("COD_EMPR"))->AsInteger(), 2);
}

TEST_F(ScreenInsight, FailureSummaryReopenedAfterANewQueryKeepsThatQuery) {
  for (int s = 1; s <= 4; ++s) AddLogRow(1, s, QStringLiteral("d%1.pdf").arg(s), "%PDF-1.4");
  Fail(1, 504, QStringLiteral("Timeout after 30 s on 10.1.2.3"));
  Fail(2, 404, QStringLiteral("El expediente 'EXP-1' no existe"));
  Fail(3, 404, QStringLiteral("El expediente 'EXP-2' no existe"));
  ShowAs(QString());
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  ASSERT_EQ(GridModel()->rowCount(), 4);
  Child<QAction>("MnuResumenFallos")->trigger();
  auto* window = Child("FrmResumenFallos");
  ASSERT_NE(window, nullptr);
  auto* table = window->findChild<QTableWidget*>(QStringLiteral("TblCausas"));
  auto* todos = window->findChild<QPushButton*>(QStringLiteral("BtnTodos"));
  auto* estado = window->findChild<QLabel*>(QStringLiteral("LblEstado"));
  ASSERT_TRUE(table && todos && estado);
  ASSERT_EQ(table->rowCount(), 2);
  DoubleClickRow(table, 0);
  Pump();
  ASSERT_EQ(GridModel()->rowCount(), 2);
  window->close();
  Pump();

  // The user's own query, then the window again: it summarises that query and "Todos" keeps it.
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1 AND RMT_LOGE >= 2"));
  ASSERT_EQ(GridModel()->rowCount(), 3);
  Child<QAction>("MnuResumenFallos")->trigger();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(table->rowCount(), 1);
  EXPECT_EQ(estado->text(), QString());
  EXPECT_FALSE(todos->isEnabled());
  todos->click();
  Pump();
  EXPECT_EQ(GridModel()->rowCount(), 3);
  EXPECT_TRUE(LogDataSet()->CommandText().contains(QStringLiteral("RMT_LOGE >= 2")));

  // A drill-down from there goes back to it.
  DoubleClickRow(table, 0);
  Pump();
  EXPECT_EQ(GridModel()->rowCount(), 2);
  ASSERT_TRUE(todos->isEnabled());
  todos->click();
  Pump();
  EXPECT_EQ(GridModel()->rowCount(), 3);
  EXPECT_TRUE((*desktop_)->MessageTexts().isEmpty()) << (*desktop_)->MessageTexts().join(u'|').toStdString();
}

TEST_F(ScreenInsight, DocumentCheckTellsAvailableMissingAndFailedRowsAndExportsThem) {
  for (int s = 1; s <= 12; ++s) AddLogRow(1, s, QStringLiteral("doc%1.pdf").arg(s), "%PDF-1.4 doc");
  ASSERT_TRUE(QFile::remove(docRoot_ + QStringLiteral("/files/4.bin")));                // listed, file gone
  Sql(QStringLiteral("UPDATE GN_LGPAV SET EXP_DOCU = 'EXP-OTRO' WHERE RMT_LOGE = 7"));  // unknown key
  Sql(QStringLiteral("UPDATE GN_LGPAV SET IDE_DOCU = NULL WHERE RMT_LOGE = 9"));        // no filing data
  ShowAs(QString());
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));

  Child<QAction>("MnuVerificarDocumentos")->trigger();
  QWidget* window = Child("FrmVerificarDocumentos");
  ASSERT_NE(window, nullptr);
  auto* table = window->findChild<QTableWidget*>(QStringLiteral("TblResultados"));
  ASSERT_EQ(table->rowCount(), 12);
  auto result = [table](int sequence) {
    for (int r = 0; r < table->rowCount(); ++r)
      if (table->item(r, 0)->text() == QString::number(sequence)) return table->item(r, 5)->text();
    return QStringLiteral("<sin fila>");
  };
  EXPECT_EQ(result(1), QStringLiteral("Disponible"));
  EXPECT_TRUE(result(4).startsWith(QStringLiteral("No encontrado"))) << result(4).toStdString();
  EXPECT_TRUE(result(7).contains(QStringLiteral("No existe un documento"))) << result(7).toStdString();
  EXPECT_TRUE(result(9).startsWith(QStringLiteral("Sin documento"))) << result(9).toStdString();
  EXPECT_EQ(table->item(0, 6)->text(), QStringLiteral("doc1.pdf"));
  EXPECT_TRUE(
      window->findChild<QLabel*>(QStringLiteral("LblResumen"))
          ->text()
          .startsWith(QStringLiteral(
              "Todos los registros de la consulta (12): 9 disponibles, 2 no encontrados, 1 errores")));

  Picture(window, "verificar-documentos");
  // Filtered to the missing ones, exported, and the grid taken to one of them.
  auto* filter = window->findChild<QComboBox*>(QStringLiteral("CmbFiltro"));
  filter->setCurrentIndex(filter->findText(QStringLiteral("No encontrado")));
  ASSERT_EQ(table->rowCount(), 2);
  const QString file = Path("verificacion.txt");
  (*desktop_)->QueueSaveFile(file);
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("BtnExportar")), Qt::LeftButton);
  QFile exported(file);
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(exported.readAll()).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Secuencial\tEmpresa\tRadicado")));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("4\t1\t20260004\tEXP-4\t700004\tNo encontrado")));
  // A file that cannot be written is told, and nothing is left behind.
  const QString unwritable = Path("sin-carpeta/verificacion.txt");
  (*desktop_)->QueueSaveFile(unwritable);
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("BtnExportar")), Qt::LeftButton);
  ASSERT_EQ((*desktop_)->MessageTexts().size(), 1);
  EXPECT_TRUE((*desktop_)->MessageTexts()[0].contains(QStringLiteral("No se puede crear el archivo")))
      << (*desktop_)->MessageTexts()[0].toStdString();
  EXPECT_FALSE(QFile::exists(unwritable));
  (*desktop_)->ClearRecords();
  table->selectRow(1);
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("BtnIrRegistro")), Qt::LeftButton);
  EXPECT_EQ(LogDataSet()->FieldByName(QStringLiteral("RMT_LOGE"))->AsInteger(), 9);
  EXPECT_TRUE((*desktop_)->MessageTexts().isEmpty()) << (*desktop_)->MessageTexts().join(u'|').toStdString();

  // Rows chosen in the grid are the only ones checked.
  auto* grid = Child<QTableView>("DBGFrm");
  grid->selectionModel()->select(GridModel()->index(1, 5), QItemSelectionModel::ClearAndSelect);
  grid->selectionModel()->select(GridModel()->index(3, 5), QItemSelectionModel::Select);
  Child<QAction>("MnuVerificarDocumentos")->trigger();
  filter->setCurrentIndex(0);
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("2"));
  EXPECT_EQ(result(4), table->item(1, 5)->text());
  EXPECT_TRUE(result(4).startsWith(QStringLiteral("No encontrado")));

  // From the detail view the grid's selection is out of sight: the record shown is the one checked.
  LogDataSet()->SetRecNo(3);
  Child<QToolButton>("SpeedButton1")->click();
  ASSERT_FALSE(grid->isVisible());
  Child<QAction>("MnuVerificarDocumentos")->trigger();
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("3"));
  EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("LblResumen"))
                  ->text()
                  .startsWith(QStringLiteral("Registro actual (1): ")));
  Child<QToolButton>("SpeedButton1")->click();
}

TEST_F(ScreenInsight, DocumentCheckSurvivesAStandInThatStopsAndStopsOnRequest) {
  for (int s = 1; s <= 40; ++s) AddLogRow(1, s, QStringLiteral("doc%1.pdf").arg(s), "%PDF-1.4 doc");
  Docsim slow;
  slow.Start(docRoot_, {QStringLiteral("--fault"), QStringLiteral("slow"), QStringLiteral("--delay"),
                        QStringLiteral("400")});
  ShowAs(slow.url);
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));

  // The stand-in stops while the first checks are in flight: the check ends anyway, every row has
  // a result, the ones after the stop are errors, and the progress window counted them.
  int errors = -1;
  QString lastTime;  // "Ultimo tiempo Registrado" once the first check ended
  // It stops once the progress window counts the first eight (or after five seconds at the latest,
  // stretched on slow builds).
  QTimer watch;
  QElapsedTimer since;
  since.start();
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* progress = TopLevel("FrmInfoP50Verificar");
    const int counted = progress ? progress->findChild<QLabel*>(QStringLiteral("LItemActual"))
                                       ->text()
                                       .section(QStringLiteral(" de "), 0, 0)
                                       .toInt()
                                 : 0;
    if (progress && counted > 1 && lastTime.isEmpty())  // the first one has ended by then
      lastTime = progress->findChild<QLabel*>(QStringLiteral("LUltimoTiempo"))->text();
    if (counted < 8 && since.elapsed() < brivel::testing::BoundMs(5000)) return;
    if (progress)
      errors = progress->findChild<QLabel*>(QStringLiteral("LNumeroDeErroresProducidos")) ? 0 : -2;
    slow.process.kill();
    watch.stop();
  });
  watch.start();
  QElapsedTimer clock;
  clock.start();
  Child<QAction>("MnuVerificarDocumentos")->trigger();
  EXPECT_LT(clock.elapsed(), brivel::testing::BoundMs(15000));  // a hang bound
  EXPECT_EQ(errors, 0);  // the progress window was up while the check ran
  // Each check waited 400 ms for its answer on another thread: that is the time the window shows.
  const QRegularExpressionMatch time =
      QRegularExpression(QStringLiteral("^(\\d+)m:(\\d+)s:(\\d+)ms$")).match(lastTime);
  ASSERT_TRUE(time.hasMatch()) << lastTime.toStdString();
  EXPECT_GE(time.captured(1).toInt() * 60000 + time.captured(2).toInt() * 1000 + time.captured(3).toInt(),
            400)
      << lastTime.toStdString();
  QWidget* window = Child("FrmVerificarDocumentos");
  ASSERT_NE(window, nullptr);
  auto* table = window->findChild<QTableWidget*>(QStringLiteral("TblResultados"));
  ASSERT_EQ(table->rowCount(), 40);
  int available = 0, failed = 0;
  for (int r = 0; r < 40; ++r) {
    const QString text = table->item(r, 5)->text();
    available += text == QLatin1String("Disponible");
    failed += text != QLatin1String("Disponible") && !text.startsWith(QStringLiteral("Sin verificar"));
  }
  EXPECT_GE(available, 8);
  EXPECT_GT(failed, 0);
  EXPECT_EQ(available + failed, 40);

  // "Detener Proceso" while slow requests wait: no more are sent and the rest stay unchecked.
  Docsim slower;
  slower.Start(docRoot_, {QStringLiteral("--fault"), QStringLiteral("slow"), QStringLiteral("--delay"),
                          QStringLiteral("3000")});
  Sql(QStringLiteral("UPDATE GN_WEBSE SET WES_URLU = ? WHERE COD_EMPR = 1"), {slower.url});
  SelectCompany(QStringLiteral("2"));
  SelectCompany(QStringLiteral("1"));
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  QTimer::singleShot(300, [&] {
    if (QWidget* progress = TopLevel("FrmInfoP50Verificar"))
      QTest::mouseClick(progress->findChild<QPushButton*>(QStringLiteral("BtnDetenerProceso")),
                        Qt::LeftButton);
  });
  clock.restart();
  Child<QAction>("MnuVerificarDocumentos")->trigger();
  // Forty requests of 3 s each would take far longer than this, stretched or not.
  EXPECT_LT(clock.elapsed(), brivel::testing::BoundMs(2500));
  ASSERT_EQ(table->rowCount(), 40);
  for (int r = 0; r < 40; ++r)
    EXPECT_TRUE(table->item(r, 5)->text().startsWith(QStringLiteral("Sin verificar"))) << r;
  EXPECT_TRUE(
      window->findChild<QLabel*>(QStringLiteral("LblResumen"))->text().contains(QStringLiteral("detenido")));
}

TEST_F(ScreenInsight, PreviewFetchInFlightGivesWayToTheNextRowAndNeverHoldsTheGrid) {
  AddLogRow(1, 1, QStringLiteral("lento.txt"), "primero");
  AddLogRow(1, 2, QStringLiteral("siguiente.txt"), "segundo");
  Docsim slow;
  // The fetch outlasts the grid's bound below on every build.
  slow.Start(docRoot_, {QStringLiteral("--fault"), QStringLiteral("slow"), QStringLiteral("--delay"),
                        QString::number(brivel::testing::BoundMs(1500))});
  ShowAs(slow.url);
  QueryLog(QStringLiteral("WHERE COD_EMPR = 1"));
  Child<QAction>("MnuVistaPrevia")->trigger();
  ASSERT_TRUE(LogDataSet()->Locate(QStringLiteral("RMT_LOGE"), 1));
  ASSERT_TRUE(WaitFor([this] { return Shown("PrgPrvCarga"); }, 3000));
  EXPECT_TRUE(PaneMessage().contains(QStringLiteral("lento.txt"))) << PaneMessage().toStdString();
  // The grid moves at once; the pane drops the first fetch and asks for the second row's.
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(LogDataSet()->Locate(QStringLiteral("RMT_LOGE"), 2));
  EXPECT_LT(clock.elapsed(), brivel::testing::BoundMs(500));
  ASSERT_TRUE(WaitFor([this] { return PaneMessage().contains(QStringLiteral("siguiente.txt")); }, 3000));
  ASSERT_TRUE(WaitFor([this] { return Page() == QLatin1String("TxtPrvTexto"); }, 10000))
      << PaneMessage().toStdString();
  EXPECT_EQ(Child<QPlainTextEdit>("TxtPrvTexto")->toPlainText(), QStringLiteral("segundo"));
  // The first fetch, though it ends later, never replaces what the pane shows.
  QTest::qWait(300);
  EXPECT_EQ(Child<QPlainTextEdit>("TxtPrvTexto")->toPlainText(), QStringLiteral("segundo"));
}
