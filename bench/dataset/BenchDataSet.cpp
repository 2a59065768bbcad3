// Memory and iteration of a client dataset holding 1,000,000 interface-log rows (24 fields).
//
// memory  = heap held by the opened dataset per row / raw bytes of the row's values
//           (2 per smallint, 4 per integer, 8 per float or date-time, 1 per character of a text
//           that Latin-1 holds and 2 per UTF-16 code unit of any other, a bit per null flag)
// iterate = First..Eof reading RMT_LOGE, RAD_DOCU and MEN_RETO through field objects taken
//           before the loop, the text as the exports read it (AsStringView: no string per row)
//           / the same loop over a std::vector of plain structs reading the same members in place
// The rows reach the dataset the way the server sends them: packets of wire rows.
#include <malloc.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/db/TClientDataSet.h"
#include "wire/Conversions.h"

namespace wire = brivel::wire;

namespace {

constexpr int kRows = 1000000;
// At this size 1,000,000 rows make 200 packets.
constexpr int kPacket = 5000;
// An unset or non-numeric BENCH_RUNS reads as 0, so it falls back to five runs, as a negative one
// does.
const int kRuns = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS")
                                                                 : 5;

// The type is cast by number to wire::FieldType when rows are sent, so both enumerations must
// agree on the values of the types used here.
struct Column {
  const char* name;
  TFieldType type;
  int size;
};

// The position in this table is the column's index everywhere else: RowValues fills by it,
// RawBytes sizes by it and main copies by it into PlainRow. Moving a column means changing all of
// them; the eight integers from TIP_DOCU to MPI_PAVI must stay at 13 to 20.
const Column kColumns[] = {
    {"ACT_USUA", TFieldType::ftString, 8},   {"ACT_HORA", TFieldType::ftDateTime, 0},
    {"ACT_ESTA", TFieldType::ftString, 1},   {"COD_EMPR", TFieldType::ftSmallint, 0},
    {"CAS_CONT", TFieldType::ftInteger, 0},  {"ADJ_GUID", TFieldType::ftString, 36},
    {"RMT_LOGE", TFieldType::ftInteger, 0},  {"COD_RETO", TFieldType::ftInteger, 0},
    {"MEN_RETO", TFieldType::ftMemo, 0},     {"RAD_DOCU", TFieldType::ftFloat, 0},
    {"EXP_DOCU", TFieldType::ftString, 20},  {"IDE_DOCU", TFieldType::ftFloat, 0},
    {"IDE_UPFL", TFieldType::ftFloat, 0},    {"TIP_DOCU", TFieldType::ftInteger, 0},
    {"SER_PAVI", TFieldType::ftInteger, 0},  {"SUB_PAVI", TFieldType::ftInteger, 0},
    {"DEP_PAVI", TFieldType::ftInteger, 0},  {"CON_PAVI", TFieldType::ftInteger, 0},
    {"PAI_PAVI", TFieldType::ftInteger, 0},  {"DTO_PAVI", TFieldType::ftInteger, 0},
    {"MPI_PAVI", TFieldType::ftInteger, 0},  {"COD_USUA", TFieldType::ftFixedChar, 8},
    {"NOM_FILE", TFieldType::ftString, 100}, {"FEC_TRAN", TFieldType::ftDateTime, 0},
};
constexpr int kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

// The accented letters here and in the two tables below all fit Latin-1, so RawBytes counts one
// byte per character for every generated text.
const char* const kUsers[] = {"JPEREZ", "MGOMEZ", "ARODRIGU", "MNÚÑEZ", "LMARTIN", "CSUAREZ"};
const char* const kMessages[] = {
    "Documento radicado correctamente en Pavik",
    "El expediente no existe en el sistema de gestión documental",
    "Transferencia completada; archivo asociado al radicado",
    "Error de comunicación con el servicio: tiempo de espera agotado",
};
const char* const kFiles[] = {"factura_proveedor_%1.pdf", "contrato_arrendamiento_%1.docx",
                              "acta_comité_%1.pdf", "informe_año_%1.xlsx"};

// The values of row i, as the server would send them (null for absent values): accented text,
// NULLs in several columns, second-resolution times.
std::vector<QVariant> RowValues(int i) {
  const QDateTime base(QDate(2024, 1, 1), QTime(8, 0));
  // Each value starts as an invalid QVariant, so a column whose assignment is skipped below stays
  // null.
  std::vector<QVariant> v(kColumnCount);
  v[0] = QString::fromUtf8(kUsers[i % 6]);
  v[1] = base.addSecs(i * 37LL);
  v[2] = QStringLiteral("A");
  v[3] = 1 + i % 3;
  // The nullable columns skip every 4th, 7th, 3rd, 13th and 5th row. These divisors share no
  // factor, so the nulls fall in changing combinations: row 0 has all five null, and the next such
  // row is 5460.
  if (i % 4 != 0) v[4] = 1000 + i % 97;
  // The product needs 64 bits: for the last row it is about 7.9e9. Row 1 gives
  // "00000001-4f2a-9c1e-000000001eef", 31 characters in a field of 36.
  v[5] = QStringLiteral("%1-4f2a-9c1e-%2").arg(i, 8, 16, QChar(u'0')).arg(i * 7919LL, 12, 16, QChar(u'0'));
  v[6] = i + 1;
  v[7] = i % 10 == 0 ? -1 : 0;
  v[8] = QString::fromUtf8(kMessages[i % 4]);
  v[9] = 2024000000.0 + i;
  if (i % 7 != 0) v[10] = QStringLiteral("EXP-2024-%1").arg(i % 100000, 6, 10, QChar(u'0'));
  v[11] = 1.0e12 + i;
  if (i % 3 != 0) v[12] = 5000.0 + i;
  for (int c = 13; c <= 20; ++c) v[c] = (i + c) % 50;
  if (i % 13 != 0) v[21] = QString::fromUtf8(kUsers[(i + 1) % 6]).leftJustified(8, u' ');
  v[22] = QString::fromUtf8(kFiles[i % 4]).arg(i, 6, 10, QChar(u'0'));
  if (i % 5 != 0) v[23] = base.addSecs(i * 37LL + 120);
  return v;
}

// This is the divisor of the memory ratio, so it counts values only, with no lengths or padding.
// Row 0 comes to 176 bytes: 3 for the 24 null flags, 66 for the numbers and times, and 107 for the
// texts (6, 1, 31, 41 and 28 characters). A null adds nothing beyond its flag.
std::size_t RawBytes(const std::vector<QVariant>& v) {
  std::size_t bytes = (kColumnCount + 7) / 8;  // the null flags as a bitmap
  for (int c = 0; c < kColumnCount; ++c) {
    if (v[c].isNull()) continue;
    switch (kColumns[c].type) {
      case TFieldType::ftSmallint:
        bytes += 2;
        break;
      case TFieldType::ftInteger:
        bytes += 4;
        break;
      case TFieldType::ftFloat:
      case TFieldType::ftDateTime:
        bytes += 8;
        break;
      default: {
        const QString text = v[c].toString();
        bool latin1 = true;
        // One character past 255 makes the whole text count two bytes per code unit.
        for (QChar ch : text) latin1 = latin1 && ch.unicode() < 256;
        bytes += (latin1 ? 1 : 2) * text.size();
      }
    }
  }
  return bytes;
}

// Streams the generated rows in packets, as the provider does.
class GeneratedServer final : public wire::IAppServer {
 public:
  // The request is ignored and the full set is streamed inside this one call. Only the first
  // packet carries the field definitions. Each packet is a local of its loop turn, so the
  // generated rows are freed as the stream advances and do not pile up in the heap figure.
  void GetRecords(const wire::GetRecordsRequest&,
                  const std::function<void(const wire::RecordPacket&)>& onPacket) override {
    for (int start = 0; start < kRows; start += kPacket) {
      wire::RecordPacket packet;
      if (start == 0)
        for (const Column& c : kColumns) {
          wire::FieldDef* f = packet.add_fields();
          f->set_name(c.name);
          f->set_type(static_cast<wire::FieldType>(c.type));
          f->set_size(c.size);
        }
      for (int i = start; i < std::min(kRows, start + kPacket); ++i) {
        const std::vector<QVariant> values = RowValues(i);
        wire::Row* row = packet.add_rows();
        for (int c = 0; c < kColumnCount; ++c)
          *row->add_values() = wire::ToValue(values[c], static_cast<wire::FieldType>(kColumns[c].type));
      }
      onPacket(packet);
    }
  }
  // The benchmark only opens and reads, so updates and calls get empty replies.
  wire::ApplyReply ApplyUpdates(const wire::ApplyRequest&) override { return {}; }
  wire::InvokeReply Invoke(const wire::InvokeRequest&) override { return {}; }
};

// It reports itself connected from the start and ignores SetConnected, so no network or login
// enters the measurement.
class GeneratedConnection final : public TCustomRemoteServer {
 public:
  bool Connected() const override { return true; }
  void SetConnected(bool) override {}
  wire::IAppServer& AppServer() override { return server_; }

 private:
  GeneratedServer server_;
};

// Large blocks are served by mmap and are not part of uordblks; adding hblkhd keeps big buffers of
// the dataset in the count.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Holds the same columns without null flags: a null number becomes 0 and a null text an empty
// string. The eight integer columns from index 13 share the pavik array.
struct PlainRow {
  QString actUsua;
  QDateTime actHora;
  QString actEsta;
  short codEmpr;
  int casCont;
  QString adjGuid;
  int rmtLoge;
  int codReto;
  QString menReto;
  double radDocu;
  QString expDocu;
  double ideDocu;
  double ideUpfl;
  int pavik[8];
  QString codUsua;
  QString nomFile;
  QDateTime fecTran;
};

// Takes the fastest run rather than the average, because other load on the machine can only add
// time. The starting 1e30 is replaced by the first run.
template <class F>
double BestSeconds(F&& loop) {
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    loop();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::size_t raw = 0;
  // The rows are generated and dropped one at a time, before the first heap reading, so this pass
  // leaves no rows behind in it.
  for (int i = 0; i < kRows; ++i) raw += RawBytes(RowValues(i));

  // The dataset gets only the connection's address. Declared first, the connection is destroyed
  // last and outlives it.
  GeneratedConnection connection;
  TClientDataSet ds;
  ds.SetRemoteServer(&connection);
  ds.SetProviderName(QStringLiteral("SPrvdrGnLgpav"));
  ds.SetCommandText(QStringLiteral("SELECT * FROM GN_LGPAV"));
  malloc_trim(0);
  // Taken once the dataset is configured, so the difference covers what Open leaves allocated. The
  // plain rows are built only after the second reading, which keeps them out of it.
  const std::size_t before = HeapInUse();
  ds.Open();
  malloc_trim(0);
  const std::size_t held = HeapInUse() - before;
  const double memoryRatio = static_cast<double>(held) / static_cast<double>(raw);

  TField* rmt = ds.FieldByName(QStringLiteral("RMT_LOGE"));
  TField* rad = ds.FieldByName(QStringLiteral("RAD_DOCU"));
  TField* men = ds.FieldByName(QStringLiteral("MEN_RETO"));
  long long checkA = 0;
  const double datasetSeconds = BestSeconds([&] {
    long long sum = 0;
    double total = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      sum += rmt->AsInteger();
      total += rad->AsFloat();
      sum += men->AsStringView().size();
    }
    // Storing the result outside the lambda keeps the reads from being optimised away. The total,
    // 2,024,499,999,500,000, is below 2^53, so the double holds it exactly and the conversion
    // loses nothing.
    checkA = sum + static_cast<long long>(total);
  });

  std::vector<PlainRow> plain;
  plain.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    const std::vector<QVariant> v = RowValues(i);
    // The initialisers follow the member order of PlainRow, with the column index in each v[...].
    // The empty braces stand for pavik, which the loop below fills from columns 13 to 20.
    PlainRow r{v[0].toString(),   v[1].toDateTime(),
               v[2].toString(),   static_cast<short>(v[3].toInt()),
               v[4].toInt(),      v[5].toString(),
               v[6].toInt(),      v[7].toInt(),
               v[8].toString(),   v[9].toDouble(),
               v[10].toString(),  v[11].toDouble(),
               v[12].toDouble(),  {},
               v[21].toString(),  v[22].toString(),
               v[23].toDateTime()};
    for (int c = 0; c < 8; ++c) r.pavik[c] = v[13 + c].toInt();
    plain.push_back(std::move(r));
  }
  long long checkB = 0;
  const double plainSeconds = BestSeconds([&] {
    long long sum = 0;
    double total = 0;
    for (const PlainRow& r : plain) {
      sum += r.rmtLoge;
      total += r.radDocu;
      sum += r.menReto.size();
    }
    checkB = sum + static_cast<long long>(total);
  });
  // Equal sums show that both loops covered the same rows and values; otherwise the time ratio
  // would mean nothing, and no ratios are printed.
  if (checkA != checkB) {
    std::fprintf(stderr, "the two loops read different values (%lld, %lld)\n", checkA, checkB);
    return 1;
  }

  std::printf("rows: %d, fields: %d\n", kRows, kColumnCount);
  std::printf("raw bytes per row: %.1f\n", static_cast<double>(raw) / kRows);
  std::printf("heap held per row: %.1f\n", static_cast<double>(held) / kRows);
  std::printf("iterate dataset: %.1f ns/row, plain structs: %.1f ns/row\n", datasetSeconds * 1e9 / kRows,
              plainSeconds * 1e9 / kRows);
  std::printf("ratios: memory=%.2f iterate=%.2f\n", memoryRatio, datasetSeconds / plainSeconds);
  return 0;
}
