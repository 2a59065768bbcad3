/*
 * Sends the rows of a screen as an XLSX attachment, from a compose window that comes back until
 * the mail goes out or the user cancels. FGenerarCorreo runs that loop and turns exceptions into
 * message boxes, while Enviar makes one attempt from the typed fields. An attempt checks the
 * recipients, looks the mailbox up with Buzon, takes the rows from the open screen when its
 * command matches or else runs the command itself, writes them with EscribirLibro into a temporary
 * folder and hands the message to the mail sender. Only the form carries over from one attempt to
 * the next.
 */
#include "outside/Quenlar/Quenlar.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <vector>

#include "outside/Quenlar/UFrmCorreo.h"
#include "platform/Application.h"
#include "platform/BusyCursor.h"
#include "platform/DesktopServices.h"
#include "platform/db/TClientDataSet.h"
#include "platform/mail/MailAddress.h"
#include "platform/mail/MailSender.h"
#include "platform/office/XlsxWorkbook.h"
#include "rtl/Exceptions.h"

namespace {

QString Text(const char16_t* text) {
  return text ? QString::fromUtf16(text) : QString();
}

QString Trimmed(const QVariant& value) {
  return value.isNull() ? QString() : value.toString().trimmed();
}

// The rows as a workbook: the fields' labels as titles, then one line per row with typed cells.
// Rows are read by index, so a screen's data set keeps its current row and tells no control.
void EscribirLibro(const TDataSet& rows, const QString& sheet, const QString& fileName) {
  brivel::office::XlsxWorkbook book(sheet);
  const int date = book.Format(QStringLiteral("dd/mm/yyyy hh:mm"));
  // Only data fields get a column, so a column number is the position in this list, not in the
  // data set.
  std::vector<const TField*> fields;
  for (const auto& f : rows.Fields())
    if (f->FieldKind() == TFieldKind::fkData) fields.push_back(f.get());
  for (std::size_t c = 0; c < fields.size(); ++c) book.WriteString(0, int(c), fields[c]->DisplayLabel());
  const std::size_t count = std::size_t(rows.RecordCount());
  for (std::size_t r = 0; r < count; ++r) {
    // Sheet row 0 holds the titles, so record 0 goes to row 1 and record 9 to row 10.
    const int row = int(r) + 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const int c = int(i);
      const QVariant v = rows.ValueAt(r, *fields[i]);
      // A null leaves its cell empty instead of writing a zero or an empty text.
      if (v.isNull()) continue;
      switch (v.typeId()) {
        case QMetaType::QDateTime:
          book.WriteDateTime(row, c, v.toDateTime(), date);
          break;
        case QMetaType::QDate:
          // A date without a time is written as midnight of that day, because date cells share the
          // one format with hours and minutes.
          book.WriteDateTime(row, c, v.toDate().startOfDay(), date);
          break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
          book.WriteNumber(row, c, v.toDouble());
          break;
        case QMetaType::Bool:
          book.WriteBoolean(row, c, v.toBool());
          break;
        case QMetaType::QByteArray:
          break;  // binary columns do not travel in a workbook
        default:
          book.WriteString(row, c, v.toString().trimmed());
      }
    }
  }
  book.Commit(fileName);
}

// The screen's own open rows when the command is the one it shows: with its parameters (the
// audit-date filter, the query by example) and its fields' labels.
const TDataSet* RowsOfTheScreen(const QString& command) {
  if (!qApp) return nullptr;
  const auto* screen = dynamic_cast<const TClientDataSet*>(qApp->property("BrivelDatos").value<QObject*>());
  // The command text must match exactly and the data set must be open. An unset property or an
  // object of another type gives a null pointer above and the same result: the caller runs the
  // command itself.
  return screen && screen->Active() && screen->CommandText() == command ? screen : nullptr;
}

// The user's mailbox: display name, address and mail password from the users table.
brivel::mail::MailLogin Buzon(TCustomRemoteServer* connection, const QString& user,
                              brivel::mail::MailAddress& from) {
  TClientDataSet lookup;
  lookup.SetName(QStringLiteral("QryBuzon"));
  lookup.SetProviderName(QStringLiteral("DtsPTemporal"));
  lookup.SetRemoteServer(connection);
  lookup.SetCommandText(
      QStringLiteral(" SELECT NOM_USUA, USU_MBOX, PAS_MBOX  FROM GN_USUAR  WHERE (UPPER (COD_USUA) = UPPER "
                     "(:P_COD_USUA)) "));
  lookup.ParamByName(QStringLiteral("P_COD_USUA")).SetDataType(TFieldType::ftString);
  lookup.ParamByName(QStringLiteral("P_COD_USUA")).SetValue(user);
  lookup.Open();
  // IsEmpty is tested first so that no field is read without a row. A missing user and a blank
  // address end in the same message.
  if (lookup.IsEmpty() || Trimmed(lookup.Fields()[1]->Value()).isEmpty())
    throw rtl::Exception(QStringLiteral("El usuario %1 no tiene un buzón de correo configurado.").arg(user));
  from.name = Trimmed(lookup.Fields()[0]->Value());
  from.address = Trimmed(lookup.Fields()[1]->Value());
  // The fields are read by position, so the order of the SELECT matters: 0 name, 1 address, 2
  // password.
  return {from.address, Trimmed(lookup.Fields()[2]->Value())};
}

void Enviar(TCustomRemoteServer* connection, const QString& program, const QString& user,
            const QString& command, const TFrmCorreo& form) {
  brivel::BusyCursor busy;
  brivel::mail::MailMessage message;
  message.to = brivel::mail::ParseAddressList(form.EdtPara->text());
  message.cc = brivel::mail::ParseAddressList(form.EdtCC->text());
  // Checked before the mailbox lookup and the query, so a missing recipient costs no trip to the
  // server.
  if (message.to.isEmpty()) throw rtl::Exception(QStringLiteral("Debe indicar al menos un destinatario."));
  message.subject = form.EdtAsunto->text();
  message.body = form.MemCuerpo->toPlainText();
  // Buzon also fills message.from, so the sender's name and address come from the same row as the
  // login.
  const brivel::mail::MailLogin login = Buzon(connection, user, message.from);

  const QString name = program.isEmpty() ? QStringLiteral("Datos") : program;
  // Declared outside the block below because rows may point to it until the workbook is written.
  TClientDataSet query;
  const TDataSet* rows = RowsOfTheScreen(command);
  if (!rows) {
    query.SetName(name);
    query.SetProviderName(QStringLiteral("DtsPExpExcel"));
    query.SetRemoteServer(connection);
    query.SetCommandText(command);
    query.Open();
    rows = &query;
  }
  // The folder and the workbook in it are deleted when this object goes out of scope, so the
  // attachment exists only until Enviar returns or raises.
  QTemporaryDir dir;
  if (!dir.isValid())
    throw rtl::EInOutError(QStringLiteral("No se pudo crear la carpeta temporal del adjunto."));
  const QString attachment = dir.filePath(name + QStringLiteral(".xlsx"));
  EscribirLibro(*rows, QStringLiteral("BriveL - ") + name, attachment);
  message.attachments << attachment;
  brivel::mail::CurrentMailSender().Send(brivel::mail::MailSettings::FromInstallRoot(), login, message);
}

}  // namespace

extern "C" void FGenerarCorreo(HWND application, TCustomRemoteServer* connection, const char16_t* program,
                               const char16_t* user, const char16_t* /*password: not needed, never kept*/,
                               const char16_t* commandText) {
  const QString programName = Text(program), userCode = Text(user), command = Text(commandText);
  TFrmCorreo form(WidgetOf(application));
  // Set once before the loop, so a subject the user has edited survives a failed attempt.
  form.EdtAsunto->setText(QStringLiteral("BriveL - ") + programName);
  auto fail = [](const QString& why) {
    brivel::Desktop().MessageBox(why, Application().Title(), brivel::MsgIcon::Error);
  };
  // Without a connection the mailbox cannot be looked up, so the window is not opened at all.
  if (!connection) return fail(QStringLiteral("No hay conexión con el servidor de aplicaciones."));
  // A mail that could not be sent brings the window back with what was typed.
  while (brivel::Desktop().ShowModal(form) == brivel::mrOk) {
    try {
      Enviar(connection, programName, userCode, command, form);
      brivel::Desktop().MessageBox(QStringLiteral("El correo ha sido enviado."), Application().Title(),
                                   brivel::MsgIcon::Information);
      return;
    } catch (const rtl::Exception& e) {
      fail(e.Message());
    } catch (const std::exception& e) {
      fail(QString::fromUtf8(e.what()));
    }
  }
}
