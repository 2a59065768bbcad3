#pragma once
// Exception classes of the runtime: every failure the system reports derives from Exception and
// carries a Spanish message meant for the user.

#include <QString>
#include <exception>
#include <string>

namespace rtl {

class Exception : public std::exception {
 public:
  explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
  const QString& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString message_;
  std::string utf8_;
};

// A dataset, field or server-side data failure.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// A text that does not convert to the type asked for.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A file or stream that cannot be read or written.
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace rtl
