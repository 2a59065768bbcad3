/*
 * Reads one password from standard input or the controlling terminal and returns it as a QString,
 * or throws with a Spanish message. Both routes take bytes up to a line end. The terminal route
 * does so twice, with echo off only while each entry is typed, and compares the two before the
 * shared conversion and empty check.
 */
#include "appserver/admin/PasswordInput.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "rtl/Exceptions.h"

namespace brivel::appserver::admin {

namespace {

std::string ReadLine(FILE* in) {
  std::string line;
  // c stays an int so that EOF differs from the byte 0xFF. End of input closes the line just as a
  // newline does, and "abc\r\n" gives "abc".
  for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) line.push_back(static_cast<char>(c));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Restores the terminal's echo however the read ends.
class NoEcho final {
 public:
  explicit NoEcho(int fd) : fd_(fd) {
    ok_ = tcgetattr(fd_, &saved_) == 0;
    if (!ok_) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also drops input typed before echo went off, so it cannot slip into the entry.
    tcsetattr(fd_, TCSAFLUSH, &quiet);
  }
  ~NoEcho() {
    if (ok_) tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  int fd_;
  bool ok_ = false;
  termios saved_{};
};

std::string AskTerminal(FILE* tty, const QString& prompt) {
  std::fputs(prompt.toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
  std::string line;
  {
    NoEcho guard(fileno(tty));
    line = ReadLine(tty);
  }
  std::fputs("\n", stderr);
  return line;
}

}  // namespace

QString ReadPassword(const QString& prompt, bool fromStdin) {
  std::string first;
  if (fromStdin) {
    first = ReadLine(stdin);
  } else {
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty) {
      throw rtl::Exception(
          QStringLiteral("No hay una terminal para pedir la clave; use --password-stdin"));
    }
    first = AskTerminal(tty, prompt + QStringLiteral(": "));
    const std::string again = AskTerminal(tty, QStringLiteral("Repita la clave: "));
    std::fclose(tty);
    if (first != again) throw rtl::Exception(QStringLiteral("Las claves escritas no coinciden"));
  }
  const QString password = QString::fromStdString(first);
  if (password.isEmpty()) throw rtl::Exception(QStringLiteral("La clave no puede estar vacía"));
  return password;
}

}  // namespace brivel::appserver::admin
