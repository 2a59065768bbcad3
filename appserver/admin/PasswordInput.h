#pragma once
// Passwords for the administration: typed at the terminal without echo, or one line from
// standard input with --password-stdin. Never from the command line.

#include <QString>

namespace brivel::appserver::admin {

// Reads one password. `fromStdin`: the first line of standard input (without its line end);
// otherwise the terminal is asked twice with echo off and both must agree. Throws
// rtl::Exception when there is no terminal, the entries differ or nothing was typed.
QString ReadPassword(const QString& prompt, bool fromStdin);

}  // namespace brivel::appserver::admin
