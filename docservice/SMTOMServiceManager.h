/*
 * Declares the messages and operations of a SOAP service that stores, lists, fetches and deletes
 * files, together with the functions that register it and open a proxy. Each message class
 * describes itself through two static functions: Members passes every field to a visitor with its
 * element name and nil rule, and MemberNamespace gives the namespace of those elements. Code that
 * writes or reads XML can therefore work on all of them without knowing any single class. Key
 * classes select what an operation acts on, the two ObjectFile classes carry content with its
 * description, and T_SALIDA brings back the outcome.
 */
#pragma once
// Contract of the native-storage service, IMTOMServiceManager, with all its message types. The
// module registers it but none of its own operations calls it.

#include <QString>
#include <memory>

#include "docservice/SHTTPRIOServiceManager.h"
#include "docservice/SoapTypes.h"

// Message types come in pairs: the class with the suffix 2 carries the members, the class without
// it is the one registered for the global element. Members are in the MTOM data-contract namespace.
#define BRIVEL_MTOM_DATA_CONTRACT                           \
  static QString MemberNamespace(const QString&) {          \
    return brivel::docservice::MtomDataContractNamespace(); \
  }

namespace brivel::docservice {
// Namespace returned by MemberNamespace in the key and file records. It has to be declared ahead
// of them, because BRIVEL_MTOM_DATA_CONTRACT expands to a function body that names it.
QString MtomDataContractNamespace();
// Namespace of the direct members of ObjectFileMTOM and ObjectFileSOAP; the records nested in them
// answer with MtomDataContractNamespace instead.
QString MtomServiceNamespace();
}  // namespace brivel::docservice

// Key made of a company number and a GUID. The operations that take it are GetFileNameFromGuidW,
// GetFileFromStorageGUID and ViewListOfAttachmentsW.
class T_KEY_HEADER_ATACHMENT2 {
 public:
  brivel::docservice::Specified<int> EMPRESA;
  brivel::docservice::Specified<QString> GUID;

  // Self is deduced from the object, const or not, so one list serves a visitor that reads the
  // fields and one that fills them. A field left out here never reaches a visitor.
  template <class Self, class V>
  static void Members(Self& s, V& v) {
    using brivel::docservice::Nil;
    // Nil::kNo goes with the numeric fields and Nil::kAllowed with the strings; the same split
    // holds in the other key and file records.
    v("EMPRESA", s.EMPRESA, Nil::kNo);
    v("GUID", s.GUID, Nil::kAllowed);
  }
  BRIVEL_MTOM_DATA_CONTRACT
};
// Adds no members: the inherited Members and MemberNamespace describe it, so a new field belongs
// in the base class.
class T_KEY_HEADER_ATACHMENT final : public T_KEY_HEADER_ATACHMENT2 {};

// Key made of employee, company, program, flow and record numbers or codes, taken by the DataBaseW
// operations. CODIGO_PROGRAMA is its one text field, and so its one nillable element.
class T_KEY_FILE2 {
 public:
  brivel::docservice::Specified<int> CODIGO_EMPLEADO;
  brivel::docservice::Specified<int> CODIGO_EMPRESA;
  brivel::docservice::Specified<QString> CODIGO_PROGRAMA;
  brivel::docservice::Specified<int> IDFLUJO;
  brivel::docservice::Specified<int> REGISTRO;

  template <class Self, class V>
  static void Members(Self& s, V& v) {
    using brivel::docservice::Nil;
    v("CODIGO_EMPLEADO", s.CODIGO_EMPLEADO, Nil::kNo);
    v("CODIGO_EMPRESA", s.CODIGO_EMPRESA, Nil::kNo);
    v("CODIGO_PROGRAMA", s.CODIGO_PROGRAMA, Nil::kAllowed);
    v("IDFLUJO", s.IDFLUJO, Nil::kNo);
    v("REGISTRO", s.REGISTRO, Nil::kNo);
  }
  BRIVEL_MTOM_DATA_CONTRACT
};
class T_KEY_FILE final : public T_KEY_FILE2 {};

// Describes where a file sits in the database; it travels as InfoFile of ObjectFileMTOM.
class T_FILE_DATABASE2 {
 public:
  brivel::docservice::Specified<int> EMPRESA;
  // The trailing underscore keeps the field apart from the C library's FILE; Members still passes
  // the element name without it.
  brivel::docservice::Specified<QString> FILE_;  // element "FILE"
  brivel::docservice::Specified<QString> GUID;
  brivel::docservice::Specified<QString> LLAVE;
  brivel::docservice::Specified<QString> PROGRAMA;
  brivel::docservice::Specified<QString> TABLA;
  brivel::docservice::Specified<int> Tipo;

  // The entries are sorted by element name, as in the other records here. That is the default
  // member order of a .NET data contract, so put a new entry in its sorted place and not at the
  // end.
  template <class Self, class V>
  static void Members(Self& s, V& v) {
    using brivel::docservice::Nil;
    v("EMPRESA", s.EMPRESA, Nil::kNo);
    v("FILE", s.FILE_, Nil::kAllowed);
    v("GUID", s.GUID, Nil::kAllowed);
    v("LLAVE", s.LLAVE, Nil::kAllowed);
    v("PROGRAMA", s.PROGRAMA, Nil::kAllowed);
    v("TABLA", s.TABLA, Nil::kAllowed);
    v("Tipo", s.Tipo, Nil::kNo);
  }
  BRIVEL_MTOM_DATA_CONTRACT
};
class T_FILE_DATABASE final : public T_FILE_DATABASE2 {};

// Key that names one detail under a header by numbers alone, so none of its elements may be nil.
// DropFileOnNativeStorageW and GetFileFromNativeStorageW take it.
class T_KEY_DETAIL_ATACHMENT2 {
 public:
  brivel::docservice::Specified<int> DETAIL;
  brivel::docservice::Specified<int> EMPRESA;
  brivel::docservice::Specified<int> HEADER;

  template <class Self, class V>
  static void Members(Self& s, V& v) {
    using brivel::docservice::Nil;
    v("DETAIL", s.DETAIL, Nil::kNo);
    v("EMPRESA", s.EMPRESA, Nil::kNo);
    v("HEADER", s.HEADER, Nil::kNo);
  }
  BRIVEL_MTOM_DATA_CONTRACT
};
class T_KEY_DETAIL_ATACHMENT final : public T_KEY_DETAIL_ATACHMENT2 {};

// Descriptive data of a file; the two dates are texts.
class T_INFO_FILE2 {
 public:
  brivel::docservice::Specified<int> CODIGO_EMPRESA;
  brivel::docservice::Specified<QString> CODIGO_MODULO;
  brivel::docservice::Specified<QString> CODIGO_PROGRAMA;
  brivel::docservice::Specified<QString> EXTENSION;
  brivel::docservice::Specified<QString> FECHA_DIGITALIZACION;
  brivel::docservice::Specified<QString> FECHA_PRODUCCION;
  // 64 bits wide, unlike the other numbers of this record: an identification such as 3000000000
  // does not fit in an int, whose maximum is 2147483647.
  brivel::docservice::Specified<qint64> IDENTIFICACION_EMPLEADO;
  brivel::docservice::Specified<QString> IP;
  brivel::docservice::Specified<QString> MAQUINA;
  brivel::docservice::Specified<QString> NOMBRE_ARCHIVO;
  brivel::docservice::Specified<QString> NOMBRE_PRESENTACION;
  brivel::docservice::Specified<int> NUMERO_FOLIOS;
  brivel::docservice::Specified<int> REGISTRO;
  brivel::docservice::Specified<int> TIPO_DOCUMENTO;
  brivel::docservice::Specified<QString> USUARIO;

  template <class Self, class V>
  static void Members(Self& s, V& v) {
    using brivel::docservice::Nil;
    v("CODIGO_EMPRESA", s.CODIGO_EMPRESA, Nil::kNo);
    v("CODIGO_MODULO", s.CODIGO_MODULO, Nil::kAllowed);
    v("CODIGO_PROGRAMA", s.CODIGO_PROGRAMA, Nil::kAllowed);
    v("EXTENSION", s.EXTENSION, Nil::kAllowed);
    v("FECHA_DIGITALIZACION", s.FECHA_DIGITALIZACION, Nil::kAllowed);
    v("FECHA_PRODUCCION", s.FECHA_PRODUCCION, Nil::kAllowed);
    v("IDENTIFICACION_EMPLEADO", s.IDENTIFICACION_EMPLEADO, Nil::kNo);
    v("IP", s.IP, Nil::kAllowed);
    v("MAQUINA", s.MAQUINA, Nil::kAllowed);
    v("NOMBRE_ARCHIVO", s.NOMBRE_ARCHIVO, Nil::kAllowed);
    v("NOMBRE_PRESENTACION", s.NOMBRE_PRESENTACION, Nil::kAllowed);
    v("NUMERO_FOLIOS", s.NUMERO_FOLIOS, Nil::kNo);
    v("REGISTRO", s.REGISTRO, Nil::kNo);
    v("TIPO_DOCUMENTO", s.TIPO_DOCUMENTO, Nil::kNo);
    v("USUARIO", s.USUARIO, Nil::kAllowed);
  }
  BRIVEL_MTOM_DATA_CONTRACT
};
class T_INFO_FILE final : public T_INFO_FILE2 {};

// How a loaded file is to be saved; written as the value's name.
enum class T_OPTIONS {
  // The values are implicit, from 0 for SaveAll to 6 for SaveToService. The XML carries the name
  // and not the number, so renaming a value changes the message.
  SaveAll,
  SaveToData,
  SaveToDataFile,
  SaveToDataService,
  SaveToFile,
  SaveToFileService,
  SaveToService
};
// Inverse of EnumFromXml: the text for SaveToData must be read back as SaveToData, so a value
// added to T_OPTIONS needs both functions extended.
QString EnumToXml(T_OPTIONS value);
// False when text names no value.
bool EnumFromXml(const QString& text, T_OPTIONS& value);

// A file with its database location. Members are in the MTOM service namespace.
class ObjectFileMTOM final {
 public:
  // The InfoFile element is in the service namespace, but the elements inside it are in the
  // data-contract one, since T_FILE_DATABASE brings its own MemberNamespace.
  brivel::docservice::Specified<std::unique_ptr<T_FILE_DATABASE>> InfoFile;
  brivel::docservice::Specified<std::unique_ptr<T_SALIDA>> InfoMessage;
  brivel::docservice::Specified<TByteDynArray> ObjectFile;

  template <class Self, class V>
  static void Members(Self& s, V& v) {
    using brivel::docservice::Nil;
    v("InfoFile", s.InfoFile, Nil::kAllowed);
    // InfoMessage is the exception among the object members: it is listed as not nillable although
    // it is held by pointer.
    v("InfoMessage", s.InfoMessage, Nil::kNo);
    v("ObjectFile", s.ObjectFile, Nil::kAllowed);
  }
  static QString MemberNamespace(const QString&) { return brivel::docservice::MtomServiceNamespace(); }
};

// A file with its descriptive data and save option. Members are in the MTOM service namespace.
class ObjectFileSOAP final {
 public:
  // Same element name as in ObjectFileMTOM but another type: here it describes the document, there
  // its place in the database.
  brivel::docservice::Specified<std::unique_ptr<T_INFO_FILE>> InfoFile;
  brivel::docservice::Specified<std::unique_ptr<T_SALIDA>> InfoMessage;
  brivel::docservice::Specified<TByteDynArray> ObjectFile;
  brivel::docservice::Specified<T_OPTIONS> OptionsFile;

  template <class Self, class V>
  static void Members(Self& s, V& v) {
    using brivel::docservice::Nil;
    v("InfoFile", s.InfoFile, Nil::kAllowed);
    v("InfoMessage", s.InfoMessage, Nil::kNo);
    v("ObjectFile", s.ObjectFile, Nil::kAllowed);
    v("OptionsFile", s.OptionsFile, Nil::kNo);
  }
  static QString MemberNamespace(const QString&) { return brivel::docservice::MtomServiceNamespace(); }
};

class IMTOMServiceManager {
 public:
  virtual ~IMTOMServiceManager() = default;
  // Operations in declared order; outcome results belong to the caller and are null when absent.
  // Key parameters may be null (sent as nil). Failures raise, as in IHTTPRIOServiceManager.
  virtual void LoadFileOnNativeStorage(ObjectFileMTOM& parameters) = 0;
  // Takes one byte array where LoadFileOnNativeStorage takes a message object, and returns its
  // outcome directly. LoadFileOnNativeStorage returns void, so only its non-const argument can
  // bring anything back.
  virtual std::unique_ptr<T_SALIDA> LoadFileOnNativeStorageMiravel(const TByteDynArray& P_ObjectFileSOAP) = 0;
  virtual std::unique_ptr<T_SALIDA> MigrateFileOnNativeStorage(const TByteDynArray& P_ObjectFileSOAP) = 0;
  // The operations without parameters have no argument to say which file is meant; their
  // counterparts ending in W take a key for that.
  virtual std::unique_ptr<T_SALIDA> ViewListOfAttachments() = 0;
  virtual TByteDynArray GetFileFromNativeStorage() = 0;
  virtual std::unique_ptr<T_SALIDA> DropFileOnNativeStorage() = 0;
  virtual std::unique_ptr<T_SALIDA> DropAllFilesOnNativeStorage() = 0;
  virtual std::unique_ptr<T_SALIDA> CreateItemsAppSettings() = 0;
  virtual std::unique_ptr<T_SALIDA> SetDBConnectionAppSettings(const QString& CONN,
                                                               const QString& PROVIDER) = 0;
  virtual std::unique_ptr<T_SALIDA> SetImpersonationAppSettings(const QString& USER, const QString& PASSWORD,
                                                                const QString& DOMAIN) = 0;
  virtual std::unique_ptr<T_SALIDA> IsServiceOnline() = 0;
  // As with LoadFileOnNativeStorage, the argument is not const and there is no return value, so
  // read parameters after the call for what came back.
  virtual void LoadFileInServer(ObjectFileSOAP& parameters) = 0;
  virtual TByteDynArray GetFileUploadFromDataBase() = 0;
  virtual std::unique_ptr<T_SALIDA> DeleteFileOnDataBase() = 0;
  virtual std::unique_ptr<T_SALIDA> DeleteAllFileOnDataBase() = 0;
  virtual std::unique_ptr<T_SALIDA> GetFileNameFromDataBase() = 0;
  // The key parameter is called P_KEY_FILE in all these operations, but its type differs: a header
  // key here, T_KEY_FILE for the database ones and a detail key for two of the native-storage
  // ones.
  virtual std::unique_ptr<T_SALIDA> GetFileNameFromGuidW(const T_KEY_HEADER_ATACHMENT* P_KEY_FILE) = 0;
  virtual std::unique_ptr<T_SALIDA> GetFileNameFromDataBaseW(const T_KEY_FILE* P_KEY_FILE) = 0;
  virtual TByteDynArray GetFileUploadFromDataBaseW(const T_KEY_FILE* P_KEY_FILE) = 0;
  virtual std::unique_ptr<T_SALIDA> DeleteFileOnDataBaseW(const T_KEY_FILE* P_KEY_FILE) = 0;
  virtual std::unique_ptr<T_SALIDA> DropFileOnNativeStorageW(const T_KEY_DETAIL_ATACHMENT* P_KEY_FILE) = 0;
  virtual TByteDynArray GetFileFromNativeStorageW(const T_KEY_DETAIL_ATACHMENT* P_KEY_FILE) = 0;
  virtual TByteDynArray GetFileFromStorageGUID(const T_KEY_HEADER_ATACHMENT* P_KEY_FILE) = 0;
  virtual std::unique_ptr<T_SALIDA> ViewListOfAttachmentsW(const T_KEY_HEADER_ATACHMENT* P_KEY_FILE) = 0;

  virtual void SendHeader(const TSOAPHeader& header) = 0;
  // The client works out its target address anew for each call, so a change of its URL takes
  // effect from the next operation.
  virtual brivel::docservice::SoapHttpClient& Client() = 0;
};

namespace brivel::docservice {

// Registers the contract and its message types in the process registry, once per process.
void RegisterMTOMServiceManager();
// SoapHttpClient::Invoke takes from such a description the service namespace, the operation looked
// up by name and the SOAP action.
const InterfaceInfo& MTOMServiceManagerContract();

}  // namespace brivel::docservice

// A proxy of the native-storage service at address, through client or a new one.
std::shared_ptr<IMTOMServiceManager> OpenMTOMServiceManager(
    const QString& address, std::shared_ptr<brivel::docservice::SoapHttpClient> client = nullptr);
