/* The log rows of bench-export, shared by the C++ benchmark and the C reference so both write the
 * same cells: accented text, NULLs in several columns, second-resolution times that do not repeat
 * from day to day. Row i's texts are UTF-8; a NULL is a null pointer or a false `*present`. */
#ifndef BENCH_EXPORT_ROWS_H
#define BENCH_EXPORT_ROWS_H

#include <stdio.h>

static const char* const kBenchUsers[] = {"JPEREZ", "MGOMEZ", "ARODRIGU", "MNÚÑEZ", "LMARTIN", "CSUAREZ"};
static const char* const kBenchMessages[] = {
    "Documento radicado correctamente en Pavik",
    "El expediente no existe en el sistema de gestión documental",
    "Transferencia completada; archivo asociado al radicado del año",
    "Error de comunicación con el servicio: tiempo de espera agotado",
};

/* Seconds after 2026-01-01 00:00 (serial 46023): a row every 26 s on average with a jitter, so
 * about 100,000 rows cover a month and nearly every second-of-day text is different. */
static inline long long BenchActSeconds(int i) {
  return (long long)i * 26 + (i * 7919) % 26;
}
static inline long long BenchTranSeconds(int i) {
  return BenchActSeconds(i) + 30 + (i * 31) % 3600;
}
static inline double BenchSerial(long long seconds) {
  return 46023.0 + (double)(seconds / 86400) + (double)(seconds % 86400) / 86400.0;
}

static inline const char* BenchUser(int i) {
  return kBenchUsers[i % 6];
}
static inline const char* BenchMessage(int i) {
  return kBenchMessages[i % 4];
}
static inline const char* BenchOtherUser(int i) {
  return i % 13 == 0 ? NULL : kBenchUsers[(i + 2) % 6];
}
static inline int BenchHasCause(int i) {
  return i % 17 != 0;
}
static inline int BenchHasRadicado(int i) {
  return i % 11 != 0;
}
static inline int BenchHasTransfer(int i) {
  return i % 5 != 0;
}
static inline const char* BenchExpediente(int i, char* buffer, size_t size) {
  if (i % 7 == 0) return NULL;
  snprintf(buffer, size, "EXP-%d", i % 1000);
  return buffer;
}
static inline const char* BenchFileName(int i, char* buffer, size_t size) {
  snprintf(buffer, size, "informe_año_%d.pdf", i);
  return buffer;
}

#endif
