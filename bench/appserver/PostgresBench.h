#pragma once
// The PostgreSQL part of bench-appserver: on a new database of a cluster, the server's fetch of
// the log against a libpq program stepping every row (pgfetch) and against psql's COPY TO STDOUT
// (pgcopy), and its apply of the tree nodes against psql running the same UPDATEs in one
// transaction (pgapply), every reference under the session's role and row-level security.

#include <QString>

#include "bench/appserver/BenchRun.h"

namespace brivel::bench {

// `serverUrl`: the server's login role on the cluster; BRIVEL_PG_OWNER_URL and
// BRIVEL_PG_ADMIN_URL name its tables' owner and superuser, as the tests have them. Appends
// pgfetch, pgcopy and pgapply. Throws rtl::Exception when the database cannot be made.
void RunPostgres(const QString& serverUrl, int rows, Ratios& ratios);

// Starts a throw-away cluster as the tests do, runs this program's PostgreSQL part on it and
// appends its ratios; false (with a message) when PostgreSQL is not installed.
bool RunPostgresOnOwnCluster(const QString& program, int rows, Ratios& ratios);

}  // namespace brivel::bench
