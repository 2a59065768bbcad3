#pragma once
// The record navigator: twelve buttons (first, prior, next, last, insert, delete, edit, post,
// cancel, refresh, apply updates, cancel updates) over a data source, with Spanish hints and the
// "dbn_<word>" glyphs. Each button is enabled by the dataset's state; the visible buttons share
// the navigator's width. The actions are the data navigator's (TDBNavigator::Perform); a click
// hands a refused action to the application's exception hook.

#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <memory>

#include "platform/dbctrls/TDBNavigator.h"

class TDataSource;
class TDataLink;

// The buttons are those of the data navigator, in its order.
inline constexpr int kNavigateButtonCount = kNavigateButtons;

// One button of a navigator; the master form finds them by this class name.
class TNavButton final : public QToolButton {
  Q_OBJECT

 public:
  TNavButton(TNavigateBtn index, QWidget* parent);
  TNavigateBtn Index() const { return index_; }

 private:
  TNavigateBtn index_;
};

class TKNavegador : public QWidget {
  Q_OBJECT

 public:
  // A set of buttons, one bit per TNavigateBtn.
  using TButtonSet = unsigned;
  static constexpr TButtonSet Bit(TNavigateBtn b) { return 1u << static_cast<unsigned>(b); }
  static constexpr TButtonSet kAllButtons = (1u << kNavigateButtonCount) - 1;

  explicit TKNavegador(QWidget* owner = nullptr);
  ~TKNavegador() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);

  TButtonSet VisibleButtons() const { return visible_; }
  void SetVisibleButtons(TButtonSet buttons);
  bool IsVisibleButton(TNavigateBtn b) const { return (visible_ & Bit(b)) != 0; }
  void ShowButton(TNavigateBtn b, bool visible);

  // Hints in button order; a shorter list leaves the other buttons' hints as they are.
  const QStringList& Hints() const { return hints_; }
  void SetHints(const QStringList& hints);
  // The twelve standard hints.
  static QStringList DefaultHints();

  // Asks before deleting (through the desktop services) when true.
  bool ConfirmDelete = true;
  int Tag = 0;

  TNavButton* Button(TNavigateBtn b) const { return buttons_[static_cast<std::size_t>(b)]; }
  // Runs the button's action as a click does, but raises a refused action to the caller.
  void BtnClick(TNavigateBtn b);
  // Re-enables the buttons from the dataset's state.
  void UpdateButtons();

 signals:
  void Click(TNavigateBtn button);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayoutButtons();
  void Act(TNavigateBtn b);

  std::array<TNavButton*, kNavigateButtonCount> buttons_{};
  std::unique_ptr<TDataLink> link_;
  TButtonSet visible_ = Bit(TNavigateBtn::nbFirst) | Bit(TNavigateBtn::nbPrior) | Bit(TNavigateBtn::nbNext) |
                        Bit(TNavigateBtn::nbLast) | Bit(TNavigateBtn::nbInsert) |
                        Bit(TNavigateBtn::nbDelete) | Bit(TNavigateBtn::nbEdit) | Bit(TNavigateBtn::nbPost) |
                        Bit(TNavigateBtn::nbCancel) | Bit(TNavigateBtn::nbRefresh);
  QStringList hints_;
};
