#pragma once
// What a user leaves of a screen's look: the size and position of its window and the widths of
// its grid's columns, kept per program and user in the registry under
// HKEY_CURRENT_USER\SOFTWARE\BRIVEL\Pantallas\<program>\<user> (values Izquierda, Arriba, Ancho,
// Alto, Maximizada) and its subkey Columnas (one value per field).

#include <QString>

class QWidget;
class TDBGrid;

namespace brivel {

// Puts the window of `form` (the host's window when embedded) where the user left it, kept on a
// screen and never below its minimum size, and gives `grid` the kept widths. Nothing kept:
// nothing changes. A registry that cannot be read changes nothing either.
void RestaurarPantalla(QWidget& form, TDBGrid* grid, const QString& program, const QString& user);
// Keeps them. Raises ERegistryException when the registry cannot be written.
void GuardarPantalla(const QWidget& form, const TDBGrid* grid, const QString& program, const QString& user);

}  // namespace brivel
