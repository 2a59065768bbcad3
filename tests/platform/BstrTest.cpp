/*
 * Checks the memory layout of a BSTR and its conversions to and from QString, then the class that
 * owns one. The layout is a four-byte length in front of the characters and a terminating null
 * after them. Strings made with the raw functions are freed by hand, while the owner class
 * releases its own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Bstr.h"

namespace {

// Reads the byte count stored just before the first character, so text must not be null. memcpy
// avoids assuming alignment.
std::uint32_t StoredByteLength(BSTR text) {
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof bytes, sizeof bytes);
  return bytes;
}

TEST(Bstr, LengthPrefixTerminatorAndConversions) {
  struct Case {
    QString text;
  };
  // A null QString still yields a real, empty BSTR. "a\0b" has length 3, so the length cannot come
  // from searching for the terminator. The emoji is a surrogate pair: 2 units, 4 bytes.
  const Case cases[] = {{QString()},
                        {QStringLiteral("KGnLgpav")},
                        {QStringLiteral("Año ñandú €")},
                        {QString::fromUtf16(u"a\0b", 3)},
                        {QString::fromUtf16(u"\U0001F600")}};
  for (const Case& c : cases) {
    BSTR text = brivel::QStringToBstr(c.text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(StoredByteLength(text), std::uint32_t(c.text.size() * 2)) << c.text.toStdString();
    EXPECT_EQ(SysStringLen(text), std::uint32_t(c.text.size()));
    EXPECT_EQ(SysStringByteLen(text), std::uint32_t(c.text.size() * 2));
    EXPECT_EQ(text[c.text.size()], u'\0');
    EXPECT_EQ(brivel::BstrToQString(text), c.text);
    SysFreeString(text);
  }
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(brivel::BstrToQString(nullptr), QString());
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);

  BSTR copy = SysAllocString(u"hola");
  EXPECT_EQ(SysStringLen(copy), 4u);
  // The block may move; the new address is written back through the pointer.
  EXPECT_TRUE(SysReAllocString(&copy, u"adiós!"));
  EXPECT_EQ(brivel::BstrToQString(copy), QStringLiteral("adiós!"));
  SysFreeString(copy);

  BSTR zeros = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(SysStringLen(zeros), 3u);
  EXPECT_EQ(zeros[0], u'\0');
  SysFreeString(zeros);
}

TEST(Bstr, OwnerFreesAndHandsOutItsSlot) {
  brivel::Bstr owner(QStringLiteral("uno"));
  EXPECT_EQ(owner.toQString(), QStringLiteral("uno"));
  // Asking for the slot empties the owner first, so a function can write a fresh string there
  // without the old pointer being seen.
  BSTR* slot = owner.out();
  EXPECT_EQ(*slot, nullptr);
  *slot = SysAllocString(u"dos");
  brivel::Bstr moved(std::move(owner));
  EXPECT_EQ(moved.toQString(), QStringLiteral("dos"));
  EXPECT_EQ(owner.get(), nullptr);
}

}  // namespace
