/* appserver-floor FILE SQL: the least a reader of the SELECT can do on the C API: step every
   row and read every column in its stored kind, under the server's settings (WAL,
   synchronous=NORMAL). Prints the number of rows and a checksum so nothing is skipped. */
#include <sqlite3.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "uso: appserver-floor ARCHIVO SQL\n");
    return 2;
  }
  sqlite3* db = NULL;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) {
    fprintf(stderr, "no se pudo abrir %s\n", argv[1]);
    return 1;
  }
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", NULL, NULL, NULL);
  sqlite3_stmt* st = NULL;
  if (sqlite3_prepare_v2(db, argv[2], -1, &st, NULL) != SQLITE_OK) {
    fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    return 1;
  }
  const int columns = sqlite3_column_count(st);
  long long rows = 0;
  unsigned long long sum = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER:
          sum += (unsigned long long)sqlite3_column_int64(st, c);
          break;
        case SQLITE_FLOAT:
          sum += (unsigned long long)sqlite3_column_double(st, c);
          break;
        case SQLITE_TEXT: {
          const unsigned char* t = sqlite3_column_text(st, c);
          const int n = sqlite3_column_bytes(st, c);
          if (n > 0) sum += t[0] + t[n - 1] + (unsigned)n;
          break;
        }
        case SQLITE_BLOB:
          sum += (unsigned)sqlite3_column_bytes(st, c) + (sqlite3_column_blob(st, c) != NULL);
          break;
        default:
          break;
      }
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  printf("%lld %llu\n", rows, sum);
  return 0;
}
