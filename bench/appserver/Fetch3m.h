#pragma once
// The three-million-row open: a log of 3,000,000 rows (more than one call's result limit) opened
// through a server at its default settings into a client dataset, against the sqlite3 shell
// reading the same SELECT into /dev/null. Medians of `rounds` rounds.

#include <QString>

namespace brivel::bench {

struct Fetch3m {
  int rows = 0;         // rows the dataset held after the open
  double serverMs = 0;  // open through the server, every row in
  double sqliteMs = 0;  // sqlite3 shell
  double Ratio() const { return sqliteMs > 0 ? serverMs / sqliteMs : 0; }
};

// `select` is the SELECT both read; `sqlitePragmas` the shell's settings script. Writes a
// message to stderr and answers rows = 0 when a part fails.
Fetch3m MeasureFetch3m(const char* select, const char* sqlitePragmas, int rounds);

}  // namespace brivel::bench
