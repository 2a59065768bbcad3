/*
 * Lays out a row of tool buttons over a data link and enables each one according to the dataset's
 * state. A click goes through the application's exception hook to BtnClick, which performs the
 * action, refreshes the buttons and then emits Click. The link's three notifications lead to the
 * same refresh, so changes made to the dataset elsewhere show here too. A bit mask says which
 * buttons are visible, and the layout is recomputed whenever the mask or the widget's size
 * changes.
 */
#include "controls/UKNavegador.h"

#include <QResizeEvent>

#include "controls/BitmapResources.h"
#include "platform/Application.h"
#include "platform/db/TClientDataSet.h"
#include "platform/db/TDataLink.h"
#include "platform/db/TDataSet.h"
#include "platform/db/TDataSource.h"

namespace {

// Indexed by the numeric value of TNavigateBtn, so the words must keep that order or buttons get
// the wrong glyph.
const char* const kGlyphWords[kNavigateButtonCount] = {
    "PRIMERO", "ANTERIOR", "PROXIMO",  "ULTIMO",    "INSERTAR",        "BORRAR",
    "EDITAR",  "APLICAR",  "CANCELAR", "REFRESCAR", "APLICAR CAMBIOS", "CANCELAR CAMBIOS",
};

}  // namespace

TNavButton::TNavButton(TNavigateBtn index, QWidget* parent) : QToolButton(parent), index_(index) {
  const int i = static_cast<int>(index);
  setObjectName(TDBNavigator::ButtonName(index));
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  setIcon(brivel::BitmapIcon(QStringLiteral("dbn_%1").arg(QString::fromLatin1(kGlyphWords[i]))));
  setIconSize(QSize(16, 16));
}

QStringList TKNavegador::DefaultHints() {
  return {QStringLiteral("Primer Registro"), QStringLiteral("Anterior"),
          QStringLiteral("Siguiente"),       QStringLiteral("Último Registro"),
          QStringLiteral("Insertar"),        QStringLiteral("Borrar"),
          QStringLiteral("Editar"),          QStringLiteral("Aplicar"),
          QStringLiteral("Cancelar"),        QStringLiteral("Refrescar"),
          QStringLiteral("Aplicar Cambios"), QStringLiteral("Cancelar Cambios")};
}

TKNavegador::TKNavegador(QWidget* owner) : QWidget(owner), link_(std::make_unique<TDataLink>()) {
  for (int i = 0; i < kNavigateButtonCount; ++i) {
    auto* button = new TNavButton(static_cast<TNavigateBtn>(i), this);
    button->setGeometry(24 * i, 0, 24, 18);
    // A refused action (a post the server rejects ...) goes to the application's hook, never
    // into the event loop.
    connect(button, &QToolButton::clicked, this,
            [this, i] { Application().Run([this, i] { BtnClick(static_cast<TNavigateBtn>(i)); }); });
    buttons_[static_cast<std::size_t>(i)] = button;
  }
  // From here on buttons_ must be complete: hints, layout and enabling dereference its entries
  // without a null check.
  SetHints(DefaultHints());
  link_->OnActiveChange = [this] { UpdateButtons(); };
  link_->OnDataSetChange = [this] { UpdateButtons(); };
  link_->OnEditingChange = [this] { UpdateButtons(); };
  LayoutButtons();
  UpdateButtons();
}

TKNavegador::~TKNavegador() = default;

TDataSource* TKNavegador::DataSource() const {
  return link_->DataSource();
}

void TKNavegador::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  UpdateButtons();
}

void TKNavegador::SetVisibleButtons(TButtonSet buttons) {
  // Bits beyond the last button are dropped, so visible_ holds known buttons only.
  visible_ = buttons & kAllButtons;
  LayoutButtons();
}

void TKNavegador::ShowButton(TNavigateBtn b, bool visible) {
  SetVisibleButtons(visible ? (visible_ | Bit(b)) : (visible_ & ~Bit(b)));
}

void TKNavegador::SetHints(const QStringList& hints) {
  hints_ = hints;
  for (int i = 0; i < kNavigateButtonCount && i < hints.size(); ++i)
    buttons_[static_cast<std::size_t>(i)]->setToolTip(hints.at(i));
}

void TKNavegador::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutButtons();
}

// Hidden buttons take no room. The width is an integer division, so a remainder stays blank at the
// right: ten visible buttons in 245 pixels get 24 each and leave 5.
void TKNavegador::LayoutButtons() {
  int count = 0;
  for (int i = 0; i < kNavigateButtonCount; ++i)
    if (visible_ & (1u << i)) ++count;
  const int width = count > 0 ? this->width() / count : 0;
  int left = 0;
  for (int i = 0; i < kNavigateButtonCount; ++i) {
    TNavButton* button = buttons_[static_cast<std::size_t>(i)];
    const bool shown = (visible_ & (1u << i)) != 0;
    button->setVisible(shown);
    if (!shown) continue;
    button->setGeometry(left, 0, width, height());
    left += width;
  }
}

void TKNavegador::UpdateButtons() {
  TDataSet* ds = link_->DataSet();
  const bool active = ds && ds->Active() && link_->Active();
  const bool editing = active && link_->Editing();
  const bool canModify = active && ds->CanModify();
  const bool empty = !active || ds->IsEmpty();
  // The cast gives null for no dataset or one of another class; the two updates buttons then
  // depend on editing alone.
  const auto* client = dynamic_cast<TClientDataSet*>(ds);
  const bool changes = active && client && client->ChangeCount() > 0;
  // In TNavigateBtn order. Moving is blocked while a row is being edited. On an open, modifiable
  // but empty dataset insert stays enabled, while delete and edit need a row.
  const bool enabled[kNavigateButtonCount] = {
      active && !editing && !ds->Bof(),
      active && !editing && !ds->Bof(),
      active && !editing && !ds->Eof(),
      active && !editing && !ds->Eof(),
      canModify,
      canModify && !empty,
      canModify && !editing && !empty,
      editing,
      editing,
      active,
      changes || editing,
      changes || editing,
  };
  for (int i = 0; i < kNavigateButtonCount; ++i)
    buttons_[static_cast<std::size_t>(i)]->setEnabled(enabled[i]);
}

// When the action throws, neither the refresh nor the signal happens. Without an open dataset Act
// returns quietly, and Click is still emitted.
void TKNavegador::BtnClick(TNavigateBtn b) {
  Act(b);
  UpdateButtons();
  emit Click(b);
}

void TKNavegador::Act(TNavigateBtn b) {
  TDataSet* ds = link_->DataSet();
  if (!ds || !ds->Active()) return;
  // Applying posts the row being edited first; cancelling the changes drops it.
  if (b == TNavigateBtn::nbApplyUpdates) ds->CheckBrowseMode();
  if (b == TNavigateBtn::nbCancelUpdates) ds->Cancel();
  TDBNavigator::Perform(*ds, b, ConfirmDelete);
}
