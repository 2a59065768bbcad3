#pragma once
// Value types shared by the document-service contracts: byte arrays and members that remember
// whether they were assigned.

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>

// Contiguous bytes, base64Binary on the wire.
using TByteDynArray = QByteArray;

namespace brivel::docservice {

// A message-type member with its "specified" flag. Assigning sets the flag; only specified members
// are written into an outgoing message. A member absent from a reply keeps its initial value.
template <typename T>
class Specified final {
 public:
  Specified() = default;
  Specified& operator=(T value) {
    value_ = std::move(value);
    specified_ = true;
    return *this;
  }
  const T& Value() const { return value_; }
  T& Mutable() { return value_; }
  operator const T&() const { return value_; }
  bool IsSpecified() const { return specified_; }
  void Clear() {
    value_ = T{};
    specified_ = false;
  }

 private:
  T value_{};
  bool specified_ = false;
};

// How a member may appear on the wire besides being absent.
enum class Nil { kNo, kAllowed };

}  // namespace brivel::docservice
