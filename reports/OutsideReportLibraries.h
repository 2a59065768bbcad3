#pragma once
// Entries of the host product's graph library ("Vintaro.dll") and report-manager library
// ("Solmex.dll"), looked up by name after loading them by file name. Texts are null-terminated
// UTF-16; the data set and the remote server are the screen's own objects, not owned by the
// library.

#include "platform/WindowHandles.h"

// Before every call the screen publishes what an entry's arguments do not carry as properties of
// the application object (qApp): "BrivelConexion" (the connection, QObject*), "BrivelDatos" (the
// screen's data set, QObject*), "BrivelPrograma", "BrivelUsuario", "BrivelTitulo" (texts) and
// "BrivelPermBorrar" (bool: the user may delete). The report manager, whose entry has no
// arguments, works from these alone.

class TCustomRemoteServer;
class TDataSet;

extern "C" {
// Creates a graph over the screen's data set.
using TFGenerarGrafica = void (*)(HWND appHandle, TCustomRemoteServer* remoteServer, TDataSet* dataSet,
                                  const char16_t* programName, const char16_t* userCode);
using TFEliminarGraficaDinamica = void (*)(HWND appHandle, TCustomRemoteServer* remoteServer,
                                           const char16_t* programName);
using TFEditarGraficaDinamica = void (*)(HWND appHandle, TCustomRemoteServer* remoteServer,
                                         const char16_t* programName);
// Opens stored graph `graphNumber` of the program over the screen's data set.
using TFAbrirGraficaDinamica = void (*)(HWND appHandle, TCustomRemoteServer* remoteServer, short graphNumber,
                                        const char16_t* programName, TDataSet* dataSet);
// Shows the report manager.
using TMostrarPantalla = void (*)();
}
