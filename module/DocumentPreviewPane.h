#pragma once
// The preview pane of the interface-log screen: the current row's document without leaving the
// screen. PDF pages (page navigation, zoom, fit width), images, plain text; any other type shows its
// name, size and type and the "Visualizar" button. The fetch runs off the interface thread through
// the document service (the client objects and limits of "Visualizar"); a new row cancels a fetch
// in flight; the last documents stay in memory (DocumentPreviewCache). A failed fetch is told in
// the pane, and nothing here ever holds up the grid.

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "docservice/DocumentService.h"
#include "module/DocumentPreviewCache.h"

class QBuffer;
class QLabel;
class QPdfDocument;
class QPdfView;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
namespace brivel::docservice {
class DocumentFetchJob;
}

class DocumentPreviewPane final : public QWidget {
  Q_OBJECT

 public:
  enum class Vista { kMensaje, kCargando, kPdf, kImagen, kTexto, kOtro };

  explicit DocumentPreviewPane(QWidget* parent = nullptr);
  ~DocumentPreviewPane() override;

  // Shows the document under `key` with the stored file name `nombre`; without a key, says that the
  // row has no document. A fetch in flight is cancelled first.
  void MostrarDocumento(const std::optional<brivel::docservice::DocumentKey>& key, const QString& nombre);
  // Cancels a fetch in flight and shows `texto`.
  void MostrarMensaje(const QString& texto);
  // Shows `bytes` as the document named `nombre`, by its content.
  void MostrarBytes(const QByteArray& bytes, const QString& nombre);

  Vista VistaActual() const { return FVista; }
  bool Cargando() const { return FJob != nullptr; }
  DocumentPreviewCache& Cache() { return FCache; }
  // Pressed "Visualizar" (for the types the pane cannot show).
  std::function<void()> OnVisualizar;

  QStackedWidget* PgcPrevia = nullptr;
  QLabel* LblPrvMensaje = nullptr;
  QProgressBar* PrgPrvCarga = nullptr;
  QPdfView* PdfPrvVista = nullptr;
  QToolButton* BtnPrvAnterior = nullptr;
  QToolButton* BtnPrvSiguiente = nullptr;
  QLabel* LblPrvPagina = nullptr;
  QToolButton* BtnPrvAcercar = nullptr;
  QToolButton* BtnPrvAlejar = nullptr;
  QToolButton* BtnPrvAjustar = nullptr;
  QLabel* LblPrvImagen = nullptr;
  QPlainTextEdit* TxtPrvTexto = nullptr;
  QLabel* LblPrvNombre = nullptr;
  QLabel* LblPrvTamano = nullptr;
  QLabel* LblPrvTipo = nullptr;
  QPushButton* BtnPrvVisualizar = nullptr;

  // The PDF shown (page count, current page through the view's navigator).
  QPdfDocument* Pdf() const { return FPdf; }
  int PaginaActual() const;
  void IrAPagina(int page);

 private:
  QWidget* CrearPaginaPdf();
  QWidget* CrearPaginaOtro();
  void Cancelar();
  void Revisar();
  void Cambiar(Vista vista);
  void ActualizarPagina();
  void MostrarPdf(const QByteArray& bytes, const QString& nombre);

  Vista FVista = Vista::kMensaje;
  DocumentPreviewCache FCache;
  std::unique_ptr<brivel::docservice::DocumentFetchJob> FJob;
  brivel::docservice::DocumentKey FKey;
  QString FNombre;
  QTimer* FPoll = nullptr;
  QPdfDocument* FPdf = nullptr;
  QBuffer* FPdfBuffer = nullptr;
  QWidget* FPagMensaje = nullptr;
  QWidget* FPagPdf = nullptr;
  QWidget* FPagImagen = nullptr;
  QWidget* FPagOtro = nullptr;
};
