/*
 * Turns the current record of a stored note into an alert mail and tells the user when it fails.
 * SendAlertOfNote looks up the sender and then the recipient through one shared lookup dataset,
 * has NoteAlertOf copy the note's fields, and hands both to SendNoteAlert. An rtl::Exception or
 * std::runtime_error raised on the way becomes a failed outcome with a message, so the caller gets
 * a result either way and Show runs once, at the end.
 */
#include "notes/NoteAlertSending.h"

#include <stdexcept>

#include "data/USClientDataSet.h"
#include "notes/NoteQueries.h"
#include "platform/DesktopServices.h"
#include "rtl/DateTimeFormat.h"
#include "rtl/Exceptions.h"

namespace brivel::notes {

namespace {

// Keeps a NULL field apart from an empty text: NULL gives nullopt, while a stored text comes back
// as it is, untrimmed.
std::optional<QString> TextOf(const TDataSet& note, const char* name) {
  const TField* field = note.FieldByName(QString::fromLatin1(name));
  if (field->IsNull()) return std::nullopt;
  return field->AsString();
}

// Runs one users-table query for `user` and returns its first row's values, none when empty.
QVariantList FirstRow(SClientDataSet& lookup, const QStringList& command, const QString& user, int columns) {
  // The same dataset serves one query after the other, so the previous one is closed before its
  // SQL is replaced.
  lookup.Close();
  lookup.SetSQL(command);
  lookup.ParamByName(QStringLiteral("P_COD_USUA")).SetDataType(TFieldType::ftString);
  lookup.ParamByName(QStringLiteral("P_COD_USUA")).SetValue(user);
  lookup.Open();
  QVariantList row;
  if (!lookup.IsEmpty()) {
    // Stops at the smaller of the asked and the returned column count. A user without a row leaves
    // the list empty, and value(n) on it then gives an invalid QVariant, which Trimmed turns into
    // an empty string.
    for (int c = 0; c < columns && c < lookup.FieldCount(); ++c) row << lookup.Fields()[c]->Value();
  }
  lookup.Close();
  return row;
}

QString Trimmed(const QVariant& value) {
  return value.isNull() ? QString() : value.toString().trimmed();
}

void Show(const brivel::notes::NoteAlertOutcome& outcome, const QString& caption) {
  using Box = brivel::notes::NoteAlertOutcome::Box;
  // An outcome whose box is neither Plain nor Error shows nothing. The caption is used for the
  // error box alone.
  if (outcome.box == Box::Plain) Desktop().ShowMessage(outcome.message);
  if (outcome.box == Box::Error) Desktop().MessageBox(outcome.message, caption, MsgIcon::Error);
}

}  // namespace

brivel::notes::NoteAlert NoteAlertOf(const TDataSet& note, const QString& priorityText,
                                     const QList<brivel::notes::NoteAlertFile>& files) {
  brivel::notes::NoteAlert alert;
  alert.subject = note.FieldByName(QStringLiteral("TEM_NOTA"))->AsString().trimmed();
  const TField* date = note.FieldByName(QStringLiteral("FEC_ALER"));
  if (!date->IsNull()) alert.alertDate = rtl::DateTimeToStr(date->AsDateTime());
  alert.priority = priorityText;
  static const char* const kLines[] = {"DES_NOT1", "DES_NOT2", "DES_NOT3", "DES_NOT4", "DES_NOT5"};
  // The loop runs by the size of alert.lines, so kLines needs a name for each of its entries.
  for (std::size_t i = 0; i < alert.lines.size(); ++i) alert.lines[i] = TextOf(note, kLines[i]);
  alert.longText = TextOf(note, "LIT_NOTA");
  alert.files = files;
  return alert;
}

brivel::notes::NoteAlertOutcome SendAlertOfNote(const NoteAlertSource& source) {
  using Outcome = brivel::notes::NoteAlertOutcome;
  Outcome outcome;
  try {
    const QVariantList sender = FirstRow(*source.lookup, SenderQuery(), source.user, 3);
    brivel::notes::NoteAlertSender from;
    from.name = Trimmed(sender.value(0));
    from.address = Trimmed(sender.value(1));
    from.password = Trimmed(sender.value(2));
    const QString alternate = source.note->FieldByName(QStringLiteral("USU_ALTE"))->AsString().trimmed();
    // The second lookup replaces the first one's rows; the sender's values are already copied into
    // `from` by then.
    const QVariantList recipient = FirstRow(*source.lookup, RecipientQuery(), alternate, 1);
    const brivel::notes::NoteAlert alert = NoteAlertOf(*source.note, source.priorityText, source.files);
    outcome = brivel::notes::SendNoteAlert(alert, from, Trimmed(recipient.value(0)));
  } catch (const rtl::Exception& e) {
    outcome.result = Outcome::Result::Failed;
    outcome.box = Outcome::Box::Plain;
    outcome.message = e.Message();
  } catch (const std::runtime_error& e) {
    outcome.result = Outcome::Result::Failed;
    outcome.box = Outcome::Box::Plain;
    outcome.message = QString::fromUtf8(e.what());
  }
  Show(outcome, source.caption);
  return outcome;
}

}  // namespace brivel::notes
