/*
 * Turns an amount into Spanish words. MontoEnLetras reads the currency texts, splits off the cents
 * and passes the whole part through CargarDigitos, which fills a digit array, and
 * ConvertirDigitos, which reads that array from the right in groups of three. The array, the
 * currency texts and the currency number are shared by the whole file, so one conversion must end
 * before another starts.
 */
#include "reports/MontoEscrito.h"

#include <QFileInfo>
#include <array>
#include <cfenv>
#include <cmath>

#include "platform/InstallRoot.h"
#include "platform/report/ReportModel.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFile.h"

namespace {

struct rStUnidades {
  QString lStUnidad, lStDecena, lStcentena;
};

// Indexed by digit; entry 0 is empty because a zero adds no word. The hundreds word of 1 is not
// taken from here, since ConvertirDigitos chooses between CIEN and CIENTO itself.
const std::array<rStUnidades, 10> kPalabras = {{{},
                                                {"UN", "DIEZ", "CIEN"},
                                                {"DOS", "VEINTE", "DOSCIENTOS"},
                                                {"TRES", "TREINTA", "TRESCIENTOS"},
                                                {"CUATRO", "CUARENTA", "CUATROCIENTOS"},
                                                {"CINCO", "CINCUENTA", "QUINIENTOS"},
                                                {"SEIS", "SESENTA", "SEISCIENTOS"},
                                                {"SIETE", "SETENTA", "SETECIENTOS"},
                                                {"OCHO", "OCHENTA", "OCHOCIENTOS"},
                                                {"NUEVE", "NOVENTA", "NOVECIENTOS"}}};

const std::array<const char*, 9> kOnceADiecinueve = {
    "ONCE", "DOCE", "TRECE", "CATORCE", "QUINCE", "DIECISEIS", "DIECISIETE", "DIECIOCHO", "DIECINUEVE"};

constexpr int kMaxDigits = 18;

// Currency texts, empty until a settings file has been read.
QString gStUnidad, gStUnidades, gStCentavos, gStTerminal, gStFormatoCentavo;
int gSmMoneda = 0;

// Digits of the number being converted, D[1] the leftmost.
std::array<QChar, kMaxDigits + 4> D;
int gInDigitos = 0;

// Positions outside the number read as 0, so the group tests can look left of the first digit.
QChar digit(int i) {
  return i >= 1 && i <= gInDigitos ? D[i] : QChar('0');
}
int value(int i) {
  return digit(i).digitValue();
}
bool groupIsZero(int from, int to) {
  for (int k = from; k <= to; ++k)
    if (value(k) != 0) return false;
  return true;
}
// The three digits ending at `last` as a number (digits before the first count as 0).
int groupValue(int last) {
  return value(last - 2) * 100 + value(last - 1) * 10 + value(last);
}

// The word that follows group `j + 1` (0 units, 1 thousands, 2 millions, 3 thousands of millions,
// 4 billions, 5 thousands of billions) once group `j` is finished; `i` is the index of the hundreds
// digit of the finished group and `current` the pending word.
QString groupWord(int j, int i, int n, const QString& current) {
  const bool nextNonZero = !groupIsZero(i - 3, i - 1);
  switch (j) {
    case 0:
      if (n < 7) return "MIL ";
      if (nextNonZero) return "MIL ";
      // With no thousands and no units, DE goes before the currency: 1000000 gives UN MILLON DE.
      // 1000500 keeps `current`, which is empty by then, and gives UN MILLON QUINIENTOS.
      return groupIsZero(i, i + 2) ? "DE " : current;
    case 1:
    case 3: {
      // Millions (billions) are named when their group or the thousands above it hold a digit.
      const bool thousandsAbove = !groupIsZero(i - 6, i - 4);
      if (!nextNonZero && !thousandsAbove) return {};
      // Singular only for exactly one: 1000000 takes MILLON, but 1001000000 has a thousand above
      // its 001 and takes MILLONES.
      const bool one = groupValue(i - 1) == 1 && !thousandsAbove;
      if (j == 1) return one ? "MILLON " : "MILLONES ";
      return one ? "BILLON " : "BILLONES ";
    }
    default:  // 2, 4: thousands of millions, thousands of billions
      return nextNonZero ? "MIL " : QString();
  }
}

}  // namespace

void CargarTextosMonto() {
  const QString path = brivel::TextosIni();
  if (!QFileInfo::exists(path)) return;
  const rtl::IniFile ini(path);
  const QString section = gSmMoneda <= 1 ? QStringLiteral("MONTO") : QStringLiteral("MONTO%1").arg(gSmMoneda);
  gStUnidad = ini.ReadString(section, "unidad", "PESO");
  gStUnidades = ini.ReadString(section, "unidades", "PESOS");
  gStCentavos = ini.ReadString(section, "Centavos", "CENTAVOS");
  gStTerminal = ini.ReadString(section, "terminal", "MCTE");
  gStFormatoCentavo = ini.ReadString(section, "formato_centavo", "$U");
}

int CargarDigitos(long double valor) {
  const QString text = QString::number(double(valor), 'f', 0);
  // The length limit keeps the writes inside D, and the digit test rejects a minus sign, so
  // callers remove the sign first. Both checks come before D changes, so a throw leaves the
  // earlier digits in place.
  if (text.size() > kMaxDigits || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
    throw rtl::EConvertError(
        QStringLiteral("El valor %1 es demasiado grande para escribirlo en letras.").arg(text));
  gInDigitos = int(text.size());
  for (int i = 1; i <= gInDigitos; ++i) D[i] = text[i - 1];
  return gInDigitos;
}

QString PalabraOnceADiecinueve(const QString& digitos) {
  const int n = digitos.toInt();
  return n >= 11 && n <= 19 ? QString::fromLatin1(kOnceADiecinueve[n - 11]) : QString();
}

QString ConvertirDigitos(int n) {
  QString R, P;
  int a = 1, j = 0;
  // `a` is the place within the group (1 units, 2 tens, 3 hundreds) and `j` counts finished
  // groups. R grows leftwards: 1250 builds CINCUENTA, then DOSCIENTOS CINCUENTA, then UN MIL
  // DOSCIENTOS CINCUENTA.
  for (int i = n; i >= 1;) {
    // The pending word joins only when another digit follows on the left, so the MIL worked out
    // after the single group of 500 is never used.
    R = P + R;
    const int d = value(i);
    if (d > 0) {
      if (a == 1) {
        // 11 to 19 are one word for two digits, so the tens digit is consumed here as well. 10 has
        // a zero unit and becomes DIEZ in the tens branch.
        if (i > 1 && digit(i - 1) == '1') {
          R = PalabraOnceADiecinueve(QString(digit(i - 1)) + digit(i)) + " " + R;
          ++a;
          --i;
        } else {
          R = kPalabras[d].lStUnidad + " " + R;
        }
      } else if (a == 2) {
        // 20 gives VEINTE, 25 gives VEINTICINCO and 45 gives CUARENTA Y CINCO.
        if (value(i + 1) == 0)
          R = kPalabras[d].lStDecena + " " + R;
        else if (d == 2)
          R = "VEINTI" + R;
        else
          R = kPalabras[d].lStDecena + " Y " + R;
      } else if (d == 1) {
        R = (value(i + 1) != 0 || value(i + 2) != 0 ? "CIENTO  " : "CIEN ") + R;
      } else {
        R = kPalabras[d].lStcentena + " " + R;
      }
    }
    ++a;
    if (a <= 3) {
      P.clear();
      --i;
      continue;
    }
    P = groupWord(j, i, n, P);
    a = 1;
    --i;
    ++j;
  }
  return R;
}

QString MontoEnLetras(long double Valor) {
  if (!std::isfinite(Valor))
    throw rtl::EConvertError(QStringLiteral("El valor no es un número que pueda escribirse en letras."));
  CargarTextosMonto();
  // Zero is answered here because ConvertirDigitos has no word for it; this text carries no
  // closing asterisks.
  if (Valor == 0) return "CERO " + gStUnidades + " " + gStTerminal;
  QString signo;
  if (Valor < 0) {
    signo = "MENOS ";
    Valor = -Valor;
  }
  long double entero = std::trunc(Valor);
  // The rounding mode belongs to the whole thread, so it is saved here and put back right after
  // llrint.
  const int oldRounding = std::fegetround();
  std::fesetround(FE_TONEAREST);  // halves to even
  long long centavos = std::llrint((Valor - entero) * 100);
  std::fesetround(oldRounding);
  // For example, 9.996 leaves 99.6, which rounds to 100, and the amount becomes 10 with no cents.
  if (centavos == 100) {  // .995 and up is a whole unit more, not a hundred cents
    entero += 1;
    centavos = 0;
  }
  // The words are kept as text before the cents are converted, because that overwrites the same
  // digit array.
  const QString palabras = ConvertirDigitos(CargarDigitos(entero));
  QString textoCentavos;
  if (centavos > 0) {
    const QString digitos = QString::number(centavos);
    // For 50 cents, "$U" gives the word CINCUENTA, while a format such as "U/100" gives 50/100,
    // with only its first U replaced.
    if (gStFormatoCentavo == "$U") {
      textoCentavos = "CON " + ConvertirDigitos(CargarDigitos(centavos)) + gStCentavos + " ";
    } else if (gStFormatoCentavo.contains('U')) {
      QString formato = gStFormatoCentavo;
      formato.replace(formato.indexOf('U'), 1, digitos);
      textoCentavos = "CON " + formato + " " + gStCentavos + " ";
    } else {
      textoCentavos = "CON " + digitos + gStCentavos + " ";
    }
  }
  return signo + palabras + gStUnidades + " " + textoCentavos + " " + gStTerminal + " *****";
}

namespace brivel {

// Takes effect at the next conversion, which reads the texts again.
void setAmountCurrency(int currencyNumber) {
  gSmMoneda = currencyNumber;
}

void registerValorEscrito(report::Report& report) {
  report.registerFunction(
      {"ValorEscrito", "Function ValorEscrito(pExValor:Extended):string;", "Funciones Brivel",
       "Convierte un valor numérico a Letras",
       [](const QVariantList& args) { return QVariant(MontoEnLetras(args.value(0).toDouble())); }});
}

}  // namespace brivel
