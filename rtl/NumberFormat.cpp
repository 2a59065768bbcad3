/*
 * Turns numbers into text and text into numbers, with the separators for floats taken from a
 * FormatSettings. For output, a double becomes a Decimal of at most 15 significant digits, so
 * rounding works on decimal digits and not on binary fractions. FormatFloat splits its picture
 * into sections, parses one into tokens, lays out the digits for it and lets PictureWriter merge
 * the two; FloatToStr writes the Decimal directly. For input, the Try functions do the parsing and
 * leave their result untouched on failure, while the others wrap them to throw or to return a
 * fallback.
 */
#include "rtl/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "rtl/Exceptions.h"

namespace rtl {
namespace {

// Reducing to 15 digits first hides binary noise: 1.005 is stored slightly below that value, yet
// becomes the digits 1005 and gives 1.01 with the picture "0.00".
constexpr int kSignificantDigits = 15;

// A non-negative decimal 0.<digits> x 10^exponent; no leading or trailing zeros in digits, which is
// empty for zero.
struct Decimal {
  QString digits;
  // Position of the decimal point relative to the digits: 1234.5 is "12345" with exponent 4, and
  // 0.05 is "5" with exponent -1.
  int exponent = 0;
  bool IsZero() const { return digits.isEmpty(); }
};

// Takes a finite, non-negative magnitude; callers deal with the sign, NaN and infinities first.
// 1234.5 is printed as 1.23450000000000e+03 and becomes digits "12345", exponent 4.
Decimal ToDecimal(double magnitude, int significant) {
  Decimal d;
  if (magnitude == 0) return d;
  // "d.ddde+XX" is correctly rounded to the asked number of significant digits.
  char text[64];
  const auto written =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, significant - 1);
  const char* e = std::find(text, written.ptr, 'e');
  int exponent = 0;
  // from_chars accepts a minus sign but no plus sign, so a '+' is skipped by hand.
  std::from_chars(e + (e[1] == '+' ? 2 : 1), written.ptr, exponent);
  char digits[64];
  char* out = digits;
  for (const char* c = text; c != e; ++c)
    if (*c != '.') *out++ = *c;
  while (out != digits && out[-1] == '0') --out;
  d.digits = QString::fromLatin1(digits, out - digits);
  // The scientific form has one digit before the point and Decimal has none, hence the extra 1.
  d.exponent = exponent + 1;
  return d;
}

// Keeps `decimals` digits after the decimal point, rounding half away from zero.
Decimal RoundDecimal(Decimal d, int decimals) {
  // Number of leading digits that survive. It can be 0: 0.05 to one decimal keeps none, but the
  // dropped 5 rounds it up to 0.1.
  const qsizetype keep = qsizetype(d.exponent) + decimals;
  if (d.IsZero() || keep >= d.digits.size()) return d;
  // The first dropped place lies before the first digit, so the value is under half a unit: 0.05
  // to no decimals is zero.
  if (keep < 0) return {};
  const bool up = d.digits[keep] >= u'5';
  d.digits.truncate(keep);
  if (up) {
    qsizetype i = keep - 1;
    while (i >= 0 && d.digits[i] == u'9') d.digits[i--] = u'0';
    // The carry ran through every kept digit, or none was kept. 9.99 to one decimal goes from "99"
    // to "100" with exponent 2, which is 10 once the trailing zeros are cut.
    if (i < 0) {
      d.digits.prepend(u'1');
      ++d.exponent;
    } else {
      d.digits[i] = QChar(d.digits[i].unicode() + 1);
    }
  }
  while (d.digits.endsWith(u'0')) d.digits.chop(1);
  return d;
}

// Puts back the zeros that Decimal strips: "12" with exponent 4 gives "1200". A value below 1
// gives an empty string, not "0".
QString IntegerDigits(const Decimal& d) {
  if (d.exponent <= 0) return {};
  return d.digits.left(d.exponent).leftJustified(d.exponent, u'0');
}

// A negative exponent stands for zeros right after the point: "5" with exponent -1 gives "05".
QString FractionDigits(const Decimal& d) {
  if (d.exponent >= 0) return d.digits.mid(d.exponent);
  return QString(-d.exponent, u'0') + d.digits;
}

// NaN is tested first because it compares false with 0 and would otherwise come out as "INF".
QString NonFinite(double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// --- pictures ---

struct PictureToken {
  enum Kind { Zero, Hash, Point, Literal, Exponent } kind;
  QString text;  // literal text, or for Exponent the letter and sign as written ("E+")
  int exponentDigits = 0;
};

// One parsed section. "#,##0.00" gives grouping, intPlaces 4, minInt 1, maxDec 2 and minDec 2.
struct Picture {
  std::vector<PictureToken> tokens;
  bool grouping = false;
  bool scientific = false;
  int intPlaces = 0;  // digit placeholders before the decimal point
  int minInt = 0;     // from the first '0' before the point
  int maxDec = 0;     // digit placeholders after the point
  int minDec = 0;     // up to the last '0' after the point
};

Picture ParsePicture(const QString& section) {
  Picture p;
  bool afterPoint = false;
  int firstZero = -1;
  for (qsizetype i = 0; i < section.size(); ++i) {
    const QChar c = section[i];
    if (c == u'"' || c == u'\'') {
      const qsizetype end = section.indexOf(c, i + 1);
      // A quote that is never closed takes the rest of the section as literal text.
      const qsizetype stop = end < 0 ? section.size() : end;
      p.tokens.push_back({PictureToken::Literal, section.mid(i + 1, stop - i - 1)});
      i = stop;
    } else if ((c == u'0' || c == u'#') && !p.scientific) {
      p.tokens.push_back({c == u'0' ? PictureToken::Zero : PictureToken::Hash, {}});
      if (afterPoint) {
        ++p.maxDec;
        // Overwritten at each '0', so a '#' before a later '0' becomes mandatory too: "0.0#0" has
        // minDec 3.
        if (c == u'0') p.minDec = p.maxDec;
      } else {
        if (c == u'0' && firstZero < 0) firstZero = p.intPlaces;
        ++p.intPlaces;
      }
    } else if (c == u'.' && !p.scientific) {
      // A second point is dropped: it yields neither a token nor literal text.
      if (!afterPoint) p.tokens.push_back({PictureToken::Point, {}});
      afterPoint = true;
    } else if (c == u',' && !p.scientific) {
      p.grouping = true;
    } else if ((c == u'E' || c == u'e') && i + 1 < section.size() &&
               (section[i + 1] == u'+' || section[i + 1] == u'-') && !p.scientific) {
      PictureToken t{PictureToken::Exponent, section.mid(i, 2)};
      i += 2;
      while (i < section.size() && section[i] == u'0' && t.exponentDigits < 4) {
        ++t.exponentDigits;
        ++i;
      }
      // The zero loop stops one past the exponent, and the for loop will advance again.
      --i;
      t.exponentDigits = qMax(1, t.exponentDigits);
      p.tokens.push_back(t);
      p.scientific = true;
    } else {
      p.tokens.push_back({PictureToken::Literal, QString(c)});
    }
  }
  p.minInt = firstZero < 0 ? 0 : p.intPlaces - firstZero;
  return p;
}

// Quotes stay in the sections because ParsePicture needs them; a ';' inside quotes does not split.
// The result has at least one entry, which FormatFloat relies on when it takes sections[0].
QStringList SplitSections(const QString& picture) {
  QStringList sections;
  QString current;
  QChar quote;
  for (QChar c : picture) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u';') {
      sections << current;
      current.clear();
      continue;
    }
    current += c;
  }
  sections << current;
  return sections;
}

// The digits a picture shows for a magnitude: integer digits (padded), fraction digits (trimmed to
// the picture), and the power of ten in scientific pictures.
struct Digits {
  QString integer;
  QString fraction;
  int power = 0;
};

// In scientific pictures minInt sets how many digits stand before the point: 1234.5 with
// "0.00E+00" gets power 3 and is rounded as 1.2345 to 1.23. Zero keeps power 0.
Digits LayOut(const Picture& p, double magnitude) {
  Digits out;
  Decimal d = ToDecimal(magnitude, kSignificantDigits);
  if (p.scientific) {
    const int intDigits = qMax(1, p.minInt);
    if (!d.IsZero()) {
      out.power = d.exponent - intDigits;
      d.exponent = intDigits;
      d = RoundDecimal(d, p.maxDec);
      if (d.exponent > intDigits) {  // 9.99 rounded to 10.0
        ++out.power;
        d.exponent = intDigits;
      }
    }
  } else {
    d = RoundDecimal(d, p.maxDec);
  }
  out.integer = IntegerDigits(d);
  if (out.integer.size() < p.minInt) out.integer = out.integer.rightJustified(p.minInt, u'0');
  // A value rounded down to nothing can leave zeros here: 0.004 with "0.##" gives "00", which the
  // loop below trims away so that no separator is written.
  out.fraction = FractionDigits(d).left(p.maxDec);
  while (out.fraction.size() > p.minDec && out.fraction.endsWith(u'0')) out.fraction.chop(1);
  out.fraction = out.fraction.leftJustified(p.minDec, u'0');
  return out;
}

// Judges the digits shown, not the value: 0.004 laid out with "0.00" counts as zero. Empty strings
// count as zero too.
bool IsZero(const Digits& d) {
  auto allZero = [](const QString& s) {
    for (QChar c : s)
      if (c != u'0') return false;
    return true;
  };
  return allZero(d.integer) && allZero(d.fraction);
}

// Keeps references, so the picture, digits and settings must outlive it. Output and flags build up
// in members, so an instance serves for one Write.
class PictureWriter {
 public:
  PictureWriter(const Picture& p, const Digits& d, const FormatSettings& fs) : p_(p), d_(d), fs_(fs) {}

  QString Write() {
    int intIndex = 0;
    int decIndex = 0;
    const int length = int(d_.integer.size());
    // Negative when the number is longer than the picture. With "#,##0", 12 gives 2 and the first
    // two placeholders write nothing; 1234567 gives -3 and the first placeholder writes three
    // extra digits before its own.
    const int blankPlaces = p_.intPlaces - length;  // leading placeholders with no digit
    for (const PictureToken& t : p_.tokens) {
      switch (t.kind) {
        case PictureToken::Zero:
        case PictureToken::Hash:
          if (!pastPoint_) {
            if (intIndex == 0 && blankPlaces < 0) EmitIntegerDigits(0, -blankPlaces);
            const int digit = intIndex - blankPlaces;
            if (digit >= 0) EmitIntegerDigits(digit, 1);
            ++intIndex;
          } else {
            if (decIndex < d_.fraction.size()) out_ += d_.fraction[decIndex];
            ++decIndex;
          }
          break;
        case PictureToken::Point:
          // Must come before pastPoint_ is set, since FlushIntegerDigits does nothing after the
          // point.
          FlushIntegerDigits();
          pastPoint_ = true;
          if (!d_.fraction.isEmpty()) out_ += fs_.DecimalSeparator;
          break;
        case PictureToken::Exponent:
          FlushIntegerDigits();
          WriteExponent(t);
          break;
        case PictureToken::Literal:
          out_ += t.text;
          break;
      }
    }
    FlushIntegerDigits();
    return out_;
  }

 private:
  void EmitIntegerDigits(int from, int count) {
    const int length = int(d_.integer.size());
    for (int i = from; i < from + count && i < length; ++i) {
      out_ += d_.integer[i];
      const int remaining = length - 1 - i;
      // Counts the digits still to come, so groups align from the right: 1234567 gets a separator
      // after the 1 and after the 4. Padding zeros are grouped as well.
      if (p_.grouping && remaining > 0 && remaining % 3 == 0) out_ += fs_.ThousandSeparator;
    }
    emitted_ = true;
  }

  // A picture without integer placeholders still shows the integer digits, before the point.
  void FlushIntegerDigits() {
    if (!emitted_ && !pastPoint_ && p_.intPlaces == 0) EmitIntegerDigits(0, int(d_.integer.size()));
    emitted_ = true;
  }

  // A negative power shows its minus whatever sign the picture has; '+' appears only if the
  // picture asks for it. Power 3 with "E+00" gives "E+03", and longer powers are not cut.
  void WriteExponent(const PictureToken& t) {
    out_ += t.text[0];
    if (d_.power < 0)
      out_ += u'-';
    else if (t.text[1] == u'+')
      out_ += u'+';
    out_ += QString::number(std::abs(d_.power)).rightJustified(t.exponentDigits, u'0');
  }

  const Picture& p_;
  const Digits& d_;
  const FormatSettings& fs_;
  QString out_;
  bool pastPoint_ = false;
  bool emitted_ = false;
};

[[noreturn]] void ThrowNotFloat(const QString& text) {
  throw EConvertError(QStringLiteral("'%1' no es un valor de punto flotante válido").arg(text));
}

[[noreturn]] void ThrowNotInteger(const QString& text) {
  throw EConvertError(QStringLiteral("'%1' no es un valor entero válido").arg(text));
}

QString TrimBlanks(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= u' ') ++b;
  while (e > b && s[e - 1].unicode() <= u' ') --e;
  return s.mid(b, e - b);
}

// ASCII digits only; QChar::isDigit would also accept digits of other scripts.
bool IsDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

}  // namespace

QString FormatFloat(const QString& picture, double value) {
  return FormatFloat(picture, value, ProcessFormatSettings());
}

QString FormatFloat(const QString& picture, double value, const FormatSettings& settings) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (picture.isEmpty()) return FloatToStr(value, settings);
  const QStringList sections = SplitSections(picture);
  const double magnitude = std::fabs(value);

  Picture p = ParsePicture(sections[0]);
  Digits d = LayOut(p, magnitude);
  // The first section's precision decides what counts as zero, so -0.004 with "0.00" loses its
  // minus sign and can select the zero section.
  const bool zero = IsZero(d);
  bool minus = value < 0 && !zero;
  if (zero && sections.size() >= 3 && !sections[2].isEmpty()) {
    p = ParsePicture(sections[2]);
    // Laid out from 0 and not from magnitude, so a more precise zero section cannot bring back
    // digits that were rounded away.
    d = LayOut(p, 0);
  } else if (minus && sections.size() >= 2 && !sections[1].isEmpty()) {
    p = ParsePicture(sections[1]);
    d = LayOut(p, magnitude);
    minus = false;  // the negative section writes its own sign, if any
  }
  const QString text = PictureWriter(p, d, settings).Write();
  // The sign goes before the whole text, literals included: -5 with the picture '$0' gives "-$5".
  return minus ? u'-' + text : text;
}

QString FloatToStr(double value) {
  return FloatToStr(value, ProcessFormatSettings());
}

QString FloatToStr(double value, const FormatSettings& settings) {
  if (!std::isfinite(value)) return NonFinite(value);
  // Whole numbers below 10^15 have at most 15 digits: written as they are.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) return QString::number(qint64(value));
  const Decimal d = ToDecimal(std::fabs(value), kSignificantDigits);
  if (d.IsZero()) return QStringLiteral("0");
  QString text = value < 0 ? QStringLiteral("-") : QString();
  // 10^15 has exponent 16 and becomes "1E15"; 0.00001 has exponent -4 and stays fixed, while
  // 0.000001 becomes "1E-6".
  if (d.exponent > kSignificantDigits || d.exponent < -4) {
    text += d.digits[0];
    if (d.digits.size() > 1) text += settings.DecimalSeparator + d.digits.mid(1);
    text += u'E' + QString::number(d.exponent - 1);
    return text;
  }
  const QString integer = IntegerDigits(d);
  const QString fraction = FractionDigits(d);
  text += integer.isEmpty() ? QStringLiteral("0") : integer;
  if (!fraction.isEmpty()) text += settings.DecimalSeparator + fraction;
  return text;
}

QString IntToStr(qint64 value) {
  return QString::number(value);
}

double StrToFloat(const QString& text) {
  return StrToFloat(text, ProcessFormatSettings());
}

double StrToFloat(const QString& text, const FormatSettings& settings) {
  double value = 0;
  if (!TryStrToFloat(text, value, settings)) ThrowNotFloat(text);
  return value;
}

bool TryStrToFloat(const QString& text, double& value) {
  return TryStrToFloat(text, value, ProcessFormatSettings());
}

// Checks the syntax itself and rebuilds the text with '.' for the C locale, so forms that QLocale
// might accept, such as grouping or "inf", are refused here.
bool TryStrToFloat(const QString& text, double& value, const FormatSettings& settings) {
  const QString s = TrimBlanks(text);
  QString normal;
  qsizetype i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) normal += s[i++];
  int mantissaDigits = 0;
  while (i < s.size() && IsDigit(s[i])) normal += s[i++], ++mantissaDigits;
  if (i < s.size() && s[i] == settings.DecimalSeparator) {
    normal += u'.';
    ++i;
    while (i < s.size() && IsDigit(s[i])) normal += s[i++], ++mantissaDigits;
  }
  if (mantissaDigits == 0) return false;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    normal += u'e';
    ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) normal += s[i++];
    int exponentDigits = 0;
    while (i < s.size() && IsDigit(s[i])) normal += s[i++], ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  // Anything left over fails the parse: with ',' as the decimal separator, "1.234,5" stops at the
  // point.
  if (i != s.size()) return false;
  bool ok = false;
  const double parsed = QLocale::c().toDouble(normal, &ok);
  // Well-formed text can still be out of range, as 1E999 is.
  if (!ok || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

double StrToFloatDef(const QString& text, double fallback) {
  double value = fallback;
  return TryStrToFloat(text, value) ? value : fallback;
}

// The sign comes before the base prefix, so "-$10" is -16. Hexadecimal is read as a magnitude, not
// as a bit pattern: "$FFFFFFFFFFFFFFFF" is refused, not read as -1.
bool TryStrToInt64(const QString& text, qint64& value) {
  const QString s = TrimBlanks(text);
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  int base = 10;
  if (i < s.size() && s[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // Covers empty text, a lone sign and a prefix without digits.
  if (i == s.size()) return false;
  // Accumulate negatively so that the most negative value fits.
  qint64 acc = 0;
  const qint64 limit = std::numeric_limits<qint64>::min();
  for (; i < s.size(); ++i) {
    const int digit = s[i].isDigit() && s[i].unicode() < 128 ? s[i].unicode() - u'0'
                      : base == 16 && s[i].toLower() >= u'a' && s[i].toLower() <= u'f'
                          ? s[i].toLower().unicode() - u'a' + 10
                          : -1;
    if (digit < 0) return false;
    // Tests before multiplying, since signed overflow is undefined. With acc at
    // -922337203685477580, a next digit of 8 just reaches the limit and 9 is refused.
    if (acc < (limit + digit) / base) return false;
    acc = acc * base - digit;
  }
  // The limit has no positive counterpart, so negating it below would overflow.
  if (!negative && acc == limit) return false;
  value = negative ? acc : -acc;
  return true;
}

qint64 StrToInt64(const QString& text) {
  qint64 value = 0;
  if (!TryStrToInt64(text, value)) ThrowNotInteger(text);
  return value;
}

// Parses in 64 bits and then checks the range, so "$FFFFFFFF" (4294967295) is refused and not
// wrapped to -1.
bool TryStrToInt(const QString& text, int& value) {
  qint64 wide = 0;
  if (!TryStrToInt64(text, wide) || wide < std::numeric_limits<int>::min() ||
      wide > std::numeric_limits<int>::max())
    return false;
  value = int(wide);
  return true;
}

int StrToInt(const QString& text) {
  int value = 0;
  if (!TryStrToInt(text, value)) ThrowNotInteger(text);
  return value;
}

int StrToIntDef(const QString& text, int fallback) {
  int value = fallback;
  return TryStrToInt(text, value) ? value : fallback;
}

}  // namespace rtl
