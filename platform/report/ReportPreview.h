#pragma once
// The preview window of a prepared report: page navigation, zoom, print through the printer
// chooser and export to PDF (the file name is asked through the desktop services).
//
// Widgets by objectName: BtnFirst, BtnPrior, BtnNext, BtnLast, SpnPage, LblPages, CmbZoom,
// BtnZoomIn, BtnZoomOut, BtnPrint, BtnPdf, BtnDesign (shown when a design action is set),
// BtnClose, PageView.

#include <QDialog>
#include <functional>
#include <initializer_list>

#include "platform/report/PreparedReport.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace brivel::report {

class Report;
class PreviewPage;

class ReportPreview final : public QDialog {
  Q_OBJECT

 public:
  ReportPreview(PreparedReport prepared, QString title, QWidget* parent = nullptr);
  ~ReportPreview() override;

  // Prepares the report and shows it modally; throws EReportError for a design it refuses.
  static void showReport(const Report& report, QWidget* parent = nullptr, const QString& title = {});

  int currentPage() const { return page_; }  // 0-based
  int pageCount() const { return prepared_.pageCount(); }
  void goToPage(int index);
  double zoom() const { return zoom_; }
  void setZoom(double factor);
  const PreparedReport& prepared() const { return prepared_; }

  // Shown as BtnDesign: runs after the user asks to edit and re-shows what it returns.
  void setDesignAction(std::function<PreparedReport()> action);

  // The toolbar's commands, public so that menus can reach them.
  bool print();
  bool exportPdf();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildToolbar();
  void refresh();
  void applyZoomChoice(int index);

  PreparedReport prepared_;
  QString title_;
  int page_ = 0;
  double zoom_ = 1.0;
  std::function<PreparedReport()> designAction_;
  PreviewPage* view_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QSpinBox* pageBox_ = nullptr;
  QLabel* pagesLabel_ = nullptr;
  QComboBox* zoomBox_ = nullptr;
  QToolButton* designButton_ = nullptr;
};

// The screens' preview adjuster: every preview window opened with one of `owners` (or a widget
// below them) as its parent keeps only the close icon of its border and takes the application's
// title as caption.
void DwAsignarRptPreview(std::initializer_list<QObject*> owners);
// Gives `preview` that border and caption.
void DwRptPreview(QWidget& preview);

}  // namespace brivel::report
