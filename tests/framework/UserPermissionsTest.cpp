/*
 * Checks how a user type text is read: a company code, a type letter, nine permission letters and
 * an optional number. ParseUserType finds the letter, and its position is what ComputePermissions
 * and AdministratorNumber need to locate the rest.
 */
#include <gtest/gtest.h>

#include "framework/UserPermissions.h"
#include "rtl/Exceptions.h"

using brivel::ComputePermissions;
using brivel::ParseUserType;

// Positions count from 1 and the company code is everything before the letter. In "5DC" the C at
// position 3 wins, so the D becomes part of the code "5D".
TEST(UserPermissions, TypeLetterIsFirstCThenDThenA) {
  struct Case {
    const char* text;
    int position;
    const char* company;
    const char* letter;
  } cases[] = {
      {"10CSSNSSNNNN", 3, "10", "C"}, {"5DC", 3, "5D", "C"},  // a "C" anywhere wins over an earlier "D"
      {"7DSSSSSSSSS", 2, "7", "D"},   {"12A", 3, "12", "A"}, {"C", 1, "", "C"},
  };
  for (const Case& c : cases) {
    const brivel::UserType type = ParseUserType(QString::fromLatin1(c.text));
    EXPECT_EQ(type.position, c.position) << c.text;
    EXPECT_EQ(type.companyCode, QString::fromLatin1(c.company)) << c.text;
    EXPECT_EQ(type.letter, QString::fromLatin1(c.letter)) << c.text;
  }
  // Empty text, text without a letter and text with only other letters must all throw; a call that
  // returns is reported and the loop goes on.
  for (const char* bad : {"", "10", "10XSSS"}) {
    try {
      ParseUserType(QString::fromLatin1(bad));
      ADD_FAILURE() << bad;
    } catch (const rtl::Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Tipo de Usuario Invalido"));
    }
  }
}

// Type C takes its rights from the letters, type D always has the first five and reads only the
// last four, and type A has a fixed set whatever follows. So "10DNNNNNSNSN" gives SSSSS and then
// SNSN.
TEST(UserPermissions, LettersGiveRightsByType) {
  struct Case {
    const char* text;
    bool applied;
    const char* rights;  // modify insert delete consult print, group upd-rec upd-gen del-rec del-gen
    bool auditor;
  } cases[] = {
      {"10CSSNSSNNNN", true, "SSNSSNNNN", false},
      {"10CSSSSSSNSN", true, "SSSSSSNSN", false},
      {"10CSSSNSSSSS", true, "NSSNNSSSS", false},  // no consult: modify and print go too
      {"10CSSS", false, "SSSSSSSSS", false},       // fewer than nine letters: no restriction
      {"10A", true, "NNNSSNNNN", true},
      {"10ASSSSSSSSS", true, "NNNSSNNNN", true},
      {"10DNNNNNSNSN", true, "SSSSSSNSN", false},
      {"10D", true, "SSSSS", false},  // group letters missing: they hide their items
  };
  for (const Case& c : cases) {
    const QString text = QString::fromLatin1(c.text);
    const brivel::Permissions p = ComputePermissions(text, ParseUserType(text).position);
    // A right left empty adds nothing to this text, which is why "10D" yields five characters
    // instead of nine.
    const QString got = p.modificar + p.insertar + p.borrar + p.consultar + p.imprimir + p.updRegistro +
                        p.updGeneral + p.delRegistro + p.delGeneral;
    EXPECT_EQ(p.applied, c.applied) << c.text;
    EXPECT_EQ(got, QString::fromLatin1(c.rights)) << c.text;
    EXPECT_EQ(p.auditor, c.auditor) << c.text;
  }
}

// With the type letter at position 3, the nine letters fill positions 4 to 12 and the number
// starts at 13. Nothing there gives 0, blanks around it are ignored, and other text throws.
TEST(UserPermissions, AdministratorNumberFollowsTheLetters) {
  EXPECT_EQ(brivel::AdministratorNumber(QStringLiteral("10CSSNSSNNNN4711"), 3), 4711);
  EXPECT_EQ(brivel::AdministratorNumber(QStringLiteral("10CSSNSSNNNN"), 3), 0);
  EXPECT_EQ(brivel::AdministratorNumber(QStringLiteral("10CSSNSSNNNN  42  "), 3), 42);
  EXPECT_THROW(brivel::AdministratorNumber(QStringLiteral("10CSSNSSNNNNabc"), 3), rtl::EConvertError);
}
