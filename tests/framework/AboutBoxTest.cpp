/*
 * Fills the about box with PGn_Acercade, runs FormShow and reads the resulting labels by object
 * name. The memory and disk sizes are set on desktop_ beforehand, so the expected figures do not
 * depend on the machine. One test passes full version data, the other a title without a separator
 * and an empty file name.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>
#include <QRegularExpression>

#include "TestEnvironment.h"
#include "framework/UGnAcerc.h"

class AboutBoxTest : public IsolatedEnvironment {
 protected:
  QString Text(TFrmGnAcerc& box, const char* name) {
    auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
    // A label that is not found gives a text of its own, so it cannot pass for an empty label.
    return label ? label->text() : QStringLiteral("<missing>");
  }
};

TEST_F(AboutBoxTest, ShowsIdentityVersionsAndWorkstationFigures) {
  desktop_->SetMemory({8ull << 30, 2ull << 30, 75});
  desktop_->SetDisk({100ull << 30, 40ull << 30});
  TFrmGnAcerc box;
  box.PGn_Acercade(QStringLiteral("Log - Interface"), QStringLiteral("KGnLgpav"), QStringLiteral("2.1"),
                   QStringLiteral("01/02/2026"), QStringLiteral("1.0"), QStringLiteral("03/04/2026"));
  box.FormShow();
  EXPECT_EQ(Text(box, "LblCaption"), QStringLiteral("Interface"));
  EXPECT_EQ(Text(box, "lblArchivo"), QStringLiteral("KGnLgpav"));
  EXPECT_EQ(Text(box, "nVersionServidor"), QStringLiteral("2.1"));
  EXPECT_EQ(Text(box, "LblFechaServidor"), QStringLiteral("01/02/2026"));
  EXPECT_EQ(Text(box, "nVersionCliente"), QStringLiteral("1.0"));
  EXPECT_EQ(Text(box, "LblFechaCliente"), QStringLiteral("03/04/2026"));
  EXPECT_EQ(Text(box, "LblMemoriaUsada"), QStringLiteral("75 %"));
  EXPECT_TRUE(Text(box, "LblMemoriaTotal").endsWith(QStringLiteral(" KB")));
  // Removing non-digits drops the unit and any grouping separators: 8 GiB is 8 * 1024 * 1024 =
  // 8388608 KB. The free disk below is likewise 40 * 1024 = 40960 MB.
  EXPECT_EQ(Text(box, "LblMemoriaTotal").remove(QRegularExpression(QStringLiteral("\\D"))),
            QStringLiteral("8388608"));
  EXPECT_EQ(Text(box, "lblLibre").remove(QRegularExpression(QStringLiteral("\\D"))), QStringLiteral("40960"));
  EXPECT_TRUE(Text(box, "lblLibre").endsWith(QStringLiteral(" MB libres")));
  EXPECT_TRUE(Text(box, "LblCprght").contains(QString::number(QDate::currentDate().year())));
}

TEST_F(AboutBoxTest, WithoutFileNameShowsTheModulePath) {
  TFrmGnAcerc box;
  box.PGn_Acercade(QStringLiteral("Log"), QString(), {}, {}, {}, {});
  box.FormShow();
  EXPECT_EQ(Text(box, "LblCaption"), QString());
  EXPECT_FALSE(Text(box, "lblArchivo").isEmpty());
  EXPECT_EQ(Text(box, "lblArchivo"), Text(box, "lblArchivo").toLower());
}
