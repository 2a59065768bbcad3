/*
 * Edits the first page of a report with a canvas, a property panel and a toolbar. An edit calls
 * beginChange, which may store a snapshot of the whole report, then writes to the model, then
 * refreshes the view through changed or the canvas's relayout. The selection is kept as names and
 * looked up on demand, so it survives an undo that reloads the model. The panel works both ways:
 * loadProperties fills the widgets from the model, and their signals write back, with loading_
 * blocking the second path during the first.
 */
#include "platform/report/ReportDesigner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/DesktopServices.h"
#include "platform/report/DesignCanvas.h"
#include "platform/report/ReportExpression.h"
#include "platform/report/ReportModel.h"

namespace brivel::report {
namespace {

struct PaperChoice {
  int id;
  const char* text;
};
// Each entry is a serialized copy of the whole report, so the limit also bounds memory.
constexpr std::size_t kUndoLimit = 200;
// The position in this table is the index in the paper combo box; the id is what the page stores
// as its paper size.
constexpr PaperChoice kPapers[] = {{1, "Carta"}, {5, "Oficio"}, {9, "A4"}, {8, "A3"}};

// Without keyboard tracking the value is reported when typing is finished, so entering 120 makes
// one change instead of passing through 1 and 12.
QDoubleSpinBox* spin(QWidget* parent, const char* name, double min, double max, int decimals = 2) {
  auto* box = new QDoubleSpinBox(parent);
  box->setObjectName(QLatin1String(name));
  box->setRange(min, max);
  box->setDecimals(decimals);
  box->setKeyboardTracking(false);
  return box;
}

QComboBox* combo(QWidget* parent, const char* name, const QStringList& items) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  box->addItems(items);
  return box;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& text) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QLatin1String(name));
  return box;
}

// Gives null for a null pointer as well as for a picture, so callers can pass the selection
// straight in.
Memo* asMemo(ReportObject* object) {
  return object && object->kind() == ReportObject::Kind::Memo ? static_cast<Memo*>(object) : nullptr;
}

}  // namespace

ReportDesigner::ReportDesigner(Report& report, QWidget* parent) : QDialog(parent), report_(report) {
  setObjectName(QStringLiteral("ReportDesigner"));
  setWindowTitle(QStringLiteral("Diseñador de reportes"));
  // page() takes the first page without a check, and the canvas asks for it while it is being
  // built, so a page must exist before that.
  if (report_.pages.empty()) report_.addPage();
  auto* layout = new QVBoxLayout(this);
  auto* toolbar = new QHBoxLayout;
  auto button = [&](const char* name, const QString& text, auto slot) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(b, &QToolButton::clicked, this, slot);
    toolbar->addWidget(b);
    return b;
  };
  button("BtnAddMemo", QStringLiteral("Agregar texto"), [this] { addMemo(); });
  deleteButton_ = button("BtnDelete", QStringLiteral("Eliminar"), [this] { deleteSelected(); });
  undoButton_ = button("BtnUndo", QStringLiteral("Deshacer"), [this] { undo(); });
  button("BtnSave", QStringLiteral("Guardar"), [this] { save(); });
  toolbar->addStretch(1);
  button("BtnClose", QStringLiteral("Cerrar"), [this] { accept(); });
  layout->addLayout(toolbar);

  auto* body = new QHBoxLayout;
  auto* scroll = new QScrollArea(this);
  // Created without a parent; the scroll area takes ownership in setWidget.
  canvas_ = new DesignCanvas(*this);
  scroll->setWidget(canvas_);
  body->addWidget(scroll, 1);
  auto* panel = new QWidget(this);
  panel->setFixedWidth(290);
  buildPanel(panel);
  body->addWidget(panel);
  layout->addLayout(body, 1);
  resize(1200, 800);
  // Needs the buttons and all panel widgets, so it comes after they are built.
  loadProperties();
}

ReportDesigner::~ReportDesigner() = default;

// Blocks until the dialog closes. The result tells whether an edit was begun, not whether the
// report was saved.
bool ReportDesigner::design(Report& report, QWidget* parent) {
  ReportDesigner designer(report, parent);
  Desktop().ShowModal(designer);
  return designer.modified();
}

Page& ReportDesigner::page() {
  return *report_.pages.front();
}

// Looks the object up by name on every call. Pointers should not be kept across an undo, which
// reloads the report from bytes.
ReportObject* ReportDesigner::selectedObject() const {
  return selectedObject_.isEmpty() ? nullptr : report_.findObject(selectedObject_);
}

Band* ReportDesigner::selectedBand() const {
  return selectedBand_.isEmpty() ? nullptr : report_.findBand(selectedBand_);
}

// Sets the object together with the band that holds it. An empty or unknown name clears the object
// but leaves the selected band as it was.
void ReportDesigner::select(const QString& objectName) {
  selectedObject_.clear();
  for (const auto& band : page().bands)
    for (const auto& object : band->objects)
      if (!objectName.isEmpty() && object->name.compare(objectName, Qt::CaseInsensitive) == 0) {
        selectedObject_ = object->name;
        selectedBand_ = band->name;
      }
  // Ends the current run of merged edits, so the next edit stores its own snapshot even if it has
  // the same key as the last one.
  lastChangeKey_.clear();
  loadProperties();
  canvas_->update();
}

// Null clears both the object and the band selection.
void ReportDesigner::selectBand(Band* band) {
  selectedObject_.clear();
  selectedBand_ = band ? band->name : QString();
  lastChangeKey_.clear();
  loadProperties();
  canvas_->update();
}

// Must be called before the model is touched, because it stores the state that undo returns to.
// Consecutive calls with the same key share one snapshot: ten arrow presses on one memo use the
// same "move:" key and are undone in one step. An empty key stores a snapshot on every call.
void ReportDesigner::beginChange(const QString& key) {
  if (key.isEmpty() || key != lastChangeKey_) {
    undo_.push_back(report_.saveToBytes());
    // Drops the oldest state once a 201st is stored.
    if (undo_.size() > kUndoLimit) undo_.erase(undo_.begin());
  }
  lastChangeKey_ = key;
  modified_ = true;
  undoButton_->setEnabled(true);
}

// Follows an edit made outside the panel, or one that may affect several fields. The canvas is
// laid out again rather than just repainted because band heights or the page size may differ.
void ReportDesigner::changed() {
  loadProperties();
  canvas_->relayout();
}

void ReportDesigner::addMemo() {
  Band* band = selectedBand();
  // Falls back to the page's first band; a page without bands gets no memo and no undo step.
  if (!band && !page().bands.empty()) band = page().bands.front().get();
  if (!band) return;
  beginChange();
  auto memo = std::make_unique<Memo>();
  memo->name = report_.uniqueName(QStringLiteral("Memo"));
  memo->text = QStringLiteral("Texto");
  // Keeps a new memo from being wider than the space between the margins.
  memo->width = std::min(memo->width, page().usableWidth());
  // Ownership has moved to the band, so the name is taken from the object that add returns.
  const QString name = band->add(std::move(memo))->name;
  select(name);
  canvas_->relayout();
}

void ReportDesigner::deleteSelected() {
  ReportObject* object = selectedObject();
  Band* band = selectedBand();
  if (!object || !band) return;
  beginChange();
  band->remove(object);
  // Cleared before changed(), so the panel is reloaded without the removed object. Its band stays
  // selected.
  selectedObject_.clear();
  changed();
}

void ReportDesigner::moveSelected(double dx, double dy) {
  ReportObject* object = selectedObject();
  if (!object) return;
  // The name in the key keeps moves of different objects apart, and the prefix keeps moves apart
  // from resizes.
  beginChange(QStringLiteral("move:") + object->name);
  // Stops at the band's left and top edges: from left 5, a step of -8 gives 0. Right and bottom
  // are not limited here.
  object->left = std::max(0.0, object->left + dx);
  object->top = std::max(0.0, object->top + dy);
  changed();
}

void ReportDesigner::resizeSelected(double dw, double dh) {
  ReportObject* object = selectedObject();
  if (!object) return;
  beginChange(QStringLiteral("size:") + object->name);
  // The smallest size of 4 matches the canvas's drag limit and the panel's spin box range.
  object->width = std::max(4.0, object->width + dw);
  object->height = std::max(4.0, object->height + dh);
  changed();
}

// Restores the newest snapshot and removes it from the stack; there is no redo.
void ReportDesigner::undo() {
  if (undo_.empty()) return;
  report_.loadFromBytes(undo_.back());
  undo_.pop_back();
  // Without this, repeating the undone kind of edit would match the old key, store no snapshot and
  // could not be undone itself.
  lastChangeKey_.clear();
  // The restored state may lack the selected object, for example after undoing addMemo.
  if (!report_.findObject(selectedObject_)) selectedObject_.clear();
  if (!report_.findBand(selectedBand_)) selectedBand_.clear();
  changed();
}

// Returns true once the design has been handed over or written, and false after a syntax error, a
// cancelled dialog or a failed write. The dialog stays open in each case.
bool ReportDesigner::save() {
  // A design is stored only when it can be read back.
  for (const auto& designed : report_.pages) {
    for (const auto& band : designed->bands) {
      for (const auto& object : band->objects) {
        const Memo* memo = asMemo(object.get());
        // Pictures have no expression to check.
        if (!memo) continue;
        try {
          ReportExpression::checkSyntax(memo->text);
        } catch (const EReportError& e) {
          // The first memo that fails stops the save and is selected, so the message and the panel
          // concern the same memo.
          select(memo->name);
          Desktop().MessageBox(e.Message(), windowTitle(), MsgIcon::Error);
          return false;
        }
      }
    }
  }
  // A handler set by the application replaces the file dialog.
  if (report_.onDesignerSave) {
    report_.onDesignerSave(report_);
    return true;
  }
  FileDialogRequest request;
  request.title = QStringLiteral("Guardar reporte");
  request.fileName =
      report_.name.isEmpty() ? QStringLiteral("reporte.rep") : report_.name + QStringLiteral(".rep");
  request.filter = QStringLiteral("Plantilla de reporte (*.rep)|*.rep");
  request.defaultExt = QStringLiteral("rep");
  const std::optional<QString> path = Desktop().SaveFileName(request);
  // No path means the user cancelled, so no message is shown.
  if (!path) return false;
  try {
    report_.saveToFile(*path);
  } catch (const rtl::Exception& e) {
    Desktop().MessageBox(e.Message(), windowTitle(), MsgIcon::Error);
    return false;
  }
  return true;
}

// Connects a panel widget to one property of the selected memo. The memo is looked up when the
// signal arrives, not when it is connected, so one connection serves whichever memo is selected.
// The key joins property and memo name, as in "size:Memo1", so repeated changes to one property
// are undone together. The panel already shows the new value, so only the canvas is refreshed.
template <class Widget, class Signal, class Apply>
void ReportDesigner::bindMemo(Widget* widget, Signal signal, const char* key, Apply apply) {
  connect(widget, signal, this, [this, widget, key, apply] {
    Memo* memo = asMemo(selectedObject());
    // Signals caused by loadProperties, or arriving while a picture or nothing is selected, must
    // not write to the model.
    if (loading_ || !memo) return;
    beginChange(QLatin1String(key) + QLatin1Char(':') + memo->name);
    apply(*memo, widget);
    canvas_->relayout();
  });
}

void ReportDesigner::buildPanel(QWidget* panel) {
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(buildMemoBox(panel));
  layout->addWidget(buildBandBox(panel));
  layout->addWidget(buildPageBox(panel));
  layout->addStretch(1);
}

QGroupBox* ReportDesigner::buildMemoBox(QWidget* panel) {
  auto* box = new QGroupBox(QStringLiteral("Texto"), panel);
  memoBox_ = box;
  auto* memoForm = new QFormLayout(memoBox_);
  text_ = new QPlainTextEdit(memoBox_);
  text_->setObjectName(QStringLiteral("EdtText"));
  text_->setFixedHeight(80);
  memoForm->addRow(text_);
  font_ = new QFontComboBox(memoBox_);
  font_->setObjectName(QStringLiteral("CmbFont"));
  memoForm->addRow(QStringLiteral("Fuente"), font_);
  fontSize_ = spin(memoBox_, "SpnFontSize", 1, 200, 1);
  memoForm->addRow(QStringLiteral("Tamaño"), fontSize_);
  auto* styles = new QHBoxLayout;
  bold_ = check(memoBox_, "ChkBold", QStringLiteral("Negrita"));
  italic_ = check(memoBox_, "ChkItalic", QStringLiteral("Cursiva"));
  underline_ = check(memoBox_, "ChkUnderline", QStringLiteral("Subrayado"));
  styles->addWidget(bold_);
  styles->addWidget(italic_);
  styles->addWidget(underline_);
  memoForm->addRow(styles);
  // The order of the entries must follow the HAlign values, since the index is cast to the enum
  // and back. The same holds for the vertical alignment and stretch lists below.
  hAlign_ = combo(memoBox_, "CmbHAlign", {"Izquierda", "Centro", "Derecha", "Justificado"});
  memoForm->addRow(QStringLiteral("Alineación"), hAlign_);
  vAlign_ = combo(memoBox_, "CmbVAlign", {"Arriba", "Centro", "Abajo"});
  memoForm->addRow(QStringLiteral("Vertical"), vAlign_);
  stretch_ = combo(memoBox_, "CmbStretch", {"Fijo", "Ajustar al texto", "Altura de la banda"});
  memoForm->addRow(QStringLiteral("Alto"), stretch_);
  left_ = spin(memoBox_, "SpnLeft", 0, 5000);
  top_ = spin(memoBox_, "SpnTop", 0, 5000);
  width_ = spin(memoBox_, "SpnWidth", 4, 5000);
  height_ = spin(memoBox_, "SpnHeight", 4, 5000);
  memoForm->addRow(QStringLiteral("Izquierda"), left_);
  memoForm->addRow(QStringLiteral("Arriba"), top_);
  memoForm->addRow(QStringLiteral("Ancho"), width_);
  memoForm->addRow(QStringLiteral("Alto"), height_);

  // Connected after the widgets are filled, because adding the first combo item already emits an
  // index change.
  bindMemo(text_, &QPlainTextEdit::textChanged, "text", [](Memo& m, QPlainTextEdit* w) {
    // Text equal to what is displayed must not count as typed, or it would remove the field
    // binding.
    if (w->toPlainText() == m.designText()) return;
    // Typed text replaces a field binding; the expression form keeps printing the field.
    m.text = w->toPlainText();
    m.dataSet.clear();
    m.dataField.clear();
  });
  bindMemo(font_, &QFontComboBox::currentFontChanged, "font",
           [](Memo& m, QFontComboBox* w) { m.font.family = w->currentFont().family(); });
  bindMemo(fontSize_, &QDoubleSpinBox::valueChanged, "size",
           [](Memo& m, QDoubleSpinBox* w) { m.font.size = w->value(); });
  bindMemo(bold_, &QCheckBox::toggled, "bold", [](Memo& m, QCheckBox* w) { m.font.bold = w->isChecked(); });
  bindMemo(italic_, &QCheckBox::toggled, "italic",
           [](Memo& m, QCheckBox* w) { m.font.italic = w->isChecked(); });
  bindMemo(underline_, &QCheckBox::toggled, "underline",
           [](Memo& m, QCheckBox* w) { m.font.underline = w->isChecked(); });
  bindMemo(hAlign_, &QComboBox::currentIndexChanged, "halign",
           [](Memo& m, QComboBox* w) { m.hAlign = HAlign(w->currentIndex()); });
  bindMemo(vAlign_, &QComboBox::currentIndexChanged, "valign",
           [](Memo& m, QComboBox* w) { m.vAlign = VAlign(w->currentIndex()); });
  bindMemo(stretch_, &QComboBox::currentIndexChanged, "stretch",
           [](Memo& m, QComboBox* w) { m.stretch = StretchMode(w->currentIndex()); });
  bindMemo(left_, &QDoubleSpinBox::valueChanged, "left",
           [](Memo& m, QDoubleSpinBox* w) { m.left = w->value(); });
  bindMemo(top_, &QDoubleSpinBox::valueChanged, "top",
           [](Memo& m, QDoubleSpinBox* w) { m.top = w->value(); });
  bindMemo(width_, &QDoubleSpinBox::valueChanged, "width",
           [](Memo& m, QDoubleSpinBox* w) { m.width = w->value(); });
  bindMemo(height_, &QDoubleSpinBox::valueChanged, "height",
           [](Memo& m, QDoubleSpinBox* w) { m.height = w->value(); });
  return box;
}

QGroupBox* ReportDesigner::buildBandBox(QWidget* panel) {
  auto* bandBox = new QGroupBox(QStringLiteral("Banda"), panel);
  auto* bandForm = new QFormLayout(bandBox);
  bandLabel_ = new QLabel(bandBox);
  bandLabel_->setObjectName(QStringLiteral("LblBand"));
  bandForm->addRow(bandLabel_);
  bandHeight_ = spin(bandBox, "SpnBandHeight", 4, 5000);
  bandForm->addRow(QStringLiteral("Alto"), bandHeight_);
  bandStretched_ = check(bandBox, "ChkBandStretched", QStringLiteral("Crece con el texto"));
  bandForm->addRow(bandStretched_);
  connect(bandHeight_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    Band* band = selectedBand();
    if (loading_ || !band) return;
    // Keyed by band, so stepping the spin box several times is undone as one change.
    beginChange(QStringLiteral("bandheight:") + band->name);
    band->height = v;
    canvas_->relayout();
  });
  connect(bandStretched_, &QCheckBox::toggled, this, [this](bool on) {
    Band* band = selectedBand();
    if (loading_ || !band) return;
    // Uses no key, so each toggle is its own undo step. The canvas does not draw this setting and
    // needs no refresh.
    beginChange();
    band->stretched = on;
  });
  return bandBox;
}

QGroupBox* ReportDesigner::buildPageBox(QWidget* panel) {
  auto* pageBox = new QGroupBox(QStringLiteral("Página"), panel);
  auto* pageForm = new QFormLayout(pageBox);
  QStringList papers;
  for (const PaperChoice& p : kPapers) papers << QString::fromUtf8(p.text);
  paper_ = combo(pageBox, "CmbPaper", papers);
  orientation_ = combo(pageBox, "CmbOrientation", {"Vertical", "Horizontal"});
  pageForm->addRow(QStringLiteral("Papel"), paper_);
  pageForm->addRow(QStringLiteral("Orientación"), orientation_);
  marginLeft_ = spin(pageBox, "SpnMarginLeft", 0, 100);
  marginTop_ = spin(pageBox, "SpnMarginTop", 0, 100);
  marginRight_ = spin(pageBox, "SpnMarginRight", 0, 100);
  marginBottom_ = spin(pageBox, "SpnMarginBottom", 0, 100);
  pageForm->addRow(QStringLiteral("Margen izquierdo (mm)"), marginLeft_);
  pageForm->addRow(QStringLiteral("Margen superior (mm)"), marginTop_);
  pageForm->addRow(QStringLiteral("Margen derecho (mm)"), marginRight_);
  pageForm->addRow(QStringLiteral("Margen inferior (mm)"), marginBottom_);

  // Wraps a setter in the steps shared by the page fields: skip while loading, store a snapshot,
  // apply, refresh. The returned handler takes no arguments, which Qt allows for signals that
  // carry one, so the setters read their widgets directly. With no key, each change is a separate
  // undo step.
  auto pageChange = [this](auto apply) {
    return [this, apply] {
      if (loading_) return;
      beginChange();
      apply(page());
      changed();
    };
  };
  connect(paper_, &QComboBox::currentIndexChanged, this,
          pageChange([this](Page& p) { p.setPaperSize(kPapers[paper_->currentIndex()].id); }));
  connect(orientation_, &QComboBox::currentIndexChanged, this,
          pageChange([this](Page& p) { p.orientation = Orientation(orientation_->currentIndex()); }));
  connect(marginLeft_, &QDoubleSpinBox::valueChanged, this,
          pageChange([this](Page& p) { p.leftMargin = marginLeft_->value(); }));
  connect(marginTop_, &QDoubleSpinBox::valueChanged, this,
          pageChange([this](Page& p) { p.topMargin = marginTop_->value(); }));
  connect(marginRight_, &QDoubleSpinBox::valueChanged, this,
          pageChange([this](Page& p) { p.rightMargin = marginRight_->value(); }));
  connect(marginBottom_, &QDoubleSpinBox::valueChanged, this,
          pageChange([this](Page& p) { p.bottomMargin = marginBottom_->value(); }));
  return pageBox;
}

// Copies the model into the panel. Setting a widget emits the same signal as a user's edit, so
// loading_ stays true throughout; otherwise showing a memo would store snapshots and write rounded
// numbers back. A left of 12.346, for example, is shown as 12.35 while the model keeps its value.
// An early return added here would have to reset the flag.
void ReportDesigner::loadProperties() {
  loading_ = true;
  Memo* memo = asMemo(selectedObject());
  memoBox_->setEnabled(memo != nullptr);
  deleteButton_->setEnabled(selectedObject() != nullptr);
  undoButton_->setEnabled(!undo_.empty());
  if (memo) {
    // setPlainText moves the cursor to the start, so it is skipped when the text already matches.
    if (text_->toPlainText() != memo->designText()) text_->setPlainText(memo->designText());
    font_->setCurrentFont(QFont(memo->font.family));
    fontSize_->setValue(memo->font.size);
    bold_->setChecked(memo->font.bold);
    italic_->setChecked(memo->font.italic);
    underline_->setChecked(memo->font.underline);
    hAlign_->setCurrentIndex(int(memo->hAlign));
    vAlign_->setCurrentIndex(int(memo->vAlign));
    stretch_->setCurrentIndex(int(memo->stretch));
  } else {
    text_->clear();
  }
  // Geometry belongs to pictures too, so their position and size are shown although the box is
  // disabled for them.
  if (ReportObject* object = selectedObject()) {
    left_->setValue(object->left);
    top_->setValue(object->top);
    width_->setValue(object->width);
    height_->setValue(object->height);
  }
  Band* band = selectedBand();
  bandHeight_->setEnabled(band != nullptr);
  bandStretched_->setEnabled(band != nullptr);
  bandLabel_->setText(band ? band->name : QStringLiteral("(ninguna)"));
  if (band) {
    bandHeight_->setValue(band->height);
    bandStretched_->setChecked(band->stretched);
  }
  const Page& p = page();
  // Finds the combo index whose id equals the page's paper size.
  for (int i = 0; i < int(std::size(kPapers)); ++i)
    if (kPapers[i].id == p.paperSize) paper_->setCurrentIndex(i);
  orientation_->setCurrentIndex(int(p.orientation));
  marginLeft_->setValue(p.leftMargin);
  marginTop_->setValue(p.topMargin);
  marginRight_->setValue(p.rightMargin);
  marginBottom_->setValue(p.bottomMargin);
  // From here on, widget signals count as user edits again.
  loading_ = false;
}

}  // namespace brivel::report
