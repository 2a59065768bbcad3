/*
 * Builds the widget groups that the Word merge windows share and puts them into layouts supplied
 * by the caller. AgregarArchivosCombinacion uses grid row 0 for the name and calls
 * AgregarFilaArchivo for rows 1 and 2, so both files line up in the same columns. The returned
 * structs hold plain pointers to widgets owned by `parent` and must not be used once it is gone.
 */
#include "reports/WordMergeWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "reports/DynamicReportWindow.h"
#include "reports/WordMergeData.h"

namespace brivel::reports {

void AgregarBanner(QWidget* parent, QVBoxLayout* layout, const QString& linea1, const QString& linea2) {
  // Works on a copy, so the parent keeps its font; a parent at 9 points gives a bold banner at 13.
  QFont font = parent->font();
  font.setBold(true);
  font.setPointSize(font.pointSize() + 4);
  const std::pair<const char*, QString> lines[] = {{"LblBanner1", linea1}, {"LblBanner2", linea2}};
  for (const auto& [name, text] : lines) {
    auto* banner = new QLabel(text, parent);
    banner->setObjectName(QLatin1String(name));
    banner->setFont(font);
    layout->addWidget(banner);
  }
}

FilaArchivo AgregarFilaArchivo(QWidget* parent, QGridLayout* grid, int row, const QString& caption,
                               const char* labelName, const char* buttonName, const char* editName) {
  FilaArchivo fila;
  grid->addWidget(new QLabel(caption, parent), row, 0);
  // Long folders wrap at their blanks instead of pushing the file name out of sight.
  fila.directorio = new QLabel(parent);
  fila.directorio->setObjectName(QLatin1String(labelName));
  fila.directorio->setWordWrap(true);
  fila.directorio->setMinimumWidth(220);
  grid->addWidget(fila.directorio, row, 1);
  fila.boton = NuevoBoton(parent, buttonName, QStringLiteral("..."));
  fila.boton->setFixedWidth(32);
  fila.boton->setToolTip(QStringLiteral("Seleccionar Directorio"));
  grid->addWidget(fila.boton, row, 2);
  fila.archivo = new QLineEdit(parent);
  fila.archivo->setObjectName(QLatin1String(editName));
  fila.archivo->setMinimumWidth(240);
  grid->addWidget(fila.archivo, row, 3);
  // Columns 1 and 3 share spare width 3 to 2: of 100 extra pixels the folder gets about 60 and the
  // file name 40. Repeating this for each row sets the same values again.
  grid->setColumnStretch(1, 3);
  grid->setColumnStretch(3, 2);
  return fila;
}

ArchivosCombinacion AgregarArchivosCombinacion(QWidget* parent, QGridLayout* grid, const QString& nameCaption) {
  ArchivosCombinacion archivos;
  grid->addWidget(new QLabel(nameCaption, parent), 0, 0);
  archivos.nombre = new QLineEdit(parent);
  archivos.nombre->setObjectName(QStringLiteral("EdtNomRepo"));
  // Stops typing at the column size of NOM_CWOR. The file edits get no such limit, because
  // kLargoRuta applies to a whole path and they hold the file name alone.
  archivos.nombre->setMaxLength(kLargoNombre);
  // Spans columns 1 to 3, so the name ends level with the file rows below.
  grid->addWidget(archivos.nombre, 0, 1, 1, 3);
  archivos.datos = AgregarFilaArchivo(parent, grid, 1, QStringLiteral("Archivo de Datos"), "LblDireDatos",
                                      "SBFileData", "EdtFileDatos");
  archivos.plantilla = AgregarFilaArchivo(parent, grid, 2, QStringLiteral("Plantilla de Word"),
                                          "LblDirePlantilla", "SBFilePlantilla", "EdtFilePlantilla");
  return archivos;
}

}  // namespace brivel::reports
