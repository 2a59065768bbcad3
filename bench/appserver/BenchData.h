#pragma once
// The rows every bench-appserver run fills, the same on both engines: a log whose values look
// like a real one (accented texts, NULLs in several columns, a time of its own to the second on
// every row, file names such as "año"), and the tree nodes the apply modifies.

#include <QByteArray>
#include <QVariantList>

#include "appserver/core/Database.h"
#include "appserver/core/ServerCore.h"

namespace brivel::bench {

inline constexpr int kModified = 1000;               // tree nodes each apply round modifies
inline const char* const kPassword = "clave-bench";  // BENCH's

extern const char* const kSelect;  // what the client opens

// The two companies and the user BENCH, granted both, on a new database.
void AddCompaniesAndUser(appserver::ServerCore& core);

// Fills GN_LGPAV with `rows` rows and GN_ARBOL with kModified nodes, as the tables' owner.
void Fill(const appserver::DatabaseUrl& url, int rows);

// The UPDATEs one apply round makes, as statements of a script in one transaction.
QByteArray UpdateScript(int round);
// The new name the apply round gives a node.
QString NodeName(int round, const QString& node);

}  // namespace brivel::bench
