#pragma once
// Money amounts in Spanish words, upper case, the way cheques print them:
//   1250.50 -> "UN MIL DOSCIENTOS CINCUENTA PESOS CON CINCUENTA CENTAVOS  MCTE *****"
// The currency words come from the install root's Version/textos.ini, section "MONTO" (or
// "MONTO<n>" for another currency number). Reports reach it as the user function ValorEscrito.

#include <QString>

namespace brivel::report {
class Report;
}

// The whole conversion; reads the currency texts first on every call. Throws rtl::EConvertError
// for a value that is not a finite number or whose integer part has more than 18 digits.
QString MontoEnLetras(long double Valor);

// Reads the five currency texts when the settings file exists (a missing file keeps them).
void CargarTextosMonto();

// Writes the digits of a non-negative whole value into the digit array; returns their count.
int CargarDigitos(long double valor);

// The word for 11 to 19, from its two digits ("16" -> "DIECISEIS").
QString PalabraOnceADiecinueve(const QString& digitos);

// Words for the n digits in the digit array, each followed by one blank ("" when all are 0).
QString ConvertirDigitos(int n);

namespace brivel {

// Chooses the currency whose texts are read: 0 or 1 read section "MONTO", n reads "MONTO<n>".
void setAmountCurrency(int currencyNumber);

// Registers "ValorEscrito" in the report (category "Funciones Brivel"): the amount in words of its
// first argument.
void registerValorEscrito(report::Report& report);

}  // namespace brivel
