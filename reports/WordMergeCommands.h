#pragma once
// The word-processor merge commands of a master form: its handlers forward here in one line.
// Creating a definition, running a stored one from the tools submenu, deleting and editing
// definitions, and rebuilding that submenu.

#include <QString>

#include "reports/DynamicReportCommands.h"

class QMenu;
class TFrmCrearWord;

namespace brivel::reports {

class WordMergeCommands final {
 public:
  // `screen` as for the dynamic reports; `wordMenu` is the tools item "Combinacion con &Word".
  WordMergeCommands(DynamicReportScreen screen, QMenu* wordMenu);

  // Creates a definition in TFrmCrearWord; rebuilds the submenu when one was saved.
  void SpBAyudaClick();
  // Runs the stored definition whose number starts `caption`: rewrites its data file from the
  // screen's rows and opens its template. A number not stored does nothing.
  void ClickCombinacionWord(const QString& caption);
  // Deletes the definitions picked in TFrmEliminarWord, with their files.
  void EliminarCombinacionWord1Click();
  // Edits definitions in TFrmEditarWord; the submenu is rebuilt afterwards in every case.
  void EditarCombinacionWord1Click();
  // "&Insertar", "&Eliminar", "E&ditar", then "-" and "&<RMT_CWOR> <NOM_CWOR>" per definition.
  void CargarMenuWord();

 private:
  // The window with the screen's company, user, program, auditor flag, form name and data set.
  void Iniciar(TFrmCrearWord& window) const;

  DynamicReportScreen screen_;
  QMenu* wordMenu_ = nullptr;
};

}  // namespace brivel::reports
