#pragma once
// The results of "Verificar documentos": one line per log row (key, radicado, expediente,
// identificador, the result "Disponible" / "No encontrado" / the service's error, and the name the
// service reports), a filter by result, export to a text file and "Ir al registro".

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

struct TResultadoVerificacion {
  int secuencial = 0;  // RMT_LOGE
  int empresa = 0;     // COD_EMPR
  QString radicado;
  QString expediente;
  QString identificador;
  enum Clase { kDisponible, kNoEncontrado, kError, kSinVerificar } clase = kSinVerificar;
  QString resultado;  // the text shown
  QString nombre;     // reported by the service
};

class TFrmVerificarDocumentos final : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmVerificarDocumentos(QWidget* owner);

  void Mostrar(std::vector<TResultadoVerificacion> resultados, const QString& resumen);
  const std::vector<TResultadoVerificacion>& Resultados() const { return FResultados; }
  // Rows shown under the current filter, as indices into Resultados().
  std::vector<int> Visibles() const;
  // Writes the shown rows, tab-separated with a title line, to `file` through a save file: the
  // whole text or nothing. Raises rtl::EInOutError with the reason.
  void ExportarA(const QString& file) const;

  // Asked to position the screen's grid on a result.
  std::function<void(const TResultadoVerificacion&)> OnIrAlRegistro;

  QComboBox* CmbFiltro = nullptr;
  QTableWidget* TblResultados = nullptr;
  QLabel* LblResumen = nullptr;
  QPushButton* BtnExportar = nullptr;
  QPushButton* BtnIrRegistro = nullptr;
  QPushButton* BtnCerrar = nullptr;

 private:
  void Filtrar();
  void Exportar();
  void IrAlRegistro();

  std::vector<TResultadoVerificacion> FResultados;
};
