#pragma once
// Passwords (argon2id hash texts) and secrets at rest (sealed with the server key).

#include <QByteArray>
#include <QString>

namespace brivel::appserver {

QString HashPassword(const QString& password);
bool VerifyPassword(const QString& hash, const QString& password);
// A random password of letters and digits.
QString RandomPassword(int length);

class SecretBox final {
 public:
  // Reads the 32-byte key from `keyFile`, creating it (mode 0600) with a random key when missing.
  // Throws rtl::EInOutError when the file cannot be read or written or has the wrong size.
  static SecretBox FromKeyFile(const QString& keyFile);
  explicit SecretBox(QByteArray key);

  // base64(nonce + ciphertext), under a key of the owner's own (derived from the server key and
  // the owner's code), so a sealed value opens for its owner only, however it was read.
  QString Seal(const QString& plain, const QString& owner) const;
  // Throws rtl::EDatabaseError when the text was not sealed with this key for this owner.
  QString Open(const QString& sealed, const QString& owner) const;
  // A value sealed under the server key itself, as earlier versions did; throws like Open.
  QString OpenUnbound(const QString& sealed) const;

 private:
  QByteArray OwnerKey(const QString& owner) const;
  QString OpenWith(const QString& sealed, const QByteArray& key) const;

  QByteArray key_;
};

}  // namespace brivel::appserver
