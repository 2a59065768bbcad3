// Saved queries of the QBE dialog under the install root's Consultas folder: writing, reading
// back, the next free name, loading with another date pattern, navigation, renaming and deleting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "controls/StringGrid.h"
#include "platform/InstallRoot.h"
#include "platform/ScriptedDesktopServices.h"
#include "qbe/ConsultasGuardadas.h"
#include "qbe/MasterFormFilters.h"
#include "qbe/UGNDLG.h"
#include "rtl/IniFile.h"
#include "tests/qbe/QStringPrint.h"

// Tests the saved-query side of the dialog by scripting its widgets and then reading the resulting
// files from a temporary install root. The fixture points the root at that directory and describes
// four columns. Write plants files before a run, and Run queues a script, opens the dialog, lets
// the script act on it and ends in cancel. What the files hold afterwards was therefore written
// while the dialog was open, not on acceptance. The empty form class supplies the name under which
// the query folder is found.
class TFrmConsultas : public QWidget {
  Q_OBJECT

 public:
  TFrmConsultas() { setObjectName(QStringLiteral("FrmConsultas")); }
};

namespace {

using namespace brivel::qbe;

class SavedQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root must be set before anything resolves a path, since Folder() and the dialog both
    // work from it.
    qputenv("BRIVEL_ROOT", root.path().toUtf8());
    for (const char* spec :
         {"COD_USUA|S|Usuario", "COD_RETO|I|Codigo Retorno", "FEC_TRAN|D|Fecha", "RMT_LOGE|I|Sec"}) {
      const QStringList parts = QString::fromLatin1(spec).split(u'|');
      // The spec string runs field, type, caption, while the descriptor takes field, caption,
      // type. "COD_RETO|I|Codigo Retorno" thus becomes {COD_RETO, Codigo Retorno, I, ""}.
      campos.push_back(std::make_unique<TCampoQBE>(TCampoQBE{parts[0], parts[2], parts[1], QString()}));
    }
  }
  // A queued answer left over means that a dialog the test counted on was never opened, so its
  // script and the checks in it did not run.
  void TearDown() override { EXPECT_EQ(desktop->PendingAnswers(), 0u); }

  QString Folder() const { return SavedQueryFolder(QStringLiteral("TFrmConsultas")); }

  // Writes the ini sections directly, so a test can plant entries the dialog would not produce,
  // such as a field that is in none of the columns. Ordering entries are keyed by position from 0.
  void Write(const QString& name, const KeyValues& sql, const QStringList& order = {}) {
    rtl::IniFile ini(SavedQueryFile(Folder(), name));
    for (const auto& [k, v] : sql) ini.WriteString(QStringLiteral("SQL"), k, v);
    for (int i = 0; i < order.size(); ++i)
      ini.WriteString(QStringLiteral("ORDER"), QString::number(i), order[i]);
  }

  // Runs the dialog with `script` and cancels it afterwards.
  void Run(const std::function<void(TKQBE&)>& script, const QString& formato = QStringLiteral("dd/mm/yyyy")) {
    TKQBE dialog(&form);
    // Queued before the call below because that call runs the dialog modally and returns only
    // after the script has finished.
    desktop->QueueModal([&](QWidget& w) {
      script(static_cast<TKQBE&>(w));
      return brivel::mrCancel;
    });
    QString sql;
    TFiltrosPersonal filtros;
    dialog.FboGn_LlamarQBE(false, false, formato, false, false, sql, false, static_cast<int>(campos.size()),
                           campos, filtros, QStringLiteral("GN_LGPAV"), false);
  }

  // Row 0 is skipped as the header. Column 3 holds the field name and column 1 the criterion the
  // user types; -1 means that no row has the field.
  static int RowOf(TKQBE& d, const char* campo) {
    for (int r = 1; r < d.StringGrid1->RowCount(); ++r)
      if (d.StringGrid1->Cells(3, r) == QLatin1String(campo)) return r;
    return -1;
  }
  static QStringList Names(TKQBE& d) {
    QStringList names;
    for (int i = 0; i < d.LstVwConsulta->count(); ++i) names << d.LstVwConsulta->item(i)->text();
    return names;
  }

  QTemporaryDir root;
  brivel::ScopedDesktopServices<brivel::ScriptedDesktopServices> desktop;
  TFrmConsultas form;
  TArCamposQBE campos;
};

TEST_F(SavedQueries, NewQueryCreatesTheFolderAndWritesCriteriaAndOrdering) {
  ASSERT_FALSE(QDir(Folder()).exists());
  Run([&](TKQBE& d) {
    EXPECT_EQ(d.Consultas(), 0);
    EXPECT_EQ(d.LstVwConsulta->count(), 0);
    EXPECT_EQ(d.CarpetaConsultas(), brivel::InstallRoot() + QStringLiteral("/Consultas/TFrmConsultas"));
    d.StringGrid1->SetCells(1, RowOf(d, "COD_USUA"), QStringLiteral("AN%"));
    // The ordering buttons work on the selected row, so each field is selected before its
    // direction and the add button are clicked.
    d.StringGrid1->SelectCell(1, RowOf(d, "COD_USUA"));
    d.RdBttnDesc->click();
    d.SpdBtnCriterio->click();
    d.StringGrid1->SelectCell(1, RowOf(d, "COD_RETO"));
    d.RdBttnAsc->click();
    d.SpdBtnCriterio->click();
    d.SpdBttnNueva->click();
    EXPECT_EQ(Names(d), QStringList{QStringLiteral("SQL001")});
    EXPECT_EQ(d.Consultas(), 1);
  });
  const QString file = SavedQueryFile(Folder(), QStringLiteral("SQL001"));
  ASSERT_TRUE(QFile::exists(file));
  // Blank rows are not saved, but the untouched date row is, because it holds the date pattern as
  // its placeholder.
  const KeyValues expected{{"COD_USUA", "AN%"}, {"FEC_TRAN", "dd/mm/yyyy"}};
  EXPECT_EQ(ReadSavedCriteria(file), expected);
  // Ordering keeps the sequence of the clicks, not that of the columns.
  EXPECT_EQ(ReadSavedOrder(file), (QStringList{"COD_USUA - DESC", "COD_RETO - ASC"}));
}

TEST_F(SavedQueries, NewQueryTakesTheNextFreeNameAfterADeletion) {
  Write(QStringLiteral("SQL001"), {{"COD_RETO", "1"}});
  Write(QStringLiteral("SQL002"), {{"COD_RETO", "2"}});
  Run([&](TKQBE& d) {
    EXPECT_EQ(d.Consultas(), 2);
    d.LstVwConsulta->setCurrentRow(0);
    d.SpdBttnBorraConsulta->click();
    EXPECT_EQ(Names(d), QStringList{QStringLiteral("SQL002")});
    EXPECT_EQ(d.Consultas(), 1);
    d.StringGrid1->SetCells(1, RowOf(d, "COD_RETO"), QStringLiteral("3"));
    d.SpdBttnNueva->click();
    // One entry remains after the deletion, yet the new name is SQL003. A name built from the
    // count plus one would be SQL002 and hit the file that was kept.
    EXPECT_EQ(Names(d), (QStringList{"SQL002", "SQL003"}));
  });
  EXPECT_FALSE(QFile::exists(SavedQueryFile(Folder(), QStringLiteral("SQL001"))));
  EXPECT_EQ(ReadSavedCriteria(SavedQueryFile(Folder(), QStringLiteral("SQL002"))),
            (KeyValues{{"COD_RETO", "2"}}));
  EXPECT_EQ(ReadSavedCriteria(SavedQueryFile(Folder(), QStringLiteral("SQL003")))[0],
            (std::pair<QString, QString>{"COD_RETO", "3"}));

  // The master form's filter button lists the same files.
  MasterFormPieces pieces;
  QWidget master;
  // This is a plain QWidget, so only the object name can lead the filters to the TFrmConsultas
  // folder.
  master.setObjectName(QStringLiteral("FrmConsultas"));
  pieces.form = &master;
  MasterFormFilters filters(pieces);
  QMenu menu;
  filters.TBtnFiltroClick(menu);
  QStringList captions;
  for (QAction* a : menu.actions()) captions << a->text();
  EXPECT_EQ(captions, (QStringList{"SQL002", "SQL003"}));
  // With none, the list says so instead of opening nothing.
  QDir(Folder()).removeRecursively();
  filters.TBtnFiltroClick(menu);
  // The menu held two captions before this second call; a single action shows that it is emptied
  // before being filled.
  ASSERT_EQ(menu.actions().size(), 1);
  EXPECT_FALSE(menu.actions()[0]->isEnabled());
  EXPECT_TRUE(menu.actions()[0]->text().startsWith(QStringLiteral("No hay consultas guardadas")));
}

TEST_F(SavedQueries, LoadingReplacesTheGridAndFollowsTheCurrentDatePattern) {
  Write(QStringLiteral("SQL001"), {{"COD_RETO", ">200"}, {"FEC_TRAN", "dd/mm/yyyy"}, {"NO_EXISTE", "1"}},
        {"RMT_LOGE - DESC"});
  Run(
      [&](TKQBE& d) {
        // A leftover value in a column the saved query does not mention; loading has to blank it.
        d.StringGrid1->SetCells(1, RowOf(d, "COD_USUA"), QStringLiteral("X"));
        d.LstVwConsulta->setCurrentRow(0);
        // Setting the current row emits no click, so the signal that loads the query is raised by
        // hand.
        emit d.LstVwConsulta->itemClicked(d.LstVwConsulta->item(0));
        EXPECT_EQ(d.StringGrid1->Cells(1, RowOf(d, "COD_RETO")), QStringLiteral(">200"));
        EXPECT_EQ(d.StringGrid1->Cells(1, RowOf(d, "COD_USUA")), QString());
        EXPECT_EQ(d.StringGrid1->Cells(1, RowOf(d, "FEC_TRAN")), QStringLiteral("yyyy/mm/dd"));
        ASSERT_EQ(d.ListBoxO->count(), 1);
        EXPECT_EQ(d.ListBoxO->item(0)->text(), QStringLiteral("RMT_LOGE - DESC"));
        EXPECT_EQ(d.LstVwConsulta->item(0)->data(Qt::UserRole).toInt(), 1);
      },
      QStringLiteral("yyyy/mm/dd"));
  // Index 1 is the FEC_TRAN entry. Loading also rewrote the stored placeholder in the new pattern,
  // even though the dialog was cancelled.
  EXPECT_EQ(ReadSavedCriteria(SavedQueryFile(Folder(), QStringLiteral("SQL001")))[1].second,
            QStringLiteral("yyyy/mm/dd"));
}

TEST_F(SavedQueries, NavigationStopsAtBothEnds) {
  // Each query stores the last digit of its own name, so the cell tells which one is loaded:
  // SQL002 shows 2.
  for (const char* name : {"SQL001", "SQL002", "SQL003"})
    Write(QString::fromLatin1(name), {{"RMT_LOGE", QString::fromLatin1(name).right(1)}});
  Run([&](TKQBE& d) {
    const int row = RowOf(d, "RMT_LOGE");
    auto shown = [&] { return d.StringGrid1->Cells(1, row); };
    d.SpdBttnSiguiente->click();
    EXPECT_EQ(shown(), QStringLiteral("1"));
    d.SpdBttnSiguiente->click();
    d.SpdBttnSiguiente->click();
    EXPECT_EQ(shown(), QStringLiteral("3"));
    // The cell is blanked so that reloading the third query at the end of the list would be
    // noticed.
    d.StringGrid1->SetCells(1, row, QString());
    d.SpdBttnSiguiente->click();
    EXPECT_EQ(shown(), QString()) << "past the last entry nothing loads";
    // Going back gives 2, which shows that the refused step left the position on the third entry.
    d.SpdBttnAnterior->click();
    EXPECT_EQ(shown(), QStringLiteral("2"));
  });
}

TEST_F(SavedQueries, RenamingMovesTheFileOrKeepsTheOldCaption) {
  Write(QStringLiteral("SQL001"), {{"RMT_LOGE", "1"}});
  Write(QStringLiteral("SQL002"), {{"RMT_LOGE", "2"}});
  Run([&](TKQBE& d) {
    QListWidgetItem* first = d.LstVwConsulta->item(0);
    first->setText(QStringLiteral(" Pagos enero "));
    EXPECT_EQ(first->text(), QStringLiteral("Pagos enero"));
    // A name already taken, a path leading out of the folder and an empty name: each one puts the
    // old caption back.
    for (const char* refused : {"Pagos enero", "../fuera", ""}) {
      d.LstVwConsulta->item(1)->setText(QString::fromLatin1(refused));
      EXPECT_EQ(d.LstVwConsulta->item(1)->text(), QStringLiteral("SQL002")) << refused;
    }
  });
  EXPECT_TRUE(QFile::exists(SavedQueryFile(Folder(), QStringLiteral("Pagos enero"))));
  EXPECT_FALSE(QFile::exists(SavedQueryFile(Folder(), QStringLiteral("SQL001"))));
  EXPECT_TRUE(QFile::exists(SavedQueryFile(Folder(), QStringLiteral("SQL002"))));
  // From Consultas/TFrmConsultas the name "../fuera" would end up here, one level higher.
  EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("Consultas/fuera.kqb"))));
  // One message for each of the three refusals and none for the successful renaming.
  EXPECT_EQ(desktop->Messages().size(), 3u) << desktop->MessageTexts().join(u'|').toStdString();
}

TEST_F(SavedQueries, EnterEndsARenamingAndRunsNothing) {
  Write(QStringLiteral("SQL001"), {{"RMT_LOGE", "1"}});
  bool stillOpen = false;
  Run([&](TKQBE& d) {
    d.show();
    d.activateWindow();
    QApplication::setActiveWindow(&d);
    d.StringGrid1->SetCells(1, RowOf(d, "RMT_LOGE"), QStringLiteral("1"));  // Enter could run it
    d.LstVwConsulta->setCurrentRow(0);
    d.LstVwConsulta->editItem(d.LstVwConsulta->item(0));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // A failed assertion leaves only the lambda; stillOpen then stays false and the check after
    // the run fails as well.
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Pagos marzo"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    QCoreApplication::processEvents();
    // Sampled inside the script, because Run closes the dialog as soon as the script returns.
    stillOpen = d.isVisible() && d.result() == 0;
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(QFile::exists(SavedQueryFile(Folder(), QStringLiteral("Pagos marzo"))));
}

}  // namespace

#include "SavedQueriesTest.moc"
