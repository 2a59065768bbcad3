#pragma once
// The desktop's spreadsheet program, started on a workbook by argument list (never through a
// shell). Which program: the environment variable BRIVEL_SPREADSHEET when it is set (a program
// path or name; set but empty means "none"), else the desktop's default application for .xlsx
// (xdg-mime and its .desktop entry), else LibreOffice Calc found in PATH.

#include <QString>
#include <QStringList>
#include <optional>

namespace brivel::office {

struct ProgramLaunch {
  QString program;
  // Arguments before the file; "%f" (or %F %u %U) marks where the file goes, else it goes last.
  QStringList arguments;
};

// The spreadsheet program of this desktop, nullopt when there is none.
std::optional<ProgramLaunch> FindSpreadsheetProgram();

// The arguments that open `file` with `launch`.
QStringList LaunchArguments(const ProgramLaunch& launch, const QString& file);

// The program and arguments of a .desktop entry's Exec line (field codes other than the file ones
// dropped); nullopt when the line is empty.
std::optional<ProgramLaunch> ParseDesktopExec(const QString& exec);

// Starts `launch` on `file` through the desktop services; true iff it started.
bool OpenInSpreadsheetProgram(const ProgramLaunch& launch, const QString& file);

// Why the workbook did not open in `program`, for the user.
QString StartFailureMessage(const QString& program);

}  // namespace brivel::office
