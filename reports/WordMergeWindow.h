#pragma once
// What the three word-processor merge windows share on screen: the two-line banner and the rows
// of a folder label, its folder button and a file-name edit.

#include <QString>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace brivel::reports {

// Adds the banner labels LblBanner1 and LblBanner2 to `layout`.
void AgregarBanner(QWidget* parent, QVBoxLayout* layout, const QString& linea1, const QString& linea2);

struct FilaArchivo {
  QLabel* directorio = nullptr;  // ends with "/"
  QPushButton* boton = nullptr;
  QLineEdit* archivo = nullptr;
};

// Adds row `row` to `grid`: caption, folder label, folder button and file-name edit, named as given.
FilaArchivo AgregarFilaArchivo(QWidget* parent, QGridLayout* grid, int row, const QString& caption,
                               const char* labelName, const char* buttonName, const char* editName);

// The report-name edit EdtNomRepo and the rows of the data file (LblDireDatos, SBFileData,
// EdtFileDatos) and of the template (LblDirePlantilla, SBFilePlantilla, EdtFilePlantilla), as the
// creation and edit windows both lay them out.
struct ArchivosCombinacion {
  QLineEdit* nombre = nullptr;
  FilaArchivo datos;
  FilaArchivo plantilla;
};
ArchivosCombinacion AgregarArchivosCombinacion(QWidget* parent, QGridLayout* grid, const QString& nameCaption);

}  // namespace brivel::reports
