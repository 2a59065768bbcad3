#pragma once
// Saved queries: one INI file per query, <install root>/Consultas/<owner class>/<name>.kqb, with the
// criteria in section "SQL" (key: the row's Campo, value: the criterion as typed) and the ordering
// list in section "ORDER" (key: position from "0", value: "COLUMN - ASC" or "COLUMN - DESC"). The
// QBE dialog and the master form's filter button share these files.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace brivel::qbe {

// <install root>/Consultas/<owner>.
QString SavedQueryFolder(const QString& owner);
// folder + "/" + name + ".kqb".
QString SavedQueryFile(const QString& folder, const QString& name);
// Names (file names without ".kqb") of the folder's saved queries in name order; empty when the
// folder does not exist.
QStringList SavedQueryNames(const QString& folder);
// "SQL" + a three-digit number: the first from `count` + 1 on whose file does not exist yet.
QString NextFreeQueryName(const QString& folder, int count);

using KeyValues = std::vector<std::pair<QString, QString>>;
// Section "SQL" / "ORDER" of a saved query in file order; empty when the file is missing.
KeyValues ReadSavedCriteria(const QString& file);
QStringList ReadSavedOrder(const QString& file);

// Renames a saved query; raises rtl::EInOutError when the target exists or the move fails.
void RenameSavedQuery(const QString& folder, const QString& oldName, const QString& newName);

}  // namespace brivel::qbe
