#include "docservice/MTOMClientLibrary.h"

#include <QFile>
#include <QXmlStreamWriter>

#include "docservice/DocumentFileSink.h"
#include "docservice/SoapEnvelopeWriter.h"
#include "docservice/SoapNamespaces.h"
#include "rtl/Exceptions.h"
#include "rtl/NumberFormat.h"

namespace brivel::docservice {
namespace {

// Puts each field in the service's namespace; the overloads below turn numbers into text and end
// here.
void Element(QXmlStreamWriter& xml, const char* name, const QString& text) {
  WriteHeaderElement(xml, kMtomServiceNamespace, QLatin1String(name), text);
}
void Element(QXmlStreamWriter& xml, const char* name, int value) {
  Element(xml, name, QString::number(value));
}
// General float text: up to 15 significant digits, the regional decimal separator.
void Element(QXmlStreamWriter& xml, const char* name, double value) {
  Element(xml, name, rtl::FloatToStr(value));
}

// Code -1 marks a failure on this side, and DocumentService relies on it to tell such a failure
// from the service's own codes.
std::unique_ptr<T_SALIDA> FailureOutcome(const rtl::Exception& error) {
  return std::make_unique<T_SALIDA>(-1, error.Message());
}

// A missing outcome cannot be told from success, so it counts as a failure.
std::unique_ptr<T_SALIDA> RequireOutcome(std::unique_ptr<T_SALIDA> outcome) {
  // Thrown inside Call, so the caller receives it as an outcome with code -1 rather than as an
  // exception or a null pointer.
  if (!outcome)
    throw rtl::Exception(
        QStringLiteral("El servicio de documentos no devolvió el resultado de la operación"));
  return outcome;
}

// Copies the values into the existing object, so the caller's outcome and the object's SALIDA stay
// independent and pointers to SALIDA remain valid.
void CopyOutcome(const T_SALIDA& from, T_SALIDA& to) {
  to.CODIGO_SALIDA = from.CODIGO_SALIDA.Value();
  to.DESCRIPCION_SALIDA = from.DESCRIPCION_SALIDA.Value();
}

// One service call: a fresh proxy aimed at url, the header if any, then op. Errors of the common
// error class become onFailure's result; others pass.
template <typename Op, typename OnFailure>
auto Call(const QString& url, const TSOAPHeader* header, Op op, OnFailure onFailure)
    -> decltype(op(std::declval<IHTTPRIOServiceManager&>())) {
  // Opening the proxy lies inside the try as well, so an error of the common class raised there is
  // handled like one from the call itself.
  try {
    const std::shared_ptr<IHTTPRIOServiceManager> proxy = OpenHTTPRIOServiceManager(false, url, nullptr);
    // Must precede op, because the header belongs to the request that op sends. A null header
    // means the operation goes without a key.
    if (header) proxy->SendHeader(*header);
    return op(*proxy);
  } catch (const rtl::Exception& e) {
    // Has to give something convertible to op's result type, since that type is the return type of
    // Call.
    return onFailure(e);
  }
}

// An outcome-returning call: the service's outcome or the failure outcome.
template <typename Op>
std::unique_ptr<T_SALIDA> OutcomeCall(const QString& url, const TSOAPHeader* header, Op op) {
  return Call(
      url, header, [&](IHTTPRIOServiceManager& p) { return RequireOutcome(op(p)); }, &FailureOutcome);
}

}  // namespace

// Reads at most the size the file had when it was opened; what is appended meanwhile is left out.
// A file that cannot be opened or read throws, while an empty one gives an empty array.
TByteDynArray ReadFileBytes(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw rtl::EInOutError(
        QStringLiteral("No se puede abrir el archivo «%1»: %2").arg(fileName, file.errorString()));
  TByteDynArray bytes(qsizetype(file.size()), Qt::Uninitialized);
  constexpr qsizetype kChunk = 1024;
  qsizetype total = 0;
  for (;;) {
    // Never asks for more than the array still has room for. A file of 2500 bytes is read as 1024,
    // 1024 and 452, and the short piece ends the loop; one of 2048 ends on a third round that
    // wants 0.
    const qsizetype want = qMin(kChunk, bytes.size() - total);
    const qint64 got = want > 0 ? file.read(bytes.data() + total, want) : 0;
    if (got < 0)
      throw rtl::EInOutError(
          QStringLiteral("No se puede leer el archivo «%1»: %2").arg(fileName, file.errorString()));
    total += qsizetype(got);
    if (got < kChunk) break;
  }
  // A file that shrank while being read gives what it held, not trailing zeros.
  bytes.truncate(total);
  return bytes;
}

// Opening already discards the previous content, so a write that fails afterwards does not bring
// it back.
void WriteFileBytes(const TByteDynArray& bytes, const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw rtl::EInOutError(
        QStringLiteral("No se puede crear el archivo «%1»: %2").arg(fileName, file.errorString()));
  // QFile buffers what it is given, so an error such as a full disk may show only at the flush.
  if (file.write(bytes) != bytes.size() || !file.flush())
    throw rtl::EInOutError(
        QStringLiteral("No se puede escribir el archivo «%1»: %2").arg(fileName, file.errorString()));
}

}  // namespace brivel::docservice

using namespace brivel::docservice;

void T_KEY_HEADER::ObjectToSOAP(QXmlStreamWriter& xml) const {
  Element(xml, "EMPRESA", EMPRESA);
  Element(xml, "EMPLEADO", EMPLEADO);
  Element(xml, "REGISTRO", REGISTRO);
  Element(xml, "PROGRAMA", PROGRAMA);
  Element(xml, "TIPOLOGIA", TIPOLOGIA);
  Element(xml, "PID", PID);
  Element(xml, "USUARIO", USUARIO);
  Element(xml, "PASSWORD", PASSWORD);
}

// Element names do not follow the members: FileName goes out as NOMBRE, Nombre as ENOMBRE and
// Identificacion as DOCUMENTO. Matching them up by name would swap the file's name with the other
// one.
void T_KEY_PAVIK::ObjectToSOAP(QXmlStreamWriter& xml) const {
  Element(xml, "EMPRESA", Empresa);
  Element(xml, "USUARIO", Usuario);
  Element(xml, "DOCUMENTO", Identificacion);
  Element(xml, "GUID", GUID);
  Element(xml, "FLUJO", Flujo);
  Element(xml, "NOMBRE", FileName);
  Element(xml, "TIPO", Tipo);
  Element(xml, "DEPENDENCIA", Dependencia);
  Element(xml, "SERIE", Serie);
  Element(xml, "SUBSERIE", SubSerie);
  Element(xml, "CONTINENTE", Continente);
  Element(xml, "PAIS", Pais);
  Element(xml, "DEPARTAMENTO", Departamento);
  Element(xml, "MUNICIPIO", Municipio);
  Element(xml, "DIRECCION", Direccion);
  Element(xml, "TELEFONO", Telefono);
  Element(xml, "MAIL", Mail);
  Element(xml, "APELLIDO", Apellido);
  Element(xml, "TIPORADICADO", TipoRadicado);
  Element(xml, "ENOMBRE", Nombre);
}

// The header for looking up a stored document, as opposed to T_KEY_PAVIK, which goes with an
// upload.
void T_KEY_SEARCH_PAVIK::ObjectToSOAP(QXmlStreamWriter& xml) const {
  Element(xml, "RADICADO", Radicado);
  Element(xml, "EXPEDIENTE", Expediente);
  Element(xml, "IDENTIFICADOR", Identificador);
}

// Both objects exist from the start, so callers can fill in KEY and the methods can write to
// SALIDA without a null test.
THTTPrioClientObject::THTTPrioClientObject()
    : KEY(std::make_unique<T_KEY_HEADER>()), SALIDA(std::make_unique<T_SALIDA>()) {}

// Sends no header, so KEY need not be filled in. The outcome is returned and also left in SALIDA.
std::unique_ptr<T_SALIDA> THTTPrioClientObject::IsServiceOnline(const QString& URL) {
  auto outcome = OutcomeCall(URL, nullptr, [](IHTTPRIOServiceManager& p) { return p.IsServiceOnline(); });
  CopyOutcome(*outcome, *SALIDA);
  return outcome;
}

std::unique_ptr<T_SALIDA> THTTPrioClientObject::GetURLDocumentViewerOnServer(const QString& URL) {
  auto outcome =
      OutcomeCall(URL, nullptr, [](IHTTPRIOServiceManager& p) { return p.GetURLDocumentViewerOnServer(); });
  CopyOutcome(*outcome, *SALIDA);
  return outcome;
}

// A failure and an empty document look the same to the caller, and SALIDA is not updated either;
// the Pavik version records the error.
TByteDynArray THTTPrioClientObject::GetFileUploadByKey(const QString& URL) {
  return Call(
      URL, KEY.get(), [](IHTTPRIOServiceManager& p) { return p.GetFileUploadByKey(); },
      [](const rtl::Exception&) { return TByteDynArray(); });
}

QString THTTPrioClientObject::GetFileNameByKey(const QString& URL) {
  return Call(
      URL, KEY.get(),
      [](IHTTPRIOServiceManager& p) {
        const auto outcome = p.GetFileNameByKey();
        // On success the description field carries the file name. A missing outcome, a code other
        // than 0 and a failed call all give an empty string.
        return outcome && outcome->CODIGO_SALIDA.Value() == 0 ? outcome->DESCRIPCION_SALIDA.Value()
                                                              : QString();
      },
      [](const rtl::Exception&) { return QString(); });
}

// The outcome is only returned; SALIDA keeps its earlier value, and the same goes for
// LoadInIntegrationServer below.
std::unique_ptr<T_SALIDA> THTTPrioClientObject::DeleteFileByKey(const QString& URL) {
  return OutcomeCall(URL, KEY.get(), [](IHTTPRIOServiceManager& p) { return p.DeleteFileByKey(); });
}

std::unique_ptr<T_SALIDA> THTTPrioClientObject::LoadInIntegrationServer(const TByteDynArray& ByteDyArray,
                                                                        const QString& URL) {
  return OutcomeCall(URL, KEY.get(),
                     [&](IHTTPRIOServiceManager& p) { return p.LoadInIntegrationServer(ByteDyArray); });
}

// Does not go through Call because it swallows every exception, not just the common class. -1
// therefore stands for any failure.
int THTTPrioClientObject::GetInterfaceInstalledOnServer(const QString& URL) {
  try {
    const auto proxy = OpenHTTPRIOServiceManager(false, URL, nullptr);
    proxy->SendHeader(*KEY);
    return proxy->GetInterfaceInstalledOnServer();
  } catch (...) {
    return -1;
  }
}

TByteDynArray THTTPrioClientObject::FileToByteArray(const QString& FileName) {
  return ReadFileBytes(FileName);
}

void THTTPrioClientObject::ByteArrayToFile(const TByteDynArray& ByteArray, const QString& FileName) {
  WriteFileBytes(ByteArray, FileName);
}

THTTPrioCustomObject::THTTPrioCustomObject() : SALIDA(std::make_unique<T_SALIDA>()) {}

TByteDynArray THTTPrioCustomObject::FileToByteArray(const QString& FileName) {
  return ReadFileBytes(FileName);
}

void THTTPrioCustomObject::ByteArrayToFile(const TByteDynArray& ByteArray, const QString& FileName) {
  WriteFileBytes(ByteArray, FileName);
}

// Two keys for two purposes: KEY accompanies an upload and SKEY a lookup, so filling in the wrong
// one sends a header without the caller's values.
THTTPrioPavikClientObject::THTTPrioPavikClientObject()
    : KEY(std::make_unique<T_KEY_PAVIK>()), SKEY(std::make_unique<T_KEY_SEARCH_PAVIK>()) {}

// Only a failure writes SALIDA. A success leaves the earlier value there, so a caller that judges
// by SALIDA needs a fresh object for each fetch, as DocumentService makes.
TByteDynArray THTTPrioPavikClientObject::GetFileUploadByKey() {
  return Call(
      URL, SKEY.get(), [](IHTTPRIOServiceManager& p) { return p.GetFileUploadByKey(); },
      [this](const rtl::Exception& e) {
        CopyOutcome(*FailureOutcome(e), *SALIDA);
        return TByteDynArray();
      });
}

qint64 THTTPrioPavikClientObject::GetFileUploadByKeyToFile(const QString& FileName,
                                                           const std::atomic<bool>* cancelled) {
  return Call(
      URL, SKEY.get(),
      [&](IHTTPRIOServiceManager& p) {
        const qint64 limit = p.Client().Settings().maxFileBytes;
        DocumentFileSink file(FileName, limit, cancelled);
        file.Open();
        GetFileUploadByKeyInto(p, file, limit);
        if (file.Size() > 0) file.Commit();
        return file.Size();
      },
      [this](const rtl::Exception& e) {
        CopyOutcome(*FailureOutcome(e), *SALIDA);
        return qint64(-1);
      });
}

// Unlike the fetch above, this updates SALIDA on success too, so it always reflects the latest
// upload when the method returns.
std::unique_ptr<T_SALIDA> THTTPrioPavikClientObject::LoadInIntegrationServer(
    const TByteDynArray& ByteDyArray) {
  auto outcome = OutcomeCall(
      URL, KEY.get(), [&](IHTTPRIOServiceManager& p) { return p.LoadInIntegrationServer(ByteDyArray); });
  CopyOutcome(*outcome, *SALIDA);
  return outcome;
}

// Identifies the document by SKEY, like the fetch, but brings back only an outcome.
// DocumentService reads the file name from its description when the code is 0.
std::unique_ptr<T_SALIDA> THTTPrioPavikClientObject::GetFileNameByKey() {
  auto outcome = OutcomeCall(URL, SKEY.get(), [](IHTTPRIOServiceManager& p) { return p.GetFileNameByKey(); });
  CopyOutcome(*outcome, *SALIDA);
  return outcome;
}
