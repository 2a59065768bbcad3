#pragma once
// The module's bitmap and cursor resources by name ("NOTAS", "QBE", "Fecha", "dbn_primero" ...).
// Names compare without case, as resource names do. The pictures are drawn at run time, so the
// static libraries need no resource initialisation and every name in use always has a picture.

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace brivel {

// The bitmap of `name`; a null pixmap when the module has no bitmap of that name.
QPixmap LoadBitmapResource(const QString& name);

// The bitmap as an icon (normal and disabled images); a null icon for an unknown name.
QIcon BitmapIcon(const QString& name);

// True iff a bitmap of that name exists.
bool HasBitmapResource(const QString& name);

// Every bitmap name, upper-cased.
QStringList BitmapResourceNames();

// The cursor resource of `name` ("AYUDA": arrow with a question mark); the arrow for others.
QCursor LoadCursorResource(const QString& name);

}  // namespace brivel
