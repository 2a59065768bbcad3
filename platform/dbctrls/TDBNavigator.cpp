/*
 * Builds a row of tool buttons and turns clicks into dataset actions. A click goes through
 * BtnClick, which lets BeforeAction take over, runs Perform, calls OnClick and then recomputes the
 * enabled buttons. The link's callbacks call UpdateButtons as well, so the buttons also follow
 * changes made elsewhere. Names, hints, texts, buttons and visibility are arrays indexed by the
 * value of TNavigateBtn.
 */
#include "platform/dbctrls/TDBNavigator.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "platform/Application.h"
#include "platform/DesktopServices.h"
#include "platform/db/TClientDataSet.h"
#include "platform/db/TDataSet.h"

namespace {
// The three tables run in the order of TNavigateBtn, which is cast to an index. A new button needs
// its entry at the same position in each, and a larger kNavigateButtons.
constexpr const char* kNames[kNavigateButtons] = {
    "nbFirst", "nbPrior", "nbNext",   "nbLast",    "nbInsert",       "nbDelete",
    "nbEdit",  "nbPost",  "nbCancel", "nbRefresh", "nbApplyUpdates", "nbCancelUpdates"};
constexpr const char* kHints[kNavigateButtons] = {
    "Primer registro",   "Registro anterior", "Registro siguiente", "Último registro",
    "Insertar registro", "Borrar registro",   "Editar registro",    "Grabar registro",
    "Cancelar edición",  "Refrescar datos",   "Aplicar cambios",    "Cancelar cambios"};
constexpr const char* kTexts[kNavigateButtons] = {"|<", "<", ">", ">|", "+", "-",
                                                  "^",  "✓", "✗", "↻",  "⇪", "⎌"};
}  // namespace

QString TDBNavigator::ButtonName(TNavigateBtn button) {
  return QString::fromLatin1(kNames[static_cast<int>(button)]);
}

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < kNavigateButtons; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(kNames[i]));
    // Some texts and hints go beyond ASCII, so they are read as UTF-8, while the names are plain
    // ASCII.
    b->setText(QString::fromUtf8(kTexts[i]));
    b->setToolTip(QString::fromUtf8(kHints[i]));
    b->setFixedSize(24, 18);
    // The index is captured by value, so each button keeps its own number after the loop has
    // ended.
    connect(b, &QToolButton::clicked, this, [this, i] { BtnClick(static_cast<TNavigateBtn>(i)); });
    layout->addWidget(b);
    buttons_[i] = b;
    visible_[i] = true;
  }
  // The callbacks are set after the loop because UpdateButtons uses every entry of buttons_.
  link_.OnActiveChange = [this] { UpdateButtons(); };
  link_.OnDataSetChange = [this] { UpdateButtons(); };
  link_.OnEditingChange = [this] { UpdateButtons(); };
  UpdateButtons();
}

void TDBNavigator::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(const std::vector<TNavigateBtn>& buttons) {
  visible_.fill(false);
  for (TNavigateBtn b : buttons) visible_[static_cast<int>(b)] = true;
  for (int i = 0; i < kNavigateButtons; ++i) buttons_[i]->setVisible(visible_[i]);
}

bool TDBNavigator::IsButtonVisible(TNavigateBtn button) const {
  // Answers from the stored flag, since a widget's isVisible is also false while its parent is not
  // shown.
  return visible_[static_cast<int>(button)];
}

void TDBNavigator::SetHints(const QStringList& hints) {
  for (int i = 0; i < kNavigateButtons && i < hints.size(); ++i) buttons_[i]->setToolTip(hints[i]);
}

QString TDBNavigator::Hint(TNavigateBtn button) const {
  return Button(button)->toolTip();
}

void TDBNavigator::SetGlyph(TNavigateBtn button, const QIcon& glyph) {
  QToolButton* b = Button(button);
  b->setIcon(glyph);
  // A null icon brings the button's text back.
  b->setToolButtonStyle(glyph.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
}

void TDBNavigator::UpdateButtons() {
  TDataSet* ds = link_.DataSet();
  const bool active = ds && link_.Active();
  const TDataSetState state = active ? ds->State() : TDataSetState::dsInactive;
  const bool editing = state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
  const bool browse = state == TDataSetState::dsBrowse;
  const bool canModify = active && ds->CanModify();
  // A closed dataset counts as empty, which also keeps Bof and Eof from being called without a
  // dataset.
  const bool empty = !active || ds->IsEmpty();
  const bool upEnabled = browse && !empty && !ds->Bof();
  const bool downEnabled = browse && !empty && !ds->Eof();
  auto* client = dynamic_cast<TClientDataSet*>(ds);
  // An edit in progress counts as pending even when ChangeCount is 0. The cast gives null for a
  // missing dataset or one of another class, and both update buttons are then disabled.
  const bool pending = active && client && (client->ChangeCount() > 0 || editing);
  // The entries follow the order of TNavigateBtn. In a modifiable client dataset browsed at its
  // end, with several records and no changes, first, prior, insert, delete, edit and refresh are
  // enabled and the rest are not. Insert, unlike delete and edit, does not need a record.
  const bool enabled[kNavigateButtons] = {upEnabled,
                                          upEnabled,
                                          downEnabled,
                                          downEnabled,
                                          canModify && !editing,
                                          canModify && browse && !empty,
                                          canModify && browse && !empty,
                                          editing,
                                          editing,
                                          browse,
                                          pending,
                                          pending};
  for (int i = 0; i < kNavigateButtons; ++i) buttons_[i]->setEnabled(enabled[i]);
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
  bool handled = false;
  if (BeforeAction) BeforeAction(button, handled);
  // A handler that sets handled skips only the action itself; OnClick and the update below still
  // run.
  if (!handled)
    Application().Run([&] {
      if (TDataSet* ds = link_.DataSet()) Perform(*ds, button, ConfirmDelete);
    });
  if (OnClick) OnClick(button);
  // Comes last, so the buttons also reflect what OnClick did to the dataset.
  UpdateButtons();
}

void TDBNavigator::Perform(TDataSet& dataSet, TNavigateBtn button, bool confirmDelete) {
  // Whether the button is enabled is not checked here, so a call from code reaches the dataset in
  // whatever state it is.
  switch (button) {
    case TNavigateBtn::nbFirst:
      dataSet.First();
      break;
    case TNavigateBtn::nbPrior:
      dataSet.Prior();
      break;
    case TNavigateBtn::nbNext:
      dataSet.Next();
      break;
    case TNavigateBtn::nbLast:
      dataSet.Last();
      break;
    case TNavigateBtn::nbInsert:
      dataSet.Insert();
      break;
    case TNavigateBtn::nbDelete:
      // Without confirmDelete the condition is already true and no message box opens; otherwise
      // any answer but Ok keeps the record.
      if (!confirmDelete ||
          brivel::Desktop().MessageBox(QStringLiteral("¿Borrar el registro?"), QStringLiteral("Confirmar"),
                                       brivel::MsgIcon::Question,
                                       brivel::MsgButtons::OkCancel) == brivel::MsgResult::Ok)
        dataSet.Delete();
      break;
    case TNavigateBtn::nbEdit:
      dataSet.Edit();
      break;
    case TNavigateBtn::nbPost:
      dataSet.Post();
      break;
    case TNavigateBtn::nbCancel:
      dataSet.Cancel();
      break;
    case TNavigateBtn::nbRefresh:
      dataSet.Refresh();
      break;
    case TNavigateBtn::nbApplyUpdates:
      // For a dataset that is not a TClientDataSet the cast gives null and the button does
      // nothing.
      if (auto* c = dynamic_cast<TClientDataSet*>(&dataSet)) c->ApplyUpdates(-1);
      break;
    case TNavigateBtn::nbCancelUpdates:
      if (auto* c = dynamic_cast<TClientDataSet*>(&dataSet)) c->CancelUpdates();
      break;
  }
}
