#pragma once
// Client objects of the integration service. Each service call opens a fresh proxy, sends the key
// header the operation needs and turns every service error into an outcome record or an empty
// result, so callers never catch a service error.

#include <QString>
#include <atomic>
#include <memory>

#include "docservice/SHTTPRIOServiceManager.h"
#include "docservice/SoapHeader.h"
#include "docservice/SoapTypes.h"

// Key header of the document store. Every field is written, set or not.
class T_KEY_HEADER final : public TSOAPHeader {
 public:
  int EMPRESA = 0;
  int EMPLEADO = 0;
  int REGISTRO = 0;
  QString PROGRAMA;
  int TIPOLOGIA = 0;
  int PID = 0;
  QString USUARIO;
  QString PASSWORD;

  void ObjectToSOAP(QXmlStreamWriter& xml) const override;
};

// Filing data of a document to load into the Pavik system. Medio is not sent.
class T_KEY_PAVIK final : public TSOAPHeader {
 public:
  int Empresa = 0;
  double Identificacion = 0;
  QString Usuario;
  int Flujo = 0;
  QString GUID;
  QString FileName;
  int Tipo = 0;
  int Serie = 0;
  int SubSerie = 0;
  int Dependencia = 0;
  int Continente = 0;
  int Pais = 0;
  int Departamento = 0;
  int Municipio = 0;
  int Medio = 0;
  int TipoRadicado = 0;
  QString Nombre;
  QString Direccion;
  QString Telefono;
  QString Mail;
  QString Apellido;

  void ObjectToSOAP(QXmlStreamWriter& xml) const override;
};

// Search key of a Pavik document: filing number, file number and identifier.
class T_KEY_SEARCH_PAVIK final : public TSOAPHeader {
 public:
  double Radicado = 0;
  QString Expediente;
  QString Identificador;

  void ObjectToSOAP(QXmlStreamWriter& xml) const override;
};

// General document-store client; told the service address on every call (empty: the local
// default address).
class THTTPrioClientObject final {
 public:
  THTTPrioClientObject();

  std::unique_ptr<T_KEY_HEADER> KEY;
  std::unique_ptr<T_SALIDA> SALIDA;  // outcome of the last check; code 0 and no text at first

  // Outcome of the service, or code -1 with the error text; copied into SALIDA.
  std::unique_ptr<T_SALIDA> IsServiceOnline(const QString& URL);
  std::unique_ptr<T_SALIDA> GetURLDocumentViewerOnServer(const QString& URL);
  // The document under KEY; empty on failure.
  TByteDynArray GetFileUploadByKey(const QString& URL);
  // The file name under KEY; empty when the outcome code is not 0 or the call failed.
  QString GetFileNameByKey(const QString& URL);
  // Outcome of the service, or code -1 with the error text; SALIDA is untouched.
  std::unique_ptr<T_SALIDA> DeleteFileByKey(const QString& URL);
  std::unique_ptr<T_SALIDA> LoadInIntegrationServer(const TByteDynArray& ByteDyArray, const QString& URL);
  // The interface installed on the server; -1 on any error.
  int GetInterfaceInstalledOnServer(const QString& URL);

  // Throw rtl::EInOutError when the file cannot be read or written.
  TByteDynArray FileToByteArray(const QString& FileName);
  void ByteArrayToFile(const TByteDynArray& ByteArray, const QString& FileName);
};

// Base of the Pavik clients; the service address is URL.
class THTTPrioCustomObject {
 public:
  THTTPrioCustomObject();

  std::unique_ptr<T_SALIDA> SALIDA;
  QString URL;

  TByteDynArray FileToByteArray(const QString& FileName);
  void ByteArrayToFile(const TByteDynArray& ByteArray, const QString& FileName);
};

class THTTPrioPavikClientObject final : public THTTPrioCustomObject {
 public:
  THTTPrioPavikClientObject();

  std::unique_ptr<T_KEY_PAVIK> KEY;
  std::unique_ptr<T_KEY_SEARCH_PAVIK> SKEY;

  // The document under SKEY; on failure an empty array, with code -1 and the message in SALIDA. A
  // success leaves SALIDA as it was.
  TByteDynArray GetFileUploadByKey();
  // The document under SKEY written to FileName while it arrives, a few mebibytes in memory
  // whatever its size; returns its size (0: no document, and no file written). On failure -1, with
  // code -1 and the message in SALIDA, and no file left under FileName (one already there stays).
  // cancelled, when given, stops the transfer as a failure.
  qint64 GetFileUploadByKeyToFile(const QString& FileName, const std::atomic<bool>* cancelled = nullptr);
  // Outcome of the service, or code -1 with the error text; copied into SALIDA.
  std::unique_ptr<T_SALIDA> LoadInIntegrationServer(const TByteDynArray& ByteDyArray);
  // Outcome of the name operation under SKEY (code 0: the description is the file name), or code
  // -1 with the error text; copied into SALIDA. Nothing of the document travels.
  std::unique_ptr<T_SALIDA> GetFileNameByKey();
};

namespace brivel::docservice {

// Whole-file reading and writing of the client objects.
TByteDynArray ReadFileBytes(const QString& fileName);
void WriteFileBytes(const TByteDynArray& bytes, const QString& fileName);

}  // namespace brivel::docservice
