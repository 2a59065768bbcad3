// Data sources and field data links follow the dataset: state, AutoEdit, pending control values.
#include <gtest/gtest.h>

#include <functional>

#include "platform/db/TClientDataSet.h"
#include "platform/db/TDataLink.h"
#include "platform/db/TDataSource.h"

namespace {

// Runs a chain of dataset, data source and field link, with two strings standing in for a control.
// Moves and edits in the dataset travel down the chain to OnDataChange, which copies the field
// into shown; a post travels back up through OnUpdateData, which copies typed into the field. The
// fixture begins on the first of two rows, with the link bound to TXT. Tests move the dataset or
// edit through the link and then look at what the other end saw.
class DataLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.FieldDefs() = {{QStringLiteral("COD"), TFieldType::ftInteger},
                      {QStringLiteral("TXT"), TFieldType::ftString, 20}};
    ds.CreateDataSet();
    for (int i = 1; i <= 2; ++i) {
      ds.Append();
      ds.Fields()[0]->SetAsInteger(i);
      ds.Fields()[1]->SetAsString(QStringLiteral("fila %1").arg(i));
      ds.Post();
    }
    // Appending leaves the cursor on the second row, so it is taken back before the link is
    // attached.
    ds.First();
    source.SetDataSet(&ds);
    link.SetDataSource(&source);
    link.SetFieldName(QStringLiteral("TXT"));
    // Field() is null once the dataset closes, and the handler still runs then, so it has to test
    // for it.
    link.OnDataChange = [this] {
      shown = link.Field() ? link.Field()->AsString() : QStringLiteral("<none>");
    };
    link.OnUpdateData = [this] { link.Field()->SetAsString(typed); };
    // The handlers are installed after the link was bound; Reset makes the link announce the
    // current value, which fills shown.
    link.Reset();
  }

  TClientDataSet ds;
  TDataSource source;
  TFieldDataLink link;
  QString shown;
  QString typed;
};

TEST_F(DataLinkTest, ShowsTheCurrentRecordAndWritesPendingValuesOnPost) {
  EXPECT_EQ(shown, QStringLiteral("fila 1"));
  ds.Next();
  EXPECT_EQ(shown, QStringLiteral("fila 2"));
  // The control edits: AutoEdit puts the dataset into edit, the post writes the control's value.
  ASSERT_TRUE(link.Edit());
  EXPECT_EQ(source.State(), TDataSetState::dsEdit);
  typed = QStringLiteral("escrito");
  // Marks the link as holding a value the dataset lacks, so that Post asks OnUpdateData for it.
  // typed must be set before the post.
  link.Modified();
  ds.Post();
  EXPECT_EQ(ds.FieldByName(QStringLiteral("TXT"))->AsString(), QStringLiteral("escrito"));
  EXPECT_EQ(shown, QStringLiteral("escrito"));
  ds.Close();
  EXPECT_EQ(link.Field(), nullptr);
  EXPECT_EQ(shown, QStringLiteral("<none>"));
}

// Navigators enable their buttons from Bof and Eof when the scroll reaches them, so the flags must
// already be right while the links hear of the move.
TEST_F(DataLinkTest, LinksReadTheEndsOfTheDataWhenTheScrollIsAnnounced) {
  TDataLink plain;
  plain.SetDataSource(&source);
  QString seen;
  plain.OnDataSetChange = [&] {
    seen = QStringLiteral("%1%2").arg(ds.Bof() ? 'B' : '-').arg(ds.Eof() ? 'E' : '-');
  };
  const struct {
    const char* move;
    std::function<void()> step;
    const char* flags;
  } cases[] = {
      {"Last", [&] { ds.Last(); }, "-E"},
      {"Prior", [&] { ds.Prior(); }, "--"},
      {"Prior at the first row", [&] { ds.Prior(); }, "B-"},
      {"Next", [&] { ds.Next(); }, "--"},
      {"Next at the last row", [&] { ds.Next(); }, "-E"},
      {"First", [&] { ds.First(); }, "B-"},
  };
  // The steps share one cursor, so their order counts. After Last, one Prior reaches row 1 without
  // raising Bof; only the next Prior, which cannot move, raises it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.move);
    seen.clear();
    c.step();
    EXPECT_EQ(seen, QString::fromLatin1(c.flags));
  }
}

TEST_F(DataLinkTest, AutoEditAndReadOnlyStopTheControlFromEditing) {
  QStringList states;
  source.OnStateChange = [&states](TDataSource& s) {
    states << QString::number(static_cast<int>(s.State()));
  };
  source.AutoEdit = false;
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  // AutoEdit goes back on first, so that the next refusal can only come from the read-only
  // dataset.
  source.AutoEdit = true;
  ds.SetReadOnly(true);
  EXPECT_FALSE(link.Edit());
  EXPECT_FALSE(link.CanModify());
  ds.SetReadOnly(false);
  EXPECT_TRUE(link.Edit());
  ds.Cancel();
  // Refused edits announce nothing: the two entries come from the one successful Edit and its
  // Cancel.
  EXPECT_EQ(states, (QStringList{QString::number(int(TDataSetState::dsEdit)),
                                 QString::number(int(TDataSetState::dsBrowse))}));
}

}  // namespace
