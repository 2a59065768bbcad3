// The screens' record navigator driven through its buttons: each button's action and what it
// leaves enabled, and a refused action reaching the application's exception hook.
#include <gtest/gtest.h>

#include "controls/UKNavegador.h"
#include "platform/Application.h"
#include "platform/db/TClientDataSet.h"
#include "platform/db/TDataSource.h"
#include "rtl/Exceptions.h"

namespace {

class Navigator : public ::testing::Test {
 protected:
  void SetUp() override {
    dataSet_.FieldDefs().push_back(TFieldDef{QStringLiteral("NUM"), TFieldType::ftInteger, 0, true});
    dataSet_.CreateDataSet();
    for (int i = 1; i <= 3; ++i) {
      dataSet_.Append();
      dataSet_.FieldByName(QStringLiteral("NUM"))->SetAsInteger(i);
      dataSet_.Post();
    }
    dataSet_.MergeChangeLog();
    source_.SetDataSet(&dataSet_);
    navigator_.SetVisibleButtons(TKNavegador::kAllButtons);
    navigator_.SetDataSource(&source_);
    navigator_.ConfirmDelete = false;
    dataSet_.First();
    Application().OnException = [this](const std::exception* error) {
      errors_ << (error ? QString::fromUtf8(error->what()) : QStringLiteral("?"));
    };
  }
  void TearDown() override { Application().OnException = nullptr; }
  void Click(TNavigateBtn b) {
    TNavButton* button = navigator_.Button(b);
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    button->click();
  }
  bool Enabled(TNavigateBtn b) const { return navigator_.Button(b)->isEnabled(); }

  TClientDataSet dataSet_;
  TDataSource source_;
  TKNavegador navigator_;
  QStringList errors_;
};

}  // namespace

TEST_F(Navigator, ButtonsMoveEditAndUndoTheRows) {
  using B = TNavigateBtn;
  EXPECT_FALSE(Enabled(B::nbPost));
  Click(B::nbLast);
  EXPECT_EQ(dataSet_.RecNo(), 3);
  Click(B::nbPrior);
  EXPECT_EQ(dataSet_.RecNo(), 2);
  Click(B::nbDelete);
  EXPECT_EQ(dataSet_.RecordCount(), 2);
  Click(B::nbEdit);
  EXPECT_TRUE(Enabled(B::nbPost));
  EXPECT_FALSE(Enabled(B::nbEdit));
  dataSet_.FieldByName(QStringLiteral("NUM"))->SetAsInteger(20);
  // Cancelling the changes drops the edit in progress and the deletion before it.
  Click(B::nbCancelUpdates);
  EXPECT_EQ(dataSet_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(dataSet_.RecordCount(), 3);
  EXPECT_EQ(dataSet_.ChangeCount(), 0);
  EXPECT_FALSE(Enabled(B::nbCancelUpdates));
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'|').toStdString();
}

TEST_F(Navigator, ARefusedPostGoesToTheExceptionHookAndKeepsTheRow) {
  Click(TNavigateBtn::nbInsert);
  Click(TNavigateBtn::nbPost);  // NUM is required
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_EQ(dataSet_.State(), TDataSetState::dsInsert);
  EXPECT_TRUE(Enabled(TNavigateBtn::nbPost));
  // Called directly, the action raises to its caller.
  EXPECT_THROW(navigator_.BtnClick(TNavigateBtn::nbPost), rtl::Exception);
}
