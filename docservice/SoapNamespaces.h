#pragma once
// Namespaces of the SOAP messages of the document services.

#include <QString>

namespace brivel::docservice {

inline const QString kSoapEnvelopeNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString kXsiNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
inline const QString kXsdNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema");

// Operation elements of the integration service.
inline const QString kHttprioServiceNamespace = QStringLiteral("Corvatek.HTTPRIO.Documentation");
// Operation elements of the native-storage service, its two file message types and every SOAP
// header element the client objects write, whichever service the header goes to.
inline const QString kMtomServiceNamespace = QStringLiteral("Corvatek.MTOM.Documentation");
// Data contracts: the usual data-contract base followed by the service's own namespace.
inline const QString kHttprioDataContractNamespace =
    QStringLiteral("http://schemas.datacontract.org/2004/07/HTTPRIOServiceManager");
inline const QString kMtomDataContractNamespace =
    QStringLiteral("http://schemas.datacontract.org/2004/07/MTOMServiceManager");

}  // namespace brivel::docservice
