#pragma once
// Sending the alert mail of a stored note: the note's values, the sender (the current user) and
// the recipient (the note's alternate user) from the users table, and the outcome shown through
// the desktop services. Nothing here throws: the mail never undoes the saving of a note.

#include <QList>
#include <QString>

#include "notes/NoteAlertMail.h"

class SClientDataSet;
class TDataSet;

namespace brivel::notes {

struct NoteAlertSource {
  TDataSet* note = nullptr;          // the note, as its current record
  SClientDataSet* lookup = nullptr;  // the dataset that runs the users-table queries
  QString user;                      // the current user, the sender
  QString priorityText;              // the priority box's item text, empty without selection
  QList<brivel::notes::NoteAlertFile> files;
  QString caption;  // the screen title, caption of a failed sending's message
};

// The note's values that go into the mail.
brivel::notes::NoteAlert NoteAlertOf(const TDataSet& note, const QString& priorityText,
                                     const QList<brivel::notes::NoteAlertFile>& files);

// Sends the alert and shows what went wrong, if anything. Returns the outcome.
brivel::notes::NoteAlertOutcome SendAlertOfNote(const NoteAlertSource& source);

}  // namespace brivel::notes
