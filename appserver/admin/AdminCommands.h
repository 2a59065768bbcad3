#pragma once
// `brivel-appserver admin --db URL [--key-file F] COMMAND ...`: the server-side administration.
// Each command prints one Spanish line on success and exits 0; a refused command prints the reason
// on standard error, changes nothing and exits 1 (2 for a command line it does not understand).

#include <QStringList>
#include <QTextStream>

namespace brivel::appserver::admin {

extern const char* const kAdminUsage;

int AdminMain(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace brivel::appserver::admin
