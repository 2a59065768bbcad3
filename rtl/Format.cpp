/*
 * Expands a format in one left-to-right pass: plain characters are copied, and a percent sign
 * starts a specifier that is parsed, matched with an argument, converted and padded. The public
 * functions build a throwaway Formatter for each call; its two cursors, into the format and into
 * the arguments, are shared by the parsing helpers. Fixed, money and scientific conversions build
 * a number picture such as "0.00" and pass it to FormatFloat.
 */
#include "rtl/Format.h"

#include <algorithm>
#include <cmath>

#include "rtl/Exceptions.h"
#include "rtl/NumberFormat.h"
#include "rtl/Variants.h"

namespace rtl {
namespace {

// -1 means the part was left out, which Convert must tell apart from an explicit 0: "%f" gets two
// decimals, "%.0f" none.
struct Spec {
  bool left = false;
  int width = -1;
  int precision = -1;
  QChar type;
};

// Refers to the caller's format, arguments and settings, so it must not outlive them; the cursors
// are not rewound, so one object serves one Run.
class Formatter {
 public:
  Formatter(const QString& format, const QVariantList& args, const FormatSettings& fs)
      : format_(format), args_(args), fs_(fs) {}

  QString Run() {
    QString out;
    while (i_ < format_.size()) {
      const QChar c = format_[i_++];
      if (c != u'%') {
        out += c;
        continue;
      }
      if (i_ < format_.size() && format_[i_] == u'%') {
        out += u'%';
        ++i_;
        continue;
      }
      // Parsing must come before NextArg because an index or '*' moves the argument cursor: "%*d"
      // takes its width from one argument and its value from the next.
      const Spec spec = ParseSpec();
      const QString text = Convert(spec, NextArg());
      const int pad = spec.width - int(text.size());
      if (pad <= 0)
        out += text;
      else
        out += spec.left ? text + QString(pad, u' ') : QString(pad, u' ') + text;
    }
    return out;
  }

 private:
  [[noreturn]] void Fail() const {
    throw EConvertError(QStringLiteral("Formato '%1' inválido o incompatible con el argumento").arg(format_));
  }

  const QVariant& NextArg() {
    if (arg_ >= args_.size()) Fail();
    return args_[arg_++];
  }

  // Decimal digits at the current position, -1 when there are none.
  int Digits() {
    // Clamping to 1 << 20 after each digit keeps the next multiplication by ten within int,
    // however long the number is.
    int n = -1;
    while (i_ < format_.size() && format_[i_] >= u'0' && format_[i_] <= u'9')
      n = qMin(qMax(0, n) * 10 + (format_[i_++].unicode() - u'0'), 1 << 20);
    return n;
  }

  // Digits, or '*' taking the number from the next argument.
  int Number() {
    if (i_ < format_.size() && format_[i_] == u'*') {
      ++i_;
      const QVariant& a = NextArg();
      if (!IsInteger(a)) Fail();
      return qBound(0, a.toInt(), 1 << 20);
    }
    return Digits();
  }

  Spec ParseSpec() {
    Spec s;
    // Leading digits may be an index or a width, which only a following ':' decides; without one
    // the cursor goes back and Number reads them again.
    const qsizetype start = i_;
    const int n = Digits();
    if (i_ < format_.size() && format_[i_] == u':') {  // explicit argument index
      if (n < 0) Fail();
      // Later specifiers go on from here: in "%1:s %s" the second takes argument 2.
      arg_ = n;
      ++i_;
    } else {
      i_ = start;
    }
    if (i_ < format_.size() && format_[i_] == u'-') {
      s.left = true;
      ++i_;
    }
    s.width = Number();
    if (i_ < format_.size() && format_[i_] == u'.') {
      ++i_;
      s.precision = qMax(0, Number());
    }
    if (i_ >= format_.size()) Fail();
    s.type = format_[i_++].toLower();
    return s;
  }

  static bool IsInteger(const QVariant& a) {
    return VarIsNumeric(a) && a.metaType().id() != QMetaType::Double && a.metaType().id() != QMetaType::Float;
  }

  qint64 Integer(const QVariant& a) const {
    if (!IsInteger(a)) Fail();
    return a.toLongLong();
  }

  double Float(const QVariant& a) const {
    if (!VarIsNumeric(a)) Fail();
    return a.toDouble();
  }

  static QString Zeros(int n) { return QString(qMax(0, n), u'0'); }

  QString Convert(const Spec& s, const QVariant& a) const {
    switch (s.type.unicode()) {
      case u'd': {
        const qint64 v = Integer(a);
        // Negating as unsigned avoids overflow on the lowest qint64; the sign is added after the
        // zeros, so "%.3d" of -5 gives "-005".
        QString digits = QString::number(v < 0 ? -quint64(v) : quint64(v));
        if (s.precision > digits.size()) digits = digits.rightJustified(s.precision, u'0');
        return v < 0 ? u'-' + digits : digits;
      }
      case u'u':
        // Keeps the low 32 bits, so -1 prints as 4294967295.
        return QString::number(quint32(Integer(a))).rightJustified(qMax(0, s.precision), u'0');
      case u'x':
        return QString::number(quint64(Integer(a)), 16).toUpper().rightJustified(qMax(0, s.precision), u'0');
      case u'p':
        return QString::number(quint64(Integer(a)), 16).toUpper().rightJustified(8, u'0');
      case u'f': {
        const int p = s.precision < 0 ? 2 : s.precision;
        return FormatFloat(p == 0 ? QStringLiteral("0") : "0." + Zeros(p), Float(a), fs_);
      }
      case u'n': {
        const int p = s.precision < 0 ? 2 : s.precision;
        return FormatFloat(p == 0 ? QStringLiteral("#,##0") : "#,##0." + Zeros(p), Float(a), fs_);
      }
      case u'm': {
        const int p = s.precision < 0 ? fs_.CurrencyDecimals : s.precision;
        const double v = Float(a);
        const QString amount =
            FormatFloat(p == 0 ? QStringLiteral("#,##0") : "#,##0." + Zeros(p), std::fabs(v), fs_);
        // Decided on the formatted digits, so an amount that rounds to zero, such as -0.004 with
        // two decimals, gets no minus.
        const bool negative = v < 0 && std::any_of(amount.begin(), amount.end(),
                                                   [](QChar c) { return c >= u'1' && c <= u'9'; });
        return (negative ? QStringLiteral("-") : QString()) + fs_.CurrencyString + amount;
      }
      case u'e': {
        // Precision counts significant digits, one of them before the point: 3 gives "0.00E+000".
        const int p = s.precision < 0 ? 15 : qMax(1, s.precision);
        return FormatFloat((p == 1 ? QStringLiteral("0") : "0." + Zeros(p - 1)) + "E+000", Float(a), fs_);
      }
      case u'g': {
        const double v = Float(a);
        if (s.precision < 0 || s.precision >= 15 || !std::isfinite(v)) return FloatToStr(v, fs_);
        // Rounds to the significant digits by way of text, 1234.5678 with 6 becoming 1234.57,
        // before FloatToStr applies the settings.
        return FloatToStr(QString::number(v, 'g', qMax(1, s.precision)).toDouble(), fs_);
      }
      case u's': {
        if (VarIsArray(a)) Fail();
        const QString text = VarToStr(a, fs_);
        return s.precision >= 0 ? text.left(s.precision) : text;
      }
      default:
        Fail();
    }
  }

  const QString& format_;
  const QVariantList& args_;
  const FormatSettings& fs_;
  qsizetype i_ = 0;
  qsizetype arg_ = 0;
};

}  // namespace

QString Format(const QString& format, const QVariantList& args) {
  return Format(format, args, ProcessFormatSettings());
}

QString Format(const QString& format, const QVariantList& args, const FormatSettings& settings) {
  return Formatter(format, args, settings).Run();
}

}  // namespace rtl
