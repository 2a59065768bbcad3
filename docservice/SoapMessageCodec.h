#pragma once
// Writing and reading message types member by member. A message type lists its members with
//   template <class Self, class V> static void Members(Self& self, V& v)
// calling v(elementName, member, Nil) in declaration order, and names the namespace of its members
// with static QString MemberNamespace(const QString& dataContract), where dataContract is the
// data-contract namespace of the contract the message belongs to.

#include <QXmlStreamWriter>
#include <memory>
#include <type_traits>

#include "docservice/Base64Stream.h"
#include "docservice/SoapEnvelopeParser.h"
#include "docservice/SoapEnvelopeWriter.h"
#include "docservice/SoapErrors.h"
#include "docservice/SoapTypes.h"

namespace brivel::docservice {

// Scalar member text.
qint64 ParseIntegerText(const QString& text, const QString& element, qint64 min, qint64 max);
QByteArray ParseBase64Text(const QString& text);

// Starts the element of a message type; members in a namespace of their own get the prefix "a"
// declared here once instead of on every member.
void StartContainer(QXmlStreamWriter& xml, const QString& ns, const QString& name, const QString& memberNs);

class MemberWriter final {
 public:
  MemberWriter(QXmlStreamWriter& xml, QString ns, QString dataContract)
      : xml_(xml), ns_(std::move(ns)), dataContract_(std::move(dataContract)) {}

  void operator()(const char* name, const Specified<int>& m, Nil) {
    if (m.IsSpecified()) WriteTextElement(xml_, ns_, QLatin1String(name), QString::number(m.Value()));
  }
  void operator()(const char* name, const Specified<qint64>& m, Nil) {
    if (m.IsSpecified()) WriteTextElement(xml_, ns_, QLatin1String(name), QString::number(m.Value()));
  }
  void operator()(const char* name, const Specified<QString>& m, Nil) {
    if (m.IsSpecified()) WriteTextElement(xml_, ns_, QLatin1String(name), m.Value());
  }
  void operator()(const char* name, const Specified<QByteArray>& m, Nil) {
    if (m.IsSpecified()) WriteBytesElement(xml_, ns_, QLatin1String(name), m.Value());
  }
  template <typename E>
  requires std::is_enum_v<E>
  void operator()(const char* name, const Specified<E>& m, Nil) {
    if (m.IsSpecified()) WriteTextElement(xml_, ns_, QLatin1String(name), EnumToXml(m.Value()));
  }
  template <typename T>
  void operator()(const char* name, const Specified<std::unique_ptr<T>>& m, Nil) {
    if (!m.IsSpecified()) return;
    if (!m.Value()) {
      WriteNilElement(xml_, ns_, QLatin1String(name));
      return;
    }
    const QString memberNs = T::MemberNamespace(dataContract_);
    StartContainer(xml_, ns_, QLatin1String(name), memberNs);
    MemberWriter inner(xml_, memberNs, dataContract_);
    T::Members(*m.Value(), inner);
    xml_.writeEndElement();
  }

 private:
  QXmlStreamWriter& xml_;
  QString ns_;
  QString dataContract_;
};

class MemberReader final {
 public:
  MemberReader(const XmlNode& node, QString ns, QString dataContract)
      : node_(node), ns_(std::move(ns)), dataContract_(std::move(dataContract)) {}

  template <typename T>
  void operator()(const char* name, Specified<T>& m, Nil) {
    const XmlNode* c = node_.Child(ns_, QLatin1String(name));
    if (!c) return;
    if (c->nil) {
      m = T{};
      return;
    }
    m = Parse<T>(*c);
  }

 private:
  template <typename T>
  T Parse(const XmlNode& c) {
    if constexpr (std::is_same_v<T, int>) {
      return int(ParseIntegerText(c.text, c.name, INT_MIN, INT_MAX));
    } else if constexpr (std::is_same_v<T, qint64>) {
      return ParseIntegerText(c.text, c.name, LLONG_MIN, LLONG_MAX);
    } else if constexpr (std::is_same_v<T, QString>) {
      return c.text;
    } else if constexpr (std::is_same_v<T, QByteArray>) {
      return ParseBase64Text(c.text);
    } else if constexpr (std::is_enum_v<T>) {
      T value{};
      if (!EnumFromXml(c.text.trimmed(), value))
        throw ESoapReplyError(
            QStringLiteral("El valor «%1» del elemento %2 no es válido").arg(c.text, c.name));
      return value;
    } else {
      using Object = typename T::element_type;
      auto object = std::make_unique<Object>();
      MemberReader inner(c, Object::MemberNamespace(dataContract_), dataContract_);
      Object::Members(*object, inner);
      return object;
    }
  }

  const XmlNode& node_;
  QString ns_;
  QString dataContract_;
};

// Writes object as the element {elementNs}elementName ("" for no namespace) with its members.
template <typename T>
void WriteObject(QXmlStreamWriter& xml, const QString& elementNs, const QString& elementName, const T& object,
                 const QString& dataContract) {
  const QString memberNs = T::MemberNamespace(dataContract);
  StartContainer(xml, elementNs, elementName, memberNs);
  MemberWriter writer(xml, memberNs, dataContract);
  T::Members(object, writer);
  xml.writeEndElement();
}

// Fills object from the members under node; absent members keep their values.
template <typename T>
void ReadObject(const XmlNode& node, T& object, const QString& dataContract) {
  MemberReader reader(node, T::MemberNamespace(dataContract), dataContract);
  T::Members(object, reader);
}

}  // namespace brivel::docservice
