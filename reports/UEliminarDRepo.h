#pragma once
// TFrmEliminarDRepo: deletes stored dynamic-report designs of a program. Each deletion reaches the
// server at once.
//
// Widgets by objectName: DBGDRepo (the designs), BtnAceptar, BtnCancelar.

#include <QDialog>
#include <memory>

class SClientDataSet;
class TDCOMConnection;

namespace brivel::reports {
class DesignListGrid;
}

class TFrmEliminarDRepo final : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmEliminarDRepo(QWidget* parent = nullptr);
  ~TFrmEliminarDRepo() override;

  // Opens the program's designs, shows the window modally and closes them again;
  // `pBoEliminoReporte` tells whether at least one design was deleted.
  void EliminarReporteDinamico(TDCOMConnection* pDCServidor, int pSmCodiEmpr, const QString& pStNombProg,
                               const QString& pStCodiUsua, const QString& pNombreForma,
                               const QString& pStTituloForma, bool& pBoEliminoReporte);

  // "&Aceptar": asks, deletes the highlighted designs and closes.
  void Aceptar();

 private:
  std::unique_ptr<SClientDataSet> CdsDRepo;
  brivel::reports::DesignListGrid* DBGDRepo = nullptr;
  QString gStTituloForma;
  bool gBoElimino = false;
};
