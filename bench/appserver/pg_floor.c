/* appserver-pgfloor URL PRELUDE SQL: the least a libpq reader of the SELECT can do: run PRELUDE
   (the session's role and scope), then step every row of SQL in single-row mode and read every
   value. Prints the number of rows and a checksum so nothing is skipped. */
#include <libpq-fe.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "uso: appserver-pgfloor URL PRELUDIO SQL\n");
    return 2;
  }
  PGconn* conn = PQconnectdb(argv[1]);
  if (PQstatus(conn) != CONNECTION_OK) {
    fprintf(stderr, "%s", PQerrorMessage(conn));
    return 1;
  }
  PGresult* r = PQexec(conn, argv[2]);
  if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
    fprintf(stderr, "%s", PQerrorMessage(conn));
    return 1;
  }
  PQclear(r);
  if (!PQsendQuery(conn, argv[3]) || !PQsetSingleRowMode(conn)) {
    fprintf(stderr, "%s", PQerrorMessage(conn));
    return 1;
  }
  long rows = 0;
  unsigned long sum = 0;
  int failed = 0;
  while ((r = PQgetResult(conn))) {
    if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
      const int columns = PQnfields(r);
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(r, 0, c)) continue;
        sum += (unsigned long)PQgetlength(r, 0, c) + (unsigned char)PQgetvalue(r, 0, c)[0];
      }
      ++rows;
    } else if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      fprintf(stderr, "%s", PQresultErrorMessage(r));
      failed = 1;
    }
    PQclear(r);
  }
  printf("%ld %lu\n", rows, sum);
  PQfinish(conn);
  return failed;
}
