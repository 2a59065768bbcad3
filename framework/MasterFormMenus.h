#pragma once
// The master form's main menu, its tools menu and the menu bitmaps. Items whose commands belong
// to subsystems this screen does not carry yet are present and disabled.

class TfrmFormaMaestro;

namespace brivel {

// Builds MMnFrm ("&Archivo", "&Edición", "E&xportar", "Herramientas", "?" and the database
// line InfoBde) and the grid popup PpMGrilla, and binds the items the form handles.
void CrearMenus(TfrmFormaMaestro& form);

// The bitmaps of the edit, print and help items.
void AsignarBitmapsMenu(TfrmFormaMaestro& form);

// Fills "Herramientas" (and the two export items of "E&xportar"); its "&Reportes", "&Graficas" and
// "Combinacion con &Word" submenus start with their three fixed items bound to the form's commands.
// The help menu's own "Calculadora" and the separator before it are hidden.
void CrearMenuHerramientas(TfrmFormaMaestro& form);

}  // namespace brivel
