/*
 * Runs the rtl text functions over tables of inputs and expected results, with a few single checks
 * beside them. Functions that come in pairs, such as quoting and dequoting or joining and
 * splitting, are also checked as inverses of each other. Positions count from 1, and empty or
 * out-of-range arguments give a defined result, not an error. The tests share only the helper U
 * and no state, so their order does not matter.
 */
#include "RtlTestSupport.h"
#include "rtl/StringUtils.h"

namespace {

QString U(const char* s) {
  return QString::fromUtf8(s);
}

TEST(StringUtils, PositionsAreOneBasedWithAndWithoutCase) {
  // pos is the result when case counts, posText when it does not. The offset moves the start of
  // the search, yet the result still counts from the start of the text: "a" in "banana" from 3 is
  // found at 4. An offset of 0 or past the end gives 0, and so does an empty sub.
  const struct {
    const char* sub;
    const char* s;
    int offset;
    int pos, posText;
  } cases[] = {
      {"b", "abc", 1, 2, 2},      {"B", "abc", 1, 0, 2},      {"", "abc", 1, 0, 0},
      {"x", "", 1, 0, 0},         {"ÓN", "canción", 1, 0, 6}, {"from", "SELECT * FROM t", 1, 0, 10},
      {"a", "banana", 3, 4, 4},   {"a", "banana", 7, 0, 0},   {"a", "banana", 0, 0, 0},
      {"ana", "banana", 3, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sub) + " in " + c.s);
    EXPECT_EQ(rtl::Pos(U(c.sub), U(c.s), c.offset), c.pos);
    EXPECT_EQ(rtl::PosText(U(c.sub), U(c.s), c.offset), c.posText);
  }
  EXPECT_TRUE(rtl::ContainsText(U("Identificación"), U("IDENTIFICACIÓN")));
  EXPECT_TRUE(rtl::SameText(U("Ñandú"), U("ñANDÚ")));
  EXPECT_TRUE(rtl::StartsText("select", "SELECT 1"));
  EXPECT_TRUE(rtl::EndsText(".KQB", "consulta.kqb"));
  EXPECT_LT(rtl::CompareText("abc", "ABD"), 0);
}

TEST(StringUtils, ReplaceFirstOrAllWithOrWithoutCase) {
  using F = rtl::ReplaceFlag;
  // Without flags only the first match in exact case is replaced; each flag lifts one of those two
  // limits. An empty from leaves the text as it is.
  const struct {
    const char* s;
    const char* from;
    const char* to;
    rtl::ReplaceFlags flags;
    const char* expected;
  } cases[] = {
      {"Hola hola HOLA", "hola", "adiós", {}, "Hola adiós HOLA"},
      {"Hola hola HOLA", "hola", "adiós", F::ReplaceAll, "Hola adiós HOLA"},
      {"Hola hola HOLA", "hola", "adiós", F::IgnoreCase, "adiós hola HOLA"},
      {"Hola hola HOLA", "hola", "adiós", F::ReplaceAll | F::IgnoreCase, "adiós adiós adiós"},
      {"select * from t from", "FROM", "FROM", F::IgnoreCase, "select * FROM t from"},
      {"aaa", "aa", "a", F::ReplaceAll, "aa"},  // replaced text is not searched again
      {"a", "a", "aa", F::ReplaceAll, "aa"},
      {"abc", "", "x", F::ReplaceAll, "abc"},
      {"abc", "d", "x", F::ReplaceAll, "abc"},
      {"CANCIÓN canción", "canción", "x", F::ReplaceAll | F::IgnoreCase, "x x"},
      {"", "a", "b", F::ReplaceAll, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(rtl::StringReplace(U(c.s), U(c.from), U(c.to), c.flags), U(c.expected));
  }
}

TEST(StringUtils, TrimRemovesBlanksAndControlCharactersOnly) {
  // The cut is made by character code: U+0001 and U+001F go, the no-break space U+00A0 stays.
  // QString::trimmed() would strip U+00A0 and keep U+0001, so it cannot stand in for Trim.
  const struct {
    QString s, both, left, right;
  } cases[] = {
      {"\t x y \n", "x y", "x y \n", "\t x y"},
      {QString(QChar(1)) + "x" + QChar(0x1f), "x", QString("x") + QChar(0x1f), QString(QChar(1)) + "x"},
      {QString(QChar(0xa0)) + "x", QString(QChar(0xa0)) + "x", QString(QChar(0xa0)) + "x",
       QString(QChar(0xa0)) + "x"},
      {"   ", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rtl::Trim(c.s), c.both);
    EXPECT_EQ(rtl::TrimLeft(c.s), c.left);
    EXPECT_EQ(rtl::TrimRight(c.s), c.right);
  }
  EXPECT_EQ(rtl::UpperCase(U("canción")), U("CANCIÓN"));
  EXPECT_EQ(rtl::LowerCase(U("ÑANDÚ")), U("ñandú"));
}

TEST(StringUtils, QuotingDoublesInnerQuotes) {
  // Two quotes become six: each is doubled, then the outer pair is added.
  const struct {
    const char* plain;
    const char* quoted;
  } cases[] = {{"O'Neil", "'O''Neil'"}, {"", "''"}, {"''", "''''''"}, {"a b", "'a b'"}};
  for (const auto& c : cases) {
    EXPECT_EQ(rtl::QuotedStr(U(c.plain)), U(c.quoted));
    EXPECT_EQ(rtl::DequotedStr(U(c.quoted)), U(c.plain));
  }
  EXPECT_EQ(rtl::QuotedStr("a\"b", u'"'), "\"a\"\"b\"");
  EXPECT_EQ(rtl::DequotedStr("sin comillas"), "sin comillas");
}

TEST(StringUtils, CommaTextSplitsAndJoinsLikeAStringList) {
  // Blanks separate items just as commas do. Empty text is a list of no items, while a quoted
  // empty text is one empty item, so joining has to write an empty item as two quotes or it would
  // be lost.
  const struct {
    const char* text;
    QStringList items;
  } cases[] = {
      {"a,b c,\"d,e\",\"f\"\"g\"", {"a", "b", "c", "d,e", "f\"g"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"  a , b  ", {"a", "b"}},
      {"", {}},
      {"\"\"", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rtl::CommaTextToList(U(c.text)), c.items);
  }
  const QStringList tricky = {"a b", "", "x,y", "q\"", "plain", " lead"};
  EXPECT_EQ(rtl::ListToCommaText(tricky), "\"a b\",\"\",\"x,y\",\"q\"\"\",plain,\" lead\"");
  EXPECT_EQ(rtl::CommaTextToList(rtl::ListToCommaText(tricky)), tricky);
  // With true as the last argument only the delimiter splits, so "a b" stays whole and needs no
  // quotes when joined.
  EXPECT_EQ(rtl::SplitDelimitedText("a b;c", u';', u'"', true), QStringList({"a b", "c"}));
  EXPECT_EQ(rtl::JoinDelimitedText({"a b", "c;d"}, u';', u'"', true), "a b;\"c;d\"");
}

TEST(StringUtils, CopyClipsToTheText) {
  // An index below 1 counts as 1 and the count is not shortened for it: -1 with 4 gives "abcd".
  const struct {
    int index, count;
    const char* expected;
  } cases[] = {{2, 3, "bcd"}, {0, 2, "ab"}, {5, 10, "ef"}, {7, 1, ""}, {1, 0, ""}, {-1, 4, "abcd"}};
  for (const auto& c : cases) EXPECT_EQ(rtl::Copy("abcdef", c.index, c.count), c.expected) << c.index;
  EXPECT_EQ(rtl::LeftStr("abc", 5), "abc");
  EXPECT_EQ(rtl::RightStr("abc", 2), "bc");
  EXPECT_EQ(rtl::StringOfChar(u'0', 3), "000");
}

}  // namespace
