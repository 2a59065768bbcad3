#pragma once
// The record navigator: twelve buttons (first, prior, next, last, insert, delete, edit, post,
// cancel, refresh, apply updates, cancel updates), each enabled by the dataset's state. The
// buttons' objectNames are "nbFirst" ... "nbCancelUpdates"; which are visible, their hints and
// their glyphs are settable. A failing action goes to the application's exception hook.

#include <QIcon>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

#include "platform/db/TDataLink.h"
#include "platform/db/TDataSource.h"

class QToolButton;

enum class TNavigateBtn {
  nbFirst,
  nbPrior,
  nbNext,
  nbLast,
  nbInsert,
  nbDelete,
  nbEdit,
  nbPost,
  nbCancel,
  nbRefresh,
  nbApplyUpdates,
  nbCancelUpdates
};
inline constexpr int kNavigateButtons = 12;

class TDBNavigator : public QWidget {
 public:
  explicit TDBNavigator(QWidget* parent = nullptr);

  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source);

  // Buttons shown, in button order (all by default).
  void SetVisibleButtons(const std::vector<TNavigateBtn>& buttons);
  bool IsButtonVisible(TNavigateBtn button) const;
  // One hint per button, in button order; fewer hints leave the remaining ones as they are.
  void SetHints(const QStringList& hints);
  QString Hint(TNavigateBtn button) const;
  void SetGlyph(TNavigateBtn button, const QIcon& glyph);
  QToolButton* Button(TNavigateBtn button) const { return buttons_[static_cast<int>(button)]; }
  static QString ButtonName(TNavigateBtn button);

  // Ask before deleting (through the desktop services) — default true.
  bool ConfirmDelete = true;
  // Runs before the button's action; set handled to skip it.
  std::function<void(TNavigateBtn, bool& handled)> BeforeAction;
  // Runs after the action.
  std::function<void(TNavigateBtn)> OnClick;

  // Performs a button's action as a click does (also when the button is disabled or hidden).
  void BtnClick(TNavigateBtn button);
  // Recomputes which buttons are enabled.
  void UpdateButtons();

  // Runs `button`'s action on `dataSet`; a deletion asks first when `confirmDelete` (other
  // navigators share it).
  static void Perform(TDataSet& dataSet, TNavigateBtn button, bool confirmDelete);

 private:
  TDataLink link_;
  std::array<QToolButton*, kNavigateButtons> buttons_{};
  std::array<bool, kNavigateButtons> visible_{};
};
