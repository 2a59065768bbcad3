/*
 * Shows a prepared report one page at a time in a dialog whose toolbar and keys lead to the same
 * few methods. Page moves go through goToPage and zoom changes through setZoom; both then have the
 * PreviewPage widget resize and repaint itself. That widget keeps no page or zoom of its own: it
 * reads them back from the dialog through its getters. Because refresh writes to the toolbar's
 * widgets and to the page view, the constructor creates them before its first call.
 */
#include "platform/report/ReportPreview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/Application.h"
#include "platform/DesktopServices.h"
#include "platform/report/ReportPrinting.h"
#include "platform/report/ReportRenderer.h"

namespace brivel::report {

namespace {

// Marks the widgets whose previews DwRptPreview adjusts.
constexpr char kAdjusted[] = "DwRptPreview";

// Only the system-menu border icon: no minimise or maximise.
void CloseIconOnly(QWidget& window) {
  // setWindowFlags replaces the whole set and hides a window already on screen, so this has to run
  // before the preview is shown.
  window.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

constexpr double kZoomSteps[] = {0.5, 0.75, 1.0, 1.5, 2.0};
// Positions of the two fit entries in the zoom box, right after the five steps at 0 to 4; adding
// or removing a step means moving both.
constexpr int kFitWidth = 5, kFitPage = 6;

}  // namespace

// The sheet of paper on screen: paints the current page at the preview's zoom.
class PreviewPage final : public QWidget {
 public:
  explicit PreviewPage(ReportPreview& preview) : preview_(preview) {
    setObjectName(QStringLiteral("PageView"));
    setAutoFillBackground(false);
  }

  // Report units are 1/96 inch: at 120 dpi and zoom 1.5 a unit takes 1.5 * 120 / 96 = 1.875
  // pixels.
  double pixelsPerUnit() const { return preview_.zoom() * logicalDpiX() / 96.0; }

  void updateSize() {
    if (preview_.pageCount() == 0) return;
    const PreparedPage& page = preview_.prepared().page(preview_.currentPage());
    const double k = pixelsPerUnit() * kUnitsPerMm;
    setFixedSize(int(page.widthMm * k) + 2 * kBorder, int(page.heightMm * k) + 2 * kBorder);
    // Needed when another page of the same size comes up, where the fixed size doesn't change.
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 128, 128));
    if (preview_.pageCount() == 0) return;
    const QRect sheet = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    painter.fillRect(sheet.translated(3, 3), QColor(64, 64, 64));
    painter.fillRect(sheet, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(sheet.topLeft());
    preview_.prepared().paintPage(painter, preview_.currentPage(), pixelsPerUnit());
  }

 private:
  static constexpr int kBorder = 12;
  ReportPreview& preview_;
};

ReportPreview::ReportPreview(PreparedReport prepared, QString title, QWidget* parent)
    : QDialog(parent), prepared_(std::move(prepared)), title_(std::move(title)) {
  setObjectName(QStringLiteral("ReportPreview"));
  setWindowTitle(title_.isEmpty() ? QStringLiteral("Vista previa") : title_);
  CloseIconOnly(*this);
  // Runs after the title is set, so that the application's title wins for a marked owner. The
  // nearest marked ancestor is enough, hence the break.
  for (const QObject* up = parent; up; up = up->parent())
    if (up->property(kAdjusted).toBool()) {
      DwRptPreview(*this);
      break;
    }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  buildToolbar();
  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  view_ = new PreviewPage(*this);
  scroll_->setWidget(view_);
  layout->addWidget(scroll_, 1);
  resize(900, 1000);
  refresh();
}

ReportPreview::~ReportPreview() = default;

// The mark is a dynamic property that the preview's constructor reads once, so owners have to be
// marked before a preview is opened; null entries are skipped.
void DwAsignarRptPreview(std::initializer_list<QObject*> owners) {
  for (QObject* owner : owners)
    if (owner) owner->setProperty(kAdjusted, true);
}

void DwRptPreview(QWidget& preview) {
  CloseIconOnly(preview);
  if (!Application().Title().isEmpty()) preview.setWindowTitle(Application().Title());
}

void ReportPreview::showReport(const Report& report, QWidget* parent, const QString& title) {
  ReportPreview preview(ReportRenderer::prepare(report), title, parent);
  Desktop().ShowModal(preview);
}

void ReportPreview::buildToolbar() {
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(4, 4, 4, 4);
  auto button = [&](const char* name, const QString& text, const QString& tip, auto slot) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, slot);
    bar->addWidget(b);
    return b;
  };
  button("BtnPrint", QStringLiteral("Imprimir"), QStringLiteral("Imprimir"), [this] { print(); });
  button("BtnPdf", QStringLiteral("PDF"), QStringLiteral("Exportar a PDF"), [this] { exportPdf(); });
  designButton_ = button("BtnDesign", QStringLiteral("Editar"), QStringLiteral("Editar el reporte"), [this] {
    if (!designAction_) return;
    prepared_ = designAction_();
    // The edited report may be shorter: with page_ at 4 and three pages left, min(4, 2) moves to
    // the last page.
    page_ = std::min(page_, std::max(0, pageCount() - 1));
    refresh();
  });
  designButton_->hide();
  bar->addSpacing(12);
  button("BtnFirst", QStringLiteral("|<"), QStringLiteral("Primera página"), [this] { goToPage(0); });
  button("BtnPrior", QStringLiteral("<"), QStringLiteral("Página anterior"), [this] { goToPage(page_ - 1); });
  pageBox_ = new QSpinBox(this);
  pageBox_->setObjectName(QStringLiteral("SpnPage"));
  // Without this, typing 12 would jump to page 1 on the way.
  pageBox_->setKeyboardTracking(false);
  connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) { goToPage(v - 1); });
  bar->addWidget(pageBox_);
  pagesLabel_ = new QLabel(this);
  pagesLabel_->setObjectName(QStringLiteral("LblPages"));
  bar->addWidget(pagesLabel_);
  button("BtnNext", QStringLiteral(">"), QStringLiteral("Página siguiente"), [this] { goToPage(page_ + 1); });
  button("BtnLast", QStringLiteral(">|"), QStringLiteral("Última página"),
         [this] { goToPage(pageCount() - 1); });
  bar->addSpacing(12);
  button("BtnZoomOut", QStringLiteral("-"), QStringLiteral("Alejar"), [this] { setZoom(zoom_ / 1.25); });
  zoomBox_ = new QComboBox(this);
  zoomBox_->setObjectName(QStringLiteral("CmbZoom"));
  for (double z : kZoomSteps) zoomBox_->addItem(QStringLiteral("%1%").arg(int(z * 100)));
  zoomBox_->addItem(QStringLiteral("Ancho de página"));
  zoomBox_->addItem(QStringLiteral("Página completa"));
  zoomBox_->setCurrentIndex(2);
  // activated fires for the user's choices only, so the setCurrentIndex calls in setZoom and
  // applyZoomChoice don't come back here; it also fires when the same entry is picked again, which
  // redoes a fit after the window is resized.
  connect(zoomBox_, &QComboBox::activated, this, &ReportPreview::applyZoomChoice);
  bar->addWidget(zoomBox_);
  button("BtnZoomIn", QStringLiteral("+"), QStringLiteral("Acercar"), [this] { setZoom(zoom_ * 1.25); });
  bar->addStretch(1);
  button("BtnClose", QStringLiteral("Cerrar"), QStringLiteral("Cerrar"), [this] { accept(); });
  static_cast<QVBoxLayout*>(layout())->addLayout(bar);
}

void ReportPreview::refresh() {
  // setRange and setValue would otherwise emit valueChanged and re-enter goToPage.
  const QSignalBlocker block(pageBox_);
  pageBox_->setRange(pageCount() ? 1 : 0, std::max(1, pageCount()));
  pageBox_->setValue(page_ + 1);
  pagesLabel_->setText(QStringLiteral("de %1").arg(pageCount()));
  view_->updateSize();
}

void ReportPreview::goToPage(int index) {
  const int bounded = std::clamp(index, 0, std::max(0, pageCount() - 1));
  // Still refreshes when the page stays put: an empty report lets the box go down to 0, which asks
  // for index -1, is clamped to 0 and has to be shown as 1 again.
  if (bounded == page_) {
    refresh();
    return;
  }
  page_ = bounded;
  refresh();
  scroll_->verticalScrollBar()->setValue(0);
}

void ReportPreview::setZoom(double factor) {
  zoom_ = std::clamp(factor, 0.1, 8.0);
  const QSignalBlocker block(zoomBox_);
  // Two presses of + from 100% give 1.25 and then 1.5625, which match no step, so the box goes
  // blank. The tolerance lets a 1.0 reached through rounding still count as 100%.
  zoomBox_->setCurrentIndex(-1);
  for (int i = 0; i < int(std::size(kZoomSteps)); ++i)
    if (std::abs(kZoomSteps[i] - zoom_) < 1e-9) zoomBox_->setCurrentIndex(i);
  view_->updateSize();
}

void ReportPreview::applyZoomChoice(int index) {
  if (index < kFitWidth) return setZoom(kZoomSteps[index]);
  if (pageCount() == 0) return;
  const PreparedPage& page = prepared_.page(page_);
  const double unitsToPixels = logicalDpiX() / 96.0 * kUnitsPerMm;
  const QSize area = scroll_->viewport()->size() - QSize(30, 30);
  const double byWidth = area.width() / (page.widthMm * unitsToPixels);
  const double byHeight = area.height() / (page.heightMm * unitsToPixels);
  // Say the area is 900 x 1000 and the unscaled page 720 x 1250: width gives 1.25, height 0.8, and
  // the whole page fits only at the smaller one.
  setZoom(index == kFitWidth ? byWidth : std::min(byWidth, byHeight));
  // setZoom has just picked a matching step or none, so the fit entry is selected afterwards.
  zoomBox_->setCurrentIndex(index);
}

void ReportPreview::setDesignAction(std::function<PreparedReport()> action) {
  designAction_ = std::move(action);
  designButton_->setVisible(bool(designAction_));
}

// False covers both a cancelled dialog and a reported failure; only the failure shows a message.
bool ReportPreview::print() {
  try {
    return printReport(prepared_, true, this, title_);
  } catch (const rtl::Exception& e) {
    Desktop().MessageBox(e.Message(), windowTitle(), MsgIcon::Error);
    return false;
  }
}

bool ReportPreview::exportPdf() {
  FileDialogRequest request;
  request.title = QStringLiteral("Exportar a PDF");
  request.fileName = title_.isEmpty() ? QStringLiteral("reporte.pdf") : title_ + QStringLiteral(".pdf");
  request.filter = QStringLiteral("Archivo PDF (*.pdf)|*.pdf");
  request.defaultExt = QStringLiteral("pdf");
  const std::optional<QString> path = Desktop().SaveFileName(request);
  if (!path) return false;
  try {
    prepared_.exportToPdf(*path, title_);
    return true;
  } catch (const rtl::Exception& e) {
    Desktop().MessageBox(e.Message(), windowTitle(), MsgIcon::Error);
    return false;
  }
}

void ReportPreview::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageDown:
      goToPage(page_ + 1);
      break;
    case Qt::Key_PageUp:
      goToPage(page_ - 1);
      break;
    case Qt::Key_Home:
      goToPage(0);
      break;
    case Qt::Key_End:
      goToPage(pageCount() - 1);
      break;
    default:
      QDialog::keyPressEvent(event);
  }
}

}  // namespace brivel::report
