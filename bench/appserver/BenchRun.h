#pragma once
// Measuring helpers of bench-appserver: wall and CPU time, medians of rounds, programs run to
// their end, and the client's side of a fetch and an apply through a real server.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "data/USDCOMConnection.h"

namespace brivel::bench {

inline constexpr int kRounds = 5;

// Wall and CPU milliseconds of one round.
struct Cost {
  double wall = 0;
  double cpu = 0;
};

double CpuMs(int who);
// Medians of kRounds rounds.
Cost Median(const std::function<Cost()>& run);
// Runs a program to its end; its CPU is read from the children's usage once it is reaped.
Cost RunProgram(const QString& program, const QStringList& args, const QByteArray& input,
                const QString& outputFile = QProcess::nullDevice());

// Connects and logs in as BENCH; false when the server refuses. Returns the login's time in *ms.
bool Login(SDCOMConnection& connection, const QString& address, double* ms);
// Opens kSelect through the server into a client dataset; *rows: the rows it holds.
Cost OpenLog(SDCOMConnection& connection, int* rows);
// Renames kModified tree nodes and times their ApplyUpdates alone.
Cost ApplyNodes(SDCOMConnection& connection, int round);

// The ratios line: "ratios: a=1.00 b=2.00 ...".
using Ratios = std::vector<std::pair<QString, double>>;
double Ratio(double a, double b);
QString RatiosLine(const Ratios& ratios);

}  // namespace brivel::bench
