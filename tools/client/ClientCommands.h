#pragma once
// Command groups of brivel-client. Each returns the process exit code; failures print the
// message on standard error and return non-zero.

#include <QStringList>

// doc online URL | doc fetch URL RADICADO EXPEDIENTE IDENTIFICADOR OUTFILE
int RunDocCommand(const QStringList& args);

// login | query PROVIDER SQL [--param NAME=VALUE]... | watch PROVIDER [SQL] | call METHOD [ARG]...
// with --profile FILE, --server, --user, --password
int RunServerCommand(const QStringList& args);
