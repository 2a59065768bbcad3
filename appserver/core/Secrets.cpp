/*
 * Hashes and checks passwords, makes random ones, and seals short texts so that they can be stored
 * in the database. Passwords go one way through argon2id, while sealed texts can be opened again
 * with a key derived from the server key and the owner's code. The server key comes from a hex
 * file that is created on first use. A sealed text carries its own nonce and authentication tag,
 * so opening it needs only the text, the owner and the same server key.
 */
#include "appserver/core/Secrets.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "rtl/Exceptions.h"
#include "rtl/SaveFile.h"

namespace brivel::appserver {

namespace {

// The static runs sodium_init once, even with several threads; its result is kept, so after a
// failure each later call throws too.
void EnsureSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw rtl::Exception(QStringLiteral("No se pudo iniciar la biblioteca criptográfica"));
}

}  // namespace

// The result text carries its own random salt and cost settings, so hashing the same password
// twice gives different texts. Compare through VerifyPassword, not by equality.
QString HashPassword(const QString& password) {
  EnsureSodium();
  const QByteArray utf8 = password.toUtf8();
  // The size counts the closing zero byte, which fromLatin1 relies on to find the end.
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw rtl::EOutOfMemory(QStringLiteral("Memoria insuficiente para calcular la clave"));
  }
  return QString::fromLatin1(out);
}

// A null or empty hash matches no password, not even an empty one. A malformed hash also gives
// false instead of an exception.
bool VerifyPassword(const QString& hash, const QString& password) {
  EnsureSodium();
  if (hash.isEmpty()) return false;
  const QByteArray h = hash.toLatin1();
  const QByteArray utf8 = password.toUtf8();
  return crypto_pwhash_str_verify(h.constData(), utf8.constData(),
                                  static_cast<unsigned long long>(utf8.size())) == 0;
}

QString RandomPassword(int length) {
  EnsureSodium();
  // Leaves out l, o, I, O, 0 and 1, which are easily confused when read or typed.
  static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  QString out;
  // sizeof counts the closing zero byte: 57 - 1 = 56 characters, so the index runs from 0 to 55. A
  // length of zero or less gives an empty text.
  for (int i = 0; i < length; ++i)
    out += QChar::fromLatin1(kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)]);
  return out;
}

// An existing file that cannot be read or has the wrong size throws instead of being replaced,
// since a new key would leave every value sealed before unreadable.
SecretBox SecretBox::FromKeyFile(const QString& keyFile) {
  EnsureSodium();
  QFile file(keyFile);
  if (file.exists()) {
    if (!file.open(QIODevice::ReadOnly)) {
      throw rtl::EInOutError(QStringLiteral("No se pudo leer la llave del servidor %1").arg(keyFile));
    }
    // The file holds 64 hex digits and a line end. fromHex skips invalid characters rather than
    // failing, so the size check below is what catches a damaged file.
    const QByteArray key = QByteArray::fromHex(file.readAll().trimmed());
    if (key.size() != crypto_secretbox_KEYBYTES) {
      throw rtl::EInOutError(QStringLiteral("La llave del servidor %1 no es válida").arg(keyFile));
    }
    return SecretBox(key);
  }
  QByteArray key(crypto_secretbox_KEYBYTES, '\0');
  crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
  QDir().mkpath(QFileInfo(keyFile).absolutePath());
  // Writes to a temporary file that takes the final name on commit, so an interrupted write leaves
  // no partial key there.
  QSaveFile out(keyFile);
  if (!out.open(QIODevice::WriteOnly)) {
    throw rtl::EInOutError(QStringLiteral("No se pudo crear la llave del servidor %1").arg(keyFile));
  }
  // Set before the key is written, so its bytes do not sit in a file that others can read.
  out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  out.write(key.toHex() + '\n');
  if (!rtl::CommitWhole(out))
    throw rtl::EInOutError(QStringLiteral("No se pudo crear la llave del servidor %1").arg(keyFile));
  QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return SecretBox(key);
}

// Takes the key without checking its size; it must be 32 bytes, because OpenWith passes it to a
// function that reads that many.
SecretBox::SecretBox(QByteArray key) : key_(std::move(key)) {}

// A keyed hash of the owner's code, so the key is recomputed and not stored. Trimming and
// upper-casing make " ana " and "ANA" the same owner.
QByteArray SecretBox::OwnerKey(const QString& owner) const {
  const QByteArray who = owner.trimmed().toUpper().toUtf8();
  QByteArray derived(crypto_secretbox_KEYBYTES, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(derived.data()), derived.size(),
                     reinterpret_cast<const unsigned char*>(who.constData()),
                     static_cast<unsigned long long>(who.size()),
                     reinterpret_cast<const unsigned char*>(key_.constData()), key_.size());
  return derived;
}

QString SecretBox::Seal(const QString& plain, const QString& owner) const {
  EnsureSodium();
  const QByteArray key = OwnerKey(owner);
  const QByteArray message = plain.toUtf8();
  // Layout is nonce (24 bytes), tag (16), then the encrypted text: 10 bytes of text make 50, or 68
  // characters in base64.
  QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  // A fresh nonce for each call; reusing one under the same key would break the cipher's secrecy.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(message.constData()),
                        static_cast<unsigned long long>(message.size()), nonce,
                        reinterpret_cast<const unsigned char*>(key.constData()));
  return QString::fromLatin1(out.toBase64());
}

QString SecretBox::Open(const QString& sealed, const QString& owner) const {
  return OpenWith(sealed, OwnerKey(owner));
}

QString SecretBox::OpenUnbound(const QString& sealed) const {
  return OpenWith(sealed, key_);
}

QString SecretBox::OpenWith(const QString& sealed, const QByteArray& key) const {
  EnsureSodium();
  const QByteArray in = QByteArray::fromBase64(sealed.toLatin1());
  // 40 bytes is the nonce and tag of an empty text. Anything shorter would make the sizes computed
  // below negative.
  if (in.size() < static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)) {
    throw rtl::EDatabaseError(QStringLiteral("El secreto guardado no es válido"));
  }
  const auto* nonce = reinterpret_cast<const unsigned char*>(in.constData());
  const qsizetype cipherSize = in.size() - crypto_secretbox_NONCEBYTES;
  QByteArray plain(cipherSize - crypto_secretbox_MACBYTES, '\0');
  // The tag is checked before any text is given out, so a wrong owner, another key or an altered
  // byte all end in the same exception.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 nonce + crypto_secretbox_NONCEBYTES,
                                 static_cast<unsigned long long>(cipherSize), nonce,
                                 reinterpret_cast<const unsigned char*>(key.constData())) != 0) {
    throw rtl::EDatabaseError(QStringLiteral("El secreto guardado no es válido"));
  }
  return QString::fromUtf8(plain);
}

}  // namespace brivel::appserver
