#include "module/DocumentPreviewPane.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "docservice/DocumentFetchJob.h"
#include "module/DocumentFetchMessages.h"
#include "module/ResizeStill.h"

using brivel::docservice::DocumentFetchJob;
using brivel::docservice::DocumentKey;
using brivel::docservice::FetchedDocument;
using brivel::docservice::FetchStatus;

namespace {

// Polling keeps the widget work on the interface thread; the fetch job itself touches no widget of
// the pane.
constexpr int kPollMs = 20;
// Text shown at most; a longer text says where it was cut.
constexpr qsizetype kTextoMaximo = qsizetype(2) * 1024 * 1024;
// Zooming in multiplies by this and zooming out divides, so equal steps cancel out: 1.0 goes to
// 1.25, then 1.5625, and two steps back return it to 1.0.
constexpr qreal kPasoZoom = 1.25;

QToolButton* Boton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolTip(hint);
  b->setAutoRaise(true);
  return b;
}

QLabel* Etiqueta(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setWordWrap(true);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

// Plain text of `bytes`: UTF-8 when it is valid, else Latin-1.
QString Texto(const QByteArray& bytes) {
  // Cut before decoding, so a huge file costs no more than the limit. Of 3000000 bytes, 2097152
  // are decoded and the note below gives both figures; a shorter array comes back whole and gets
  // no note.
  const QByteArray shown = bytes.left(kTextoMaximo);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(shown);
  // Latin-1 has a character for each byte value, so this fallback cannot fail: a lone 0xE9 is
  // invalid UTF-8 but reads as "é".
  if (utf8.hasError()) text = QString::fromLatin1(shown);
  if (bytes.size() > shown.size())
    text += QStringLiteral("\n\n[Se muestran los primeros %1 bytes de %2]")
                .arg(QLocale().toString(shown.size()), QLocale().toString(bytes.size()));
  return text;
}

// inherits() also accepts descendants of plain text, such as CSV and XML.
bool EsTexto(const QMimeType& mime) {
  return mime.inherits(QStringLiteral("text/plain"));
}

}  // namespace

DocumentPreviewPane::DocumentPreviewPane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PnlVistaPrevia"));
  setMinimumWidth(260);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  PgcPrevia = new QStackedWidget(this);
  PgcPrevia->setObjectName(QStringLiteral("PgcPrevia"));
  layout->addWidget(PgcPrevia);

  FPagMensaje = new QWidget(PgcPrevia);
  FPagMensaje->setObjectName(QStringLiteral("PagPrvMensaje"));
  auto* message = new QVBoxLayout(FPagMensaje);
  message->addStretch(1);
  LblPrvMensaje = Etiqueta(FPagMensaje, "LblPrvMensaje");
  LblPrvMensaje->setAlignment(Qt::AlignCenter);
  message->addWidget(LblPrvMensaje);
  PrgPrvCarga = new QProgressBar(FPagMensaje);
  PrgPrvCarga->setObjectName(QStringLiteral("PrgPrvCarga"));
  // Equal limits make the bar run without a percentage. It stays hidden until Cambiar selects
  // kCargando.
  PrgPrvCarga->setRange(0, 0);
  PrgPrvCarga->setTextVisible(false);
  PrgPrvCarga->hide();
  message->addWidget(PrgPrvCarga);
  message->addStretch(2);
  PgcPrevia->addWidget(FPagMensaje);

  FPagPdf = CrearPaginaPdf();
  PgcPrevia->addWidget(FPagPdf);

  auto* imageScroll = new QScrollArea(PgcPrevia);
  imageScroll->setObjectName(QStringLiteral("ScBPrvImagen"));
  // Lets the label fill the viewport, so a small image is centred while a larger one brings scroll
  // bars. The label is created without a parent because setWidget takes ownership of it.
  imageScroll->setWidgetResizable(true);
  imageScroll->setAlignment(Qt::AlignCenter);
  LblPrvImagen = new QLabel;
  LblPrvImagen->setObjectName(QStringLiteral("LblPrvImagen"));
  LblPrvImagen->setAlignment(Qt::AlignCenter);
  imageScroll->setWidget(LblPrvImagen);
  FPagImagen = imageScroll;
  PgcPrevia->addWidget(FPagImagen);

  TxtPrvTexto = new QPlainTextEdit(PgcPrevia);
  TxtPrvTexto->setObjectName(QStringLiteral("TxtPrvTexto"));
  TxtPrvTexto->setReadOnly(true);
  TxtPrvTexto->setLineWrapMode(QPlainTextEdit::NoWrap);
  PgcPrevia->addWidget(TxtPrvTexto);

  FPagOtro = CrearPaginaOtro();
  PgcPrevia->addWidget(FPagOtro);

  FPoll = new QTimer(this);
  FPoll->setInterval(kPollMs);
  connect(FPoll, &QTimer::timeout, this, [this] { Revisar(); });
  // Comes last because it uses the message page, the stack and the timer made above.
  MostrarMensaje(QString());
}

DocumentPreviewPane::~DocumentPreviewPane() {
  // The timer is a child widget's sibling in ownership: the QWidget base destroys it after this
  // body, so it can still be stopped here.
  Cancelar();
}

QWidget* DocumentPreviewPane::CrearPaginaPdf() {
  auto* page = new QWidget(PgcPrevia);
  page->setObjectName(QStringLiteral("PagPrvPdf"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  BtnPrvAnterior = Boton(page, "BtnPrvAnterior", QStringLiteral("◀"), QStringLiteral("Página anterior"));
  LblPrvPagina = Etiqueta(page, "LblPrvPagina");
  LblPrvPagina->setWordWrap(false);
  BtnPrvSiguiente = Boton(page, "BtnPrvSiguiente", QStringLiteral("▶"), QStringLiteral("Página siguiente"));
  BtnPrvAlejar = Boton(page, "BtnPrvAlejar", QStringLiteral("−"), QStringLiteral("Alejar"));
  BtnPrvAcercar = Boton(page, "BtnPrvAcercar", QStringLiteral("+"), QStringLiteral("Acercar"));
  BtnPrvAjustar =
      Boton(page, "BtnPrvAjustar", QStringLiteral("Ajustar al ancho"), QStringLiteral("Ajustar al ancho"));
  for (QWidget* w : std::initializer_list<QWidget*>{BtnPrvAnterior, LblPrvPagina, BtnPrvSiguiente})
    bar->addWidget(w);
  bar->addStretch(1);
  for (QWidget* w : std::initializer_list<QWidget*>{BtnPrvAlejar, BtnPrvAcercar, BtnPrvAjustar})
    bar->addWidget(w);
  layout->addLayout(bar);
  PdfPrvVista = new QPdfView(page);
  PdfPrvVista->setObjectName(QStringLiteral("PdfPrvVista"));
  PdfPrvVista->setPageMode(QPdfView::PageMode::SinglePage);
  PdfPrvVista->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  layout->addWidget(PdfPrvVista, 1);
  new ResizeStill(*PdfPrvVista);
  FPdf = new QPdfDocument(this);
  PdfPrvVista->setDocument(FPdf);
  connect(BtnPrvAnterior, &QToolButton::clicked, this, [this] { IrAPagina(PaginaActual() - 1); });
  connect(BtnPrvSiguiente, &QToolButton::clicked, this, [this] { IrAPagina(PaginaActual() + 1); });
  connect(BtnPrvAcercar, &QToolButton::clicked, this, [this] {
    PdfPrvVista->setZoomMode(QPdfView::ZoomMode::Custom);
    PdfPrvVista->setZoomFactor(PdfPrvVista->zoomFactor() * kPasoZoom);
  });
  connect(BtnPrvAlejar, &QToolButton::clicked, this, [this] {
    PdfPrvVista->setZoomMode(QPdfView::ZoomMode::Custom);
    PdfPrvVista->setZoomFactor(PdfPrvVista->zoomFactor() / kPasoZoom);
  });
  connect(BtnPrvAjustar, &QToolButton::clicked, this,
          [this] { PdfPrvVista->setZoomMode(QPdfView::ZoomMode::FitToWidth); });
  connect(PdfPrvVista->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
          [this] { ActualizarPagina(); });
  return page;
}

QWidget* DocumentPreviewPane::CrearPaginaOtro() {
  auto* page = new QWidget(PgcPrevia);
  page->setObjectName(QStringLiteral("PagPrvOtro"));
  auto* layout = new QVBoxLayout(page);
  layout->addStretch(1);
  LblPrvNombre = Etiqueta(page, "LblPrvNombre");
  LblPrvTamano = Etiqueta(page, "LblPrvTamano");
  LblPrvTipo = Etiqueta(page, "LblPrvTipo");
  for (QLabel* l : {LblPrvNombre, LblPrvTamano, LblPrvTipo}) layout->addWidget(l);
  auto* note = new QLabel(QStringLiteral("Este tipo de documento no se puede mostrar aquí."), page);
  note->setWordWrap(true);
  layout->addWidget(note);
  BtnPrvVisualizar = new QPushButton(QStringLiteral("Visualizar"), page);
  BtnPrvVisualizar->setObjectName(QStringLiteral("BtnPrvVisualizar"));
  connect(BtnPrvVisualizar, &QPushButton::clicked, this, [this] {
    if (OnVisualizar) OnVisualizar();
  });
  layout->addWidget(BtnPrvVisualizar, 0, Qt::AlignLeft);
  layout->addStretch(2);
  return page;
}

// Ends the current request, if there is one, and stops the polling. With FJob gone, Revisar can no
// longer bring an earlier row's document into the new view. Calling it when idle does nothing.
void DocumentPreviewPane::Cancelar() {
  if (FJob) FJob->Cancel();
  FJob.reset();
  if (FPoll) FPoll->stop();
}

// kMensaje and kCargando share a page and differ only in the running bar. Callers fill the page's
// widgets before switching, so the previous content does not flash up.
void DocumentPreviewPane::Cambiar(Vista vista) {
  FVista = vista;
  switch (vista) {
    case Vista::kMensaje:
    case Vista::kCargando:
      PrgPrvCarga->setVisible(vista == Vista::kCargando);
      PgcPrevia->setCurrentWidget(FPagMensaje);
      break;
    case Vista::kPdf:
      PgcPrevia->setCurrentWidget(FPagPdf);
      break;
    case Vista::kImagen:
      PgcPrevia->setCurrentWidget(FPagImagen);
      break;
    case Vista::kTexto:
      PgcPrevia->setCurrentWidget(TxtPrvTexto);
      break;
    case Vista::kOtro:
      PgcPrevia->setCurrentWidget(FPagOtro);
      break;
  }
}

void DocumentPreviewPane::MostrarMensaje(const QString& texto) {
  Cancelar();
  LblPrvMensaje->setText(texto);
  Cambiar(Vista::kMensaje);
}

// Without a key there is nothing to ask for and a message says so. A cached document is shown
// within this call, with no job and no timer; otherwise the result arrives later through Revisar.
void DocumentPreviewPane::MostrarDocumento(const std::optional<DocumentKey>& key, const QString& nombre) {
  Cancelar();
  if (!key) {
    MostrarMensaje(
        QStringLiteral("El registro no tiene radicado, expediente e identificador: no hay documento "
                       "para mostrar"));
    return;
  }
  // Kept as members because Revisar needs them after these arguments are gone.
  FKey = *key;
  FNombre = nombre;
  if (const std::optional<QByteArray> kept = FCache.Find(*key)) {
    MostrarBytes(*kept, nombre);
    return;
  }
  LblPrvMensaje->setText(QStringLiteral("Obteniendo el documento %1...").arg(QFileInfo(nombre).fileName()));
  Cambiar(Vista::kCargando);
  // The service is asked for at each fetch rather than stored in the pane.
  FJob = std::make_unique<DocumentFetchJob>(brivel::docservice::CurrentDocumentService(), *key);
  FPoll->start();
}

// Runs on each timer tick and returns at once until the job has ended. The result is taken out
// before the job is destroyed, and the timer stops before anything is shown, so one result is
// handled once. A cancelled fetch leaves the page as it is.
void DocumentPreviewPane::Revisar() {
  if (!FJob || !FJob->Finished()) return;
  FetchedDocument document = FJob->Take();
  FJob.reset();
  FPoll->stop();
  if (document.status == FetchStatus::kCancelled) return;
  if (document.status != FetchStatus::kOk) {
    MostrarMensaje(brivel::FetchFailureMessage(document, FKey));
    return;
  }
  // Only successful fetches are cached, so a failed one is tried again when the user comes back to
  // the row. Storing comes before showing, so even a document that cannot be displayed is not
  // fetched twice while it stays cached.
  FCache.Put(FKey, document.bytes);
  MostrarBytes(document.bytes, FNombre);
}

// Tries PDF, then image, then text, and falls back to the file details. The "%PDF" test finds a
// PDF whose name has a misleading extension, such as "acta.tmp".
void DocumentPreviewPane::MostrarBytes(const QByteArray& bytes, const QString& nombre) {
  const QMimeType mime = QMimeDatabase().mimeTypeForFileNameAndData(nombre, bytes);
  if (bytes.startsWith("%PDF") || mime.inherits(QStringLiteral("application/pdf"))) {
    MostrarPdf(bytes, nombre);
    return;
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // canRead() looks only at the start of the data, so a damaged image can pass it and still give a
  // null picture; it then falls through to the tests below. Images come before text so that a
  // format that is both, such as SVG where Qt has a reader for it, appears as a picture.
  if (reader.canRead()) {
    const QImage image = reader.read();
    if (!image.isNull()) {
      LblPrvImagen->setPixmap(QPixmap::fromImage(image));
      Cambiar(Vista::kImagen);
      return;
    }
  }
  if (EsTexto(mime)) {
    TxtPrvTexto->setPlainText(Texto(bytes));
    Cambiar(Vista::kTexto);
    return;
  }
  // fileName() drops any folders from the stored name: "a/b/acta.doc" is shown as "acta.doc".
  LblPrvNombre->setText(QStringLiteral("Archivo: %1").arg(QFileInfo(nombre).fileName()));
  LblPrvTamano->setText(QStringLiteral("Tamaño: %1 bytes").arg(QLocale().toString(bytes.size())));
  LblPrvTipo->setText(QStringLiteral("Tipo: %1 (%2)").arg(mime.comment(), mime.name()));
  Cambiar(Vista::kOtro);
}

void DocumentPreviewPane::MostrarPdf(const QByteArray& bytes, const QString& nombre) {
  // The document reads from its buffer for as long as it is open, so it is closed before the old
  // buffer is deleted. For the same reason the new buffer is a member and not a local.
  FPdf->close();
  delete FPdfBuffer;
  FPdfBuffer = new QBuffer(this);
  FPdfBuffer->setData(bytes);
  FPdfBuffer->open(QIODevice::ReadOnly);
  FPdf->load(FPdfBuffer);
  // A damaged or password-protected file ends in the Error status; one without pages is refused
  // too, since page 0 would not exist.
  if (FPdf->status() == QPdfDocument::Status::Error || FPdf->pageCount() < 1) {
    FPdf->close();
    MostrarMensaje(QStringLiteral("El documento %1 no es un PDF que se pueda mostrar")
                       .arg(QFileInfo(nombre).fileName()));
    return;
  }
  // Each document starts fitted to the width on its first page, whatever zoom the previous one was
  // left at.
  PdfPrvVista->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  IrAPagina(0);
  Cambiar(Vista::kPdf);
}

int DocumentPreviewPane::PaginaActual() const {
  return PdfPrvVista->pageNavigator()->currentPage();
}

// Pages count from 0: with 5 pages, 0 to 4 are accepted, while -1 and 5 do nothing.
void DocumentPreviewPane::IrAPagina(int page) {
  if (page < 0 || page >= FPdf->pageCount()) return;
  PdfPrvVista->pageNavigator()->jump(page, QPointF(), PdfPrvVista->pageNavigator()->currentZoom());
  // Called directly because the navigator gives no signal when the page number stays the same:
  // going from page 0 of one document to page 0 of the next would keep the old total.
  ActualizarPagina();
}

// Shows the zero-based page as one-based. Of 3 pages, page 0 reads "Página 1 de 3" with the back
// button disabled, and page 2 reads "Página 3 de 3" with the forward button disabled.
void DocumentPreviewPane::ActualizarPagina() {
  const int pages = FPdf->pageCount();
  const int current = PaginaActual();
  LblPrvPagina->setText(QStringLiteral("Página %1 de %2").arg(current + 1).arg(pages));
  BtnPrvAnterior->setEnabled(current > 0);
  BtnPrvSiguiente->setEnabled(current + 1 < pages);
}
