/*
 * Checks the services through which the program shows messages and dialogs, starts programs and
 * asks about the workstation. The scripted services take their answers from a queue filled
 * beforehand and record what was asked, so a test queues first, runs the code and then reads the
 * records. A scoped object makes such services the ones that Desktop() returns and puts the
 * previous ones back when it ends. The Qt services are tested unattended, where questions get a
 * default answer and dialogs count as cancelled.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPrinter>

#include "platform/DesktopServices.h"
#include "platform/QtDesktopServices.h"
#include "platform/ScriptedDesktopServices.h"

namespace {

using brivel::MsgButtons;
using brivel::MsgIcon;
using brivel::MsgResult;
using brivel::ScriptedDesktopServices;

TEST(ScriptedDesktop, AnswersInOrderAndRecordsEverything) {
  // The code under test reaches the services through Desktop(), the test scripts them through this
  // object. Both have to be the same instance for the queue to have an effect.
  brivel::ScopedDesktopServices<ScriptedDesktopServices> desktop;
  EXPECT_EQ(&brivel::Desktop(), &*desktop);
  desktop->QueueAnswer(MsgResult::No);
  desktop->QueueSaveFile(QStringLiteral("/tmp/salida.txt"));
  // An empty optional stands for a dialog the user cancelled. It still takes its place in the
  // queue.
  desktop->QueueColor(std::nullopt);

  auto& services = brivel::Desktop();
  // A plain message needs no answer.
  EXPECT_EQ(services.MessageBox(QStringLiteral("Listo"), QStringLiteral("BriveL")), MsgResult::Ok);
  // Takes the queued No, which the plain message before it left alone. The answer is returned as
  // queued, even though No is not among the OK and Cancel buttons.
  EXPECT_EQ(services.MessageBox(QStringLiteral("Eliminar Registro ?"), QStringLiteral("BriveL"),
                                MsgIcon::Question, MsgButtons::OkCancel),
            MsgResult::No);
  brivel::FileDialogRequest save;
  save.title = QStringLiteral("BriveL - Exportar ");
  EXPECT_EQ(services.SaveFileName(save), std::optional<QString>(QStringLiteral("/tmp/salida.txt")));
  EXPECT_EQ(services.ChooseColor(Qt::red), std::nullopt);
  EXPECT_TRUE(services.OpenDocument(QStringLiteral("/tmp/doc.pdf")));
  // Makes starting a program report failure. The attempt is recorded all the same, as the check on
  // StartedPrograms shows.
  desktop->SetStartSucceeds(false);
  EXPECT_FALSE(services.StartProgram(QStringLiteral("Calc.exe")));
  EXPECT_EQ(desktop->PendingAnswers(), 0u);

  EXPECT_EQ(desktop->MessageTexts(), (QStringList{"Listo", "Eliminar Registro ?"}));
  EXPECT_EQ(desktop->Messages()[1].request.icon, MsgIcon::Question);
  EXPECT_EQ(desktop->Messages()[1].answer, MsgResult::No);
  EXPECT_EQ(desktop->OpenedDocuments(), QStringList{"/tmp/doc.pdf"});
  ASSERT_EQ(desktop->StartedPrograms().size(), 1u);
  EXPECT_EQ(desktop->StartedPrograms()[0].program, QStringLiteral("Calc.exe"));
  EXPECT_EQ(desktop->FileDialogs().at(0).title, save.title);
  // Callers can append a file name directly because the path ends in a slash.
  EXPECT_TRUE(services.TempPath().endsWith(u'/'));
}

TEST(ScriptedDesktop, UnscriptedQuestionsAndDialogsFailLoudly) {
  ScriptedDesktopServices desktop;
  // Written as try and catch because the text of the error matters too: it has to name the
  // question, so that a failing test shows which dialog was not scripted.
  try {
    desktop.MessageBox(QStringLiteral("¿Guardar?"), QStringLiteral("BriveL"), MsgIcon::Question,
                       MsgButtons::YesNo);
    FAIL() << "an unscripted question must raise";
  } catch (const brivel::UnexpectedDialog& error) {
    EXPECT_TRUE(QString::fromStdString(error.what()).contains(QStringLiteral("¿Guardar?")));
  }
  EXPECT_EQ(desktop.MessageTexts(), QStringList{"¿Guardar?"});  // recorded before failing

  // An answer of another kind is not taken by the wrong dialog.
  desktop.QueueOpenFile(QStringLiteral("/tmp/a"));
  // The queued answer is for opening a file, so asking for a save name raises and leaves it in the
  // queue. The next line still receives it.
  EXPECT_THROW(desktop.SaveFileName({}), brivel::UnexpectedDialog);
  EXPECT_EQ(desktop.OpenFileName({}), std::optional<QString>(QStringLiteral("/tmp/a")));

  QDialog form;
  form.setObjectName(QStringLiteral("FrmGnExcex"));
  // The queue is empty by now, so a modal form and a folder dialog raise just like a question.
  EXPECT_THROW(desktop.ShowModal(form), brivel::UnexpectedDialog);
  EXPECT_THROW(desktop.FolderName(QStringLiteral("Carpeta"), QString()), brivel::UnexpectedDialog);
}

TEST(ScriptedDesktop, ModalScriptsFillTheFormAndGiveItsResult) {
  ScriptedDesktopServices desktop;
  QDialog form;
  form.setObjectName(QStringLiteral("FrmPregunta"));
  auto* edit = new QLineEdit(&form);
  edit->setObjectName(QStringLiteral("EdtNombre"));
  // The script gets the form in place of a user: it finds the edit by its object name, fills it
  // and returns the result that ShowModal hands back.
  desktop.QueueModal([](QWidget& shown) {
    shown.findChild<QLineEdit*>(QStringLiteral("EdtNombre"))->setText(QStringLiteral("Consulta 1"));
    return brivel::mrOk;
  });
  // A bare result closes the form without touching it. Modal entries are used in the order queued,
  // so the first showing gives mrOk and the second mrCancel.
  desktop.QueueModalResult(brivel::mrCancel);
  EXPECT_EQ(desktop.ShowModal(form), brivel::mrOk);
  EXPECT_EQ(edit->text(), QStringLiteral("Consulta 1"));
  EXPECT_EQ(desktop.ShowModal(form), brivel::mrCancel);
  EXPECT_EQ(desktop.ModalForms(), (QStringList{"FrmPregunta", "FrmPregunta"}));
}

TEST(ScriptedDesktop, PrinterDialogPrintsToTheQueuedPdfOrCancels) {
  ScriptedDesktopServices desktop;
  // A path turns the printer into a PDF writer for that file, an empty optional cancels. Two
  // entries are queued, so the third request below raises.
  desktop.QueuePrinter(QStringLiteral("/tmp/reporte.pdf"));
  desktop.QueuePrinter(std::nullopt);
  QPrinter printer;
  EXPECT_TRUE(desktop.AskPrinter(printer, nullptr));
  EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
  EXPECT_EQ(printer.outputFileName(), QStringLiteral("/tmp/reporte.pdf"));
  EXPECT_FALSE(desktop.AskPrinter(printer, nullptr));
  EXPECT_THROW(desktop.AskPrinter(printer, nullptr), brivel::UnexpectedDialog);
  EXPECT_FALSE(brivel::QtDesktopServices(true).AskPrinter(printer, nullptr));
}

TEST(ScopedDesktop, PutsThePreviousServicesBack) {
  brivel::DesktopServices* before = &brivel::Desktop();
  {
    brivel::ScopedDesktopServices<ScriptedDesktopServices> outer;
    {
      brivel::ScopedDesktopServices<ScriptedDesktopServices> inner;
      EXPECT_EQ(&brivel::Desktop(), &*inner);
    }
    EXPECT_EQ(&brivel::Desktop(), &*outer);
  }
  // Scopes have to end in the reverse order of their creation. Each puts back what it found, so
  // the outer one restores the services from before the test.
  EXPECT_EQ(&brivel::Desktop(), before);
}

TEST(QtDesktop, UnattendedRunsTakeDefaultsWithoutShowingAnything) {
  struct Case {
    MsgButtons buttons;
    MsgResult defaultResult;
    MsgResult expected;
  };
  // With no default given, the expected answer is the first button: Yes for YesNo, Abort for
  // AbortRetryIgnore. A given default wins, as in the YesNoCancel case, which answers Cancel.
  const Case cases[] = {
      {MsgButtons::Ok, MsgResult::None, MsgResult::Ok},
      {MsgButtons::OkCancel, MsgResult::None, MsgResult::Ok},
      {MsgButtons::YesNo, MsgResult::None, MsgResult::Yes},
      {MsgButtons::YesNoCancel, MsgResult::Cancel, MsgResult::Cancel},
      {MsgButtons::AbortRetryIgnore, MsgResult::None, MsgResult::Abort},
      {MsgButtons::RetryCancel, MsgResult::None, MsgResult::Retry},
  };
  brivel::QtDesktopServices desktop(true);
  for (const Case& c : cases) {
    brivel::MessageBoxRequest request{QStringLiteral("BriveL\rPregunta"), QStringLiteral("T"),
                                      MsgIcon::Question, c.buttons, c.defaultResult};
    EXPECT_EQ(desktop.MessageBox(request), c.expected);
  }
  EXPECT_EQ(desktop.OpenFileName({}), std::nullopt);
  EXPECT_EQ(desktop.SaveFileName({}), std::nullopt);

  // Offscreen nobody could answer, so even the attended services never wait.
  if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
    brivel::QtDesktopServices attended(false);
    // Built as attended, yet it reports itself unattended on the offscreen platform. A question
    // there gets its default answer instead of blocking the run.
    EXPECT_TRUE(attended.Unattended());
    EXPECT_EQ(
        attended.MessageBox(QStringLiteral("¿Guardar?"), QString(), MsgIcon::Question, MsgButtons::YesNo),
        MsgResult::Yes);
  }
  EXPECT_EQ(desktop.ChooseColor(Qt::blue), std::nullopt);
  QDialog form;
  EXPECT_EQ(desktop.ShowModal(form), brivel::mrCancel);
  EXPECT_FALSE(form.isVisible());
}

TEST(QtDesktop, WorkstationFactsAndFilters) {
  brivel::QtDesktopServices desktop;
  EXPECT_TRUE(desktop.TempPath().endsWith(u'/'));
  EXPECT_FALSE(desktop.UserName().isEmpty());
  EXPECT_FALSE(desktop.ComputerName().isEmpty());
  const QStringList addresses = desktop.IPv4Addresses();
  ASSERT_FALSE(addresses.isEmpty());
  // The loopback address comes last, so the list has an entry even without a network and code that
  // takes the first address prefers a real one.
  EXPECT_TRUE(addresses.last().startsWith(QStringLiteral("127.")));
  const brivel::MemoryStatus memory = desktop.Memory();
  EXPECT_GT(memory.totalPhysical, 0u);
  EXPECT_GE(memory.loadPercent, 0);
  EXPECT_LE(memory.loadPercent, 100);
  EXPECT_GT(desktop.Disk(QDir::tempPath()).total, 0u);

  // The input alternates names and patterns, separated by bars. Each pair becomes one Qt filter,
  // with semicolons between patterns turned into spaces and the pairs joined by two semicolons.
  EXPECT_EQ(brivel::QtNameFilter(QStringLiteral("Texto|*.txt|Libros|*.xls;*.xlsx")),
            QStringLiteral("Texto (*.txt);;Libros (*.xls *.xlsx)"));
  // The name already ends with its patterns in parentheses, so they are not added a second time.
  EXPECT_EQ(brivel::QtNameFilter(QStringLiteral("Base de datos SQLite (*.sqlite *.db)|*.sqlite;*.db")),
            QStringLiteral("Base de datos SQLite (*.sqlite *.db)"));
  EXPECT_EQ(brivel::QtNameFilter(QString()), QString());
}

}  // namespace
