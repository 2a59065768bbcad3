#pragma once
// The desktop's word processor: LibreOffice Writer when it is installed ("soffice --writer FILE",
// started with an argument list), else the desktop's default program for the file. Both go
// through the desktop services, so tests see what would have been started or opened.

#include <QString>

namespace brivel::office {

// The Writer program found on PATH; empty when there is none.
QString WriterProgram();

// Opens `path` in the word processor; true iff a program took it.
bool OpenInWordProcessor(const QString& path);

}  // namespace brivel::office
