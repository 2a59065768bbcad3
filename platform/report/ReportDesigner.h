#pragma once
// The report designer: edits a report in place. Select, move and resize memos with the mouse or
// the keyboard, edit their text, font and alignment, add and delete memos, change band heights,
// set up the page, undo, and save (through the report's designer-save handler when it has one,
// else to a template file chosen through the desktop services).
//
// Widgets by objectName: DesignCanvas; BtnAddMemo, BtnDelete, BtnUndo, BtnSave, BtnClose;
// memo: EdtText, CmbFont, SpnFontSize, ChkBold, ChkItalic, ChkUnderline, CmbHAlign, CmbVAlign,
// CmbStretch, SpnLeft, SpnTop, SpnWidth, SpnHeight; band: LblBand, SpnBandHeight,
// ChkBandStretched; page: CmbPaper, CmbOrientation, SpnMarginLeft, SpnMarginTop,
// SpnMarginRight, SpnMarginBottom.

#include <QDialog>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class QWidget;

namespace brivel::report {

class Band;
class DesignCanvas;
class Page;
class Report;
class ReportObject;

class ReportDesigner final : public QDialog {
  Q_OBJECT

 public:
  explicit ReportDesigner(Report& report, QWidget* parent = nullptr);
  ~ReportDesigner() override;

  // Shows the designer modally on `report`; returns true iff the design changed.
  static bool design(Report& report, QWidget* parent = nullptr);

  Report& report() { return report_; }
  // The page being designed (the first one; a report without pages gets one).
  Page& page();
  ReportObject* selectedObject() const;
  Band* selectedBand() const;
  // Selects an object by name (empty: none) and the band that holds it.
  void select(const QString& objectName);
  void selectBand(Band* band);
  bool modified() const { return modified_; }
  bool canUndo() const { return !undo_.empty(); }

  // Records the design before a change; consecutive changes with the same non-empty key (typing
  // in one memo, one drag) make one undo step.
  void beginChange(const QString& key = {});
  // Call after a change made outside the property panel.
  void changed();

  void addMemo();
  void deleteSelected();
  void moveSelected(double dx, double dy);
  void resizeSelected(double dw, double dh);
  void undo();
  // Returns false when the user cancelled the file choice or the design has a bad expression.
  bool save();

 private:
  void buildPanel(QWidget* panel);
  // The panel's three groups: the selected memo, its band, the page.
  QGroupBox* buildMemoBox(QWidget* panel);
  QGroupBox* buildBandBox(QWidget* panel);
  QGroupBox* buildPageBox(QWidget* panel);
  void loadProperties();
  template <class Widget, class Signal, class Apply>
  void bindMemo(Widget* widget, Signal signal, const char* key, Apply apply);

  Report& report_;
  QString selectedObject_;
  QString selectedBand_;
  std::vector<QByteArray> undo_;
  QString lastChangeKey_;
  bool modified_ = false;
  bool loading_ = false;

  DesignCanvas* canvas_ = nullptr;
  QToolButton* undoButton_ = nullptr;
  QToolButton* deleteButton_ = nullptr;
  QWidget* memoBox_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QFontComboBox* font_ = nullptr;
  QDoubleSpinBox* fontSize_ = nullptr;
  QCheckBox *bold_ = nullptr, *italic_ = nullptr, *underline_ = nullptr;
  QComboBox *hAlign_ = nullptr, *vAlign_ = nullptr, *stretch_ = nullptr;
  QDoubleSpinBox *left_ = nullptr, *top_ = nullptr, *width_ = nullptr, *height_ = nullptr;
  QLabel* bandLabel_ = nullptr;
  QDoubleSpinBox* bandHeight_ = nullptr;
  QCheckBox* bandStretched_ = nullptr;
  QComboBox *paper_ = nullptr, *orientation_ = nullptr;
  QDoubleSpinBox *marginLeft_ = nullptr, *marginTop_ = nullptr, *marginRight_ = nullptr,
                 *marginBottom_ = nullptr;
};

}  // namespace brivel::report
