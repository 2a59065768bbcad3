#pragma once
// The files of a note (GN_NFILE): the list that follows the current note, the defaults of new and
// edited rows, storing a posted row, choosing a file for a row and opening it with the desktop.
// Only the path of a file is kept; the file stays where it is.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

#include "notes/NoteAlertMail.h"

class SClientDataSet;

namespace brivel::notes {

class NoteFileList final {
 public:
  struct Context {
    std::function<QString()> user;          // the current user code
    std::function<QDateTime()> serverTime;  // the server's date and time
    // Stores a note that is still being typed, so a file can be attached to its number; raises
    // when the note cannot be stored. May reopen the list (through Open).
    std::function<void()> saveNote;
  };

  // Installs the row handlers on `files`, which must outlive this object.
  NoteFileList(SClientDataSet& files, Context context);

  // Lists the files of note (forNota, rmtNota); a null number lists nothing. A row being typed
  // for that same note is kept.
  void Open(const QVariant& forNota, const QVariant& rmtNota);
  void Close();
  bool Active() const;

  // The ellipsis of the path column: asks for a file and puts its path into the current row.
  // Only acts when `selectedField` is RUT_FILE and the list is open. Failures are shown.
  void ChooseFile(const QString& selectedField);
  // Opens the current row's file with the desktop's program; a row without path does nothing.
  void OpenFile();

  // Every row, first to last, for the alert mail.
  QList<brivel::notes::NoteAlertFile> Files();
  // Deletes the rows from the last until none is left, each stored at once.
  void DeleteAll();

 private:
  void NewRecord();
  void AfterEdit();
  void AfterPost();

  SClientDataSet& files_;
  Context context_;
  QVariant forNota_;
  QVariant rmtNota_;
};

// The caption of the notes window's own message boxes.
inline constexpr char16_t kNotesCaption[] = u"Notas Brivel HCM";

}  // namespace brivel::notes
