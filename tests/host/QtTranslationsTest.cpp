/*
 * Installs the Spanish translations of Qt and reads the captions of standard buttons from two
 * dialog classes. The installation comes first because the buttons take their caption when they
 * are created.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>

#include "host/QtTranslations.h"

// Qt's own buttons speak Spanish once the host installed the translations.
TEST(QtTranslations, QtButtonsSpeakSpanish) {
  ASSERT_TRUE(brivel::host::InstallQtSpanishTranslations())
      << brivel::host::QtTranslationsFolder().toStdString();
  EXPECT_TRUE(brivel::host::InstallQtSpanishTranslations());  // a second call changes nothing
  QMessageBox box(QMessageBox::Question, QStringLiteral("BriveL"), QStringLiteral("¿Continuar?"),
                  QMessageBox::Yes | QMessageBox::No);
  const struct {
    QAbstractButton* button;
    const char* text;
  } cases[] = {
      {box.button(QMessageBox::Yes), "&Sí"},
      {box.button(QMessageBox::No), "&No"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.button, nullptr);
    EXPECT_EQ(c.button->text(), QString::fromUtf8(c.text));
  }
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
}
