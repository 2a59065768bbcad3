// Wire form of both contracts and of the header writers, the streaming envelope reader with the
// mapping of pages ahead of its decoder, and the file helpers of the client objects.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include "docservice/Base64Stream.h"
#include "docservice/MTOMClientLibrary.h"
#include "docservice/PageFaultAhead.h"
#include "docservice/SHTTPRIOServiceManager.h"
#include "docservice/SMTOMServiceManager.h"
#include "docservice/SoapEnvelopeParser.h"
#include "docservice/SoapErrors.h"
#include "docservice/SoapMessageCodec.h"
#include "docservice/SoapNamespaces.h"
#include "rtl/FormatSettings.h"
#include "tests/support/TimeBounds.h"

using namespace brivel::docservice;

namespace {

// Holds copies of the strings, because the parsed message that ChildrenAt reads them from is
// destroyed when that function returns.
struct Element {
  QString ns, name, text;
};

// Children of the element at path (local names from the envelope down), as {ns, name, text}.
std::vector<Element> ChildrenAt(const QByteArray& xml, const QStringList& path) {
  const auto message = ParseSoapEnvelope(xml);
  const XmlNode* node = message->Envelope();
  // The walk starts at the envelope, so the first name in path is skipped without being compared.
  // With {"Envelope", "Body"} the single step taken is "Body". If siblings share a name, the loop
  // below has no break and the last of them is followed.
  for (const QString& step : path.mid(1)) {
    const XmlNode* next = nullptr;
    for (const auto& c : node->children)
      if (c->name == step) next = c.get();
    // A missing step gives an empty list, the same as an element that exists without children.
    // Tests that index the result need to check its size or names first.
    if (!next) return {};
    node = next;
  }
  std::vector<Element> out;
  for (const auto& c : node->children) out.push_back({c->ns, c->name, c->text});
  return out;
}

// Keeps document order, so comparing the result with a list checks the order of the elements as
// well as their names.
QStringList Names(const std::vector<Element>& elements) {
  QStringList names;
  for (const auto& e : elements) names << e.name;
  return names;
}

// Builds the request bytes without sending anything, so the tests can read the wire form with no
// server. Headers are handed over in the order given and remain the caller's objects. With params
// left empty the body still carries the operation element.
QByteArray Request(const InterfaceInfo& contract, const QString& op,
                   std::vector<const TSOAPHeader*> headers = {},
                   const std::function<void(QXmlStreamWriter&)>& params = {}) {
  SoapHttpClient client;
  for (const auto* h : headers) client.SendHeader(h);
  return client.BuildRequest(contract, contract.Operation(op), params);
}

// Binds just the prefix s, so an unprefixed element in inner belongs to no namespace unless it
// declares one itself. Tests on namespace matching depend on that.
QByteArray Reply(const QString& inner) {
  return QStringLiteral(
             "<s:Envelope "
             "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>%1</s:Body></s:Envelope>")
      .arg(inner)
      .toUtf8();
}

}  // namespace

// Checks the contract tables from two sides: the action and result names are read from the
// contract, while the namespace and operation element are read back from a request that was built
// and parsed again.
TEST(SoapContract, EveryOperationHasItsActionNamespaceAndResultElement) {
  struct Case {
    const InterfaceInfo& contract;
    const char* op;
    const char* action;
  };
  const Case cases[] = {
      {HTTPRIOServiceManagerContract(), "IsServiceOnline",
       "Corvatek.HTTPRIO.Documentation/IHTTPRIOServiceManager/IsServiceOnline"},
      {HTTPRIOServiceManagerContract(), "GetFileUploadByKey",
       "Corvatek.HTTPRIO.Documentation/IHTTPRIOServiceManager/GetFileUploadByKey"},
      {MTOMServiceManagerContract(), "GetFileNameFromDataBaseW",
       "Corvatek.MTOM.Documentation/IMTOMServiceManager/GetFileNameFromDataBaseW"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    EXPECT_EQ(c.contract.SoapAction(QLatin1String(c.op)), QLatin1String(c.action));
    const auto body = ChildrenAt(Request(c.contract, QLatin1String(c.op)), {"Envelope", "Body"});
    // Stops the test before body[0] is read if the request came out with no operation element, or
    // with more than one.
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0].ns, c.contract.serviceNamespace);
    EXPECT_EQ(body[0].name, QLatin1String(c.op));
    EXPECT_EQ(c.contract.Operation(QLatin1String(c.op)).resultElement,
              QLatin1String(c.op) + QStringLiteral("Result"));
  }
  const QStringList httprio{"DeleteFileByKey",
                            "GetFileNameByKey",
                            "GetFileUploadByKey",
                            "LoadInIntegrationServer",
                            "GetInterfaceInstalledOnServer",
                            "GetURLDocumentViewerOnServer",
                            "IsServiceOnline"};
  // The list comparison fixes the declaration order too, so adding, removing or moving an
  // operation in this contract fails here. For the other contract just the number of operations is
  // fixed.
  QStringList declared;
  for (const auto& op : HTTPRIOServiceManagerContract().operations) declared << op.name;
  EXPECT_EQ(declared, httprio);
  EXPECT_EQ(MTOMServiceManagerContract().operations.size(), 24u);
  EXPECT_THROW(HTTPRIOServiceManagerContract().Operation("NoSuchOperation"), rtl::Exception);
}

// An empty address selects the local default. With true as the first argument the proxy is set up
// from a WSDL location, the default address plus ?wsdl, yet its target address comes out without
// that suffix, the same as with false.
TEST(SoapContract, FactoryDefaultsToTheLocalServiceAddress) {
  EXPECT_EQ(OpenHTTPRIOServiceManager(false, QString(), nullptr)->Client().TargetAddress(),
            QStringLiteral("http://localhost:52057/SHTTPRIOServiceManager.svc"));
  const auto described = OpenHTTPRIOServiceManager(true, QString(), nullptr);
  EXPECT_EQ(described->Client().WSDLLocation,
            QStringLiteral("http://localhost:52057/SHTTPRIOServiceManager.svc?wsdl"));
  EXPECT_EQ(described->Client().Service, QStringLiteral("SHTTPRIOServiceManager"));
  EXPECT_EQ(described->Client().Port, QStringLiteral("BasicHttpBinding_IHTTPRIOServiceManager"));
  EXPECT_EQ(described->Client().TargetAddress(),
            QStringLiteral("http://localhost:52057/SHTTPRIOServiceManager.svc"));
  // A given client is reused and keeps living with the proxy.
  auto client = std::make_shared<SoapHttpClient>();
  const auto proxy = OpenHTTPRIOServiceManager(false, QStringLiteral("http://h:1/x.svc"), client);
  // Comparing addresses shows that the proxy works on the very client it was given and not on a
  // copy. The URL set by the factory is therefore visible through the caller's own pointer on the
  // next line.
  EXPECT_EQ(&proxy->Client(), client.get());
  EXPECT_EQ(client->URL, QStringLiteral("http://h:1/x.svc"));
}

TEST(HeaderWriters, ElementsSitDirectlyUnderHeaderInTheMtomServiceNamespace) {
  T_KEY_HEADER key;
  key.EMPRESA = -3;
  key.PROGRAMA = QStringLiteral("KGnLgpav");
  // The characters < and & would break the XML if written raw. Reading the same text back from the
  // parsed header shows that they were escaped on the way out.
  key.PASSWORD = QStringLiteral("a<b&c");
  const QByteArray xml = Request(HTTPRIOServiceManagerContract(), "GetFileNameByKey", {&key});
  const auto header = ChildrenAt(xml, {"Envelope", "Header"});
  EXPECT_EQ(Names(header), (QStringList{"EMPRESA", "EMPLEADO", "REGISTRO", "PROGRAMA", "TIPOLOGIA", "PID",
                                        "USUARIO", "PASSWORD"}));
  for (const auto& e : header) EXPECT_EQ(e.ns, kMtomServiceNamespace) << e.name.toStdString();
  EXPECT_EQ(header[0].text, QStringLiteral("-3"));
  EXPECT_EQ(header[1].text, QStringLiteral("0"));  // unset fields are written too
  EXPECT_EQ(header[7].text, QStringLiteral("a<b&c"));
  // Each element declares the namespace itself; no wrapper, no mustUnderstand.
  EXPECT_TRUE(xml.contains("<EMPRESA xmlns=\"Corvatek.MTOM.Documentation\">-3</EMPRESA>")) << xml.constData();
  EXPECT_FALSE(xml.contains("mustUnderstand"));
}

TEST(HeaderWriters, PavikKeyOrderAndNames) {
  T_KEY_PAVIK key;
  // 99 is a marker value: this field has no header element, and the loop at the end fails if any
  // element carries exactly that text.
  key.Medio = 99;
  key.FileName = QStringLiteral("archivo.pdf");
  key.Nombre = QStringLiteral("Ana");
  key.Identificacion = 79123456;
  const auto header = ChildrenAt(Request(HTTPRIOServiceManagerContract(), "LoadInIntegrationServer", {&key}),
                                 {"Envelope", "Header"});
  EXPECT_EQ(Names(header), (QStringList{"EMPRESA",    "USUARIO", "DOCUMENTO",    "GUID",         "FLUJO",
                                        "NOMBRE",     "TIPO",    "DEPENDENCIA",  "SERIE",        "SUBSERIE",
                                        "CONTINENTE", "PAIS",    "DEPARTAMENTO", "MUNICIPIO",    "DIRECCION",
                                        "TELEFONO",   "MAIL",    "APELLIDO",     "TIPORADICADO", "ENOMBRE"}));
  // Field names and wire names differ here. Identificacion goes out as DOCUMENTO (position 2),
  // FileName as NOMBRE (5) and Nombre as ENOMBRE (19), so swapping the two name fields would still
  // give the right list of elements but the wrong texts.
  EXPECT_EQ(header[2].text, QStringLiteral("79123456"));
  EXPECT_EQ(header[5].text, QStringLiteral("archivo.pdf"));
  EXPECT_EQ(header[19].text, QStringLiteral("Ana"));
  for (const auto& e : header) EXPECT_NE(e.text, QStringLiteral("99"));
}

TEST(HeaderWriters, RadicadoIsWrittenAsGeneralFloatText) {
  rtl::FormatSettings& settings = rtl::ProcessFormatSettings();
  const QChar saved = settings.DecimalSeparator;
  // The separator is a setting shared by the whole process and the header text follows it, which
  // is why 1234.5 is expected as "1234,5". Setting a comma here makes the expected text
  // independent of the machine's locale.
  settings.DecimalSeparator = u',';
  struct Case {
    double value;
    const char* text;
  };
  // The values run up to the edge of the plain form: 999999999999999 has 15 integral digits and is
  // still written out in full, while the 19-digit value after the loop is expected with an
  // exponent.
  const Case cases[] = {
      {0, "0"},
      {12345678901234.0, "12345678901234"},
      {999999999999999.0, "999999999999999"},
      {1234.5, "1234,5"},
      {-7, "-7"},
  };
  for (const auto& c : cases) {
    T_KEY_SEARCH_PAVIK key;
    key.Radicado = c.value;
    key.Expediente = QStringLiteral("EXP-1");
    const auto header = ChildrenAt(Request(HTTPRIOServiceManagerContract(), "GetFileUploadByKey", {&key}),
                                   {"Envelope", "Header"});
    ASSERT_EQ(Names(header), (QStringList{"RADICADO", "EXPEDIENTE", "IDENTIFICADOR"}));
    EXPECT_EQ(header[0].text, QLatin1String(c.text)) << c.value;
  }
  // More than 15 integral digits go to exponent form.
  T_KEY_SEARCH_PAVIK big;
  big.Radicado = 1234567890123456789.0;
  const auto header = ChildrenAt(Request(HTTPRIOServiceManagerContract(), "GetFileUploadByKey", {&big}),
                                 {"Envelope", "Header"});
  EXPECT_TRUE(header[0].text.contains(u'E')) << header[0].text.toStdString();
  settings.DecimalSeparator = saved;
}

TEST(MessageTypes, OnlyAssignedMembersGoOnTheWire) {
  T_KEY_FILE key;
  key.CODIGO_EMPRESA = 0;  // assigned, even though it is the initial value
  const auto params = ChildrenAt(Request(MTOMServiceManagerContract(), "GetFileNameFromDataBaseW", {},
                                         [&](QXmlStreamWriter& xml) {
                                           // The parameter element takes the service namespace and
                                           // its members take the data contract namespace. The two
                                           // arguments are not interchangeable, and the checks
                                           // below would fail on the member's namespace if they
                                           // were swapped.
                                           WriteObject(xml, kMtomServiceNamespace, "P_KEY_FILE", key,
                                                       kMtomDataContractNamespace);
                                         }),
                                 {"Envelope", "Body", "GetFileNameFromDataBaseW", "P_KEY_FILE"});
  // T_KEY_FILE has one assigned member here, so a second child would mean that an unassigned one
  // was written with its initial value.
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].name, QStringLiteral("CODIGO_EMPRESA"));
  EXPECT_EQ(params[0].ns, kMtomDataContractNamespace);
  EXPECT_EQ(params[0].text, QStringLiteral("0"));
}

TEST(MessageTypes, FileMemberTravelsAsFileAndNestedTypesRoundTrip) {
  ObjectFileMTOM out;
  auto info = std::make_unique<T_FILE_DATABASE>();
  // The member is called FILE_ in C++ but its element is FILE, as the list of names below expects.
  // Only the two members assigned here may appear inside InfoFile.
  info->FILE_ = QStringLiteral("c/a.pdf");
  info->Tipo = 4;
  out.InfoFile = std::move(info);
  out.InfoMessage = std::make_unique<T_SALIDA>(2, QStringLiteral("parcial"));
  // The length is given because the data starts with a zero byte. Built from the literal alone,
  // the array would end at that byte and be empty, and the round trip would prove nothing about
  // binary content.
  out.ObjectFile = QByteArray("\x00\x01\xff", 3);
  const QByteArray xml =
      Request(MTOMServiceManagerContract(), "LoadFileOnNativeStorage", {}, [&](QXmlStreamWriter& w) {
        WriteObject(w, kMtomServiceNamespace, "parameters", out, kMtomDataContractNamespace);
      });
  const auto file =
      ChildrenAt(xml, {"Envelope", "Body", "LoadFileOnNativeStorage", "parameters", "InfoFile"});
  EXPECT_EQ(Names(file), (QStringList{"FILE", "Tipo"}));

  const auto message = ParseSoapEnvelope(xml);
  // Steps from the body to the operation element and from there to "parameters", the element that
  // WriteObject wrote. The pointer leads into the tree owned by message, which has to stay alive
  // while ReadObject uses it.
  const XmlNode* params = message->Body()->FirstChild()->FirstChild();
  ObjectFileMTOM back;
  ReadObject(*params, back, kMtomDataContractNamespace);
  ASSERT_TRUE(back.InfoFile.Value());
  EXPECT_EQ(back.InfoFile.Value()->FILE_.Value(), QStringLiteral("c/a.pdf"));
  EXPECT_EQ(back.InfoFile.Value()->Tipo.Value(), 4);
  // GUID was not assigned before writing, so it had no element to be read from. It has to come
  // back as unspecified, which is different from being present with an empty value.
  EXPECT_FALSE(back.InfoFile.Value()->GUID.IsSpecified());
  ASSERT_TRUE(back.InfoMessage.Value());
  EXPECT_EQ(back.InfoMessage.Value()->DESCRIPCION_SALIDA.Value(), QStringLiteral("parcial"));
  EXPECT_EQ(back.ObjectFile.Value(), QByteArray("\x00\x01\xff", 3));

  ObjectFileSOAP options;
  // Enumerated members travel as the name of the value and not as its number, which is what the
  // text check below expects.
  options.OptionsFile = T_OPTIONS::SaveToFileService;
  const auto opt = ChildrenAt(Request(MTOMServiceManagerContract(), "LoadFileInServer", {},
                                      [&](QXmlStreamWriter& w) {
                                        WriteObject(w, kMtomServiceNamespace, "parameters", options,
                                                    kMtomDataContractNamespace);
                                      }),
                              {"Envelope", "Body", "LoadFileInServer", "parameters"});
  ASSERT_EQ(opt.size(), 1u);
  EXPECT_EQ(opt[0].text, QStringLiteral("SaveToFileService"));
}

TEST(MessageTypes, OutcomeReadsMissingAndNilMembersAsInitialValues) {
  const QString dc = kHttprioDataContractNamespace;
  struct Case {
    const char* members;
    int code;
    const char* description;
  };
  // The cases separate three things: an absent member, one marked nil, and one with spaces around
  // its number, where " -1 " has to read as -1. The last case has no prefix, so its element is in
  // no namespace and the code stays 0.
  const Case cases[] = {
      {"<a:CODIGO_SALIDA>3</a:CODIGO_SALIDA><a:DESCRIPCION_SALIDA>x</a:DESCRIPCION_SALIDA>", 3, "x"},
      {"<a:CODIGO_SALIDA>5</a:CODIGO_SALIDA>", 5, ""},
      {"<a:DESCRIPCION_SALIDA>solo texto</a:DESCRIPCION_SALIDA>", 0, "solo texto"},
      {"<a:CODIGO_SALIDA> -1 </a:CODIGO_SALIDA><a:DESCRIPCION_SALIDA i:nil=\"true\"/>", -1, ""},
      // Members in another namespace are not this outcome's.
      {"<CODIGO_SALIDA>9</CODIGO_SALIDA>", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    const QByteArray xml =
        Reply(QStringLiteral("<R xmlns:a=\"%1\" "
                             "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">%2</R>")
                  .arg(dc, QLatin1String(c.members)));
    const auto message = ParseSoapEnvelope(xml);
    T_SALIDA outcome;
    ReadObject(*message->Body()->FirstChild(), outcome, dc);
    EXPECT_EQ(outcome.CODIGO_SALIDA.Value(), c.code);
    EXPECT_EQ(outcome.DESCRIPCION_SALIDA.Value(), QLatin1String(c.description));
  }
  // A number that cannot be read is an error and must not pass as the initial value 0, since a
  // caller would take 0 for the outcome code the service sent.
  const auto bad = ParseSoapEnvelope(
      Reply(QStringLiteral("<R xmlns:a=\"%1\"><a:CODIGO_SALIDA>uno</a:CODIGO_SALIDA></R>").arg(dc)));
  T_SALIDA outcome;
  EXPECT_THROW(ReadObject(*bad->Body()->FirstChild(), outcome, dc), ESoapReplyError);
}

TEST(EnvelopeParser, DecodesBytesFedInAnyPieces) {
  QByteArray doc(70'000, Qt::Uninitialized);
  for (auto& b : doc) b = char(QRandomGenerator::global()->generate());
  // Line breaks in the text and a character reference, both legal in base64Binary.
  QByteArray text = doc.toBase64();
  // The second position counts the two characters just inserted, so the reference lands at 198 of
  // the original text. That is inside a group of four base64 characters, while 76 falls between
  // two groups. The document's 70,000 bytes leave one over after the groups of three, so the text
  // also ends in padding.
  text.insert(76, "\r\n");
  text.insert(200, "&#10;");
  const QByteArray xml =
      Reply(QStringLiteral("<r:XResponse xmlns:r=\"u\"><r:XResult>%1</r:XResult><r:Y>z</r:Y></r:XResponse>")
                .arg(QString::fromLatin1(text)));
  // Pieces of one byte split every tag, character reference and base64 group, pieces of 7 drift
  // across them, and the last size feeds the whole reply in one call.
  for (qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096), xml.size()}) {
    SCOPED_TRACE(piece);
    SoapEnvelopeParser parser(QStringLiteral("XResult"));
    for (qsizetype pos = 0; pos < xml.size(); pos += piece)
      parser.Feed(xml.constData() + pos, qMin(piece, xml.size() - pos));
    parser.Finish();
    EXPECT_TRUE(parser.BytesSeen());
    EXPECT_EQ(parser.TakeBytes(), doc);
    // The element after the bytes must still be in the tree, which shows that the parser goes back
    // to ordinary reading once the byte element ends.
    const XmlNode* response = parser.Body()->FirstChild();
    EXPECT_EQ(response->Child("u", "Y")->text, QStringLiteral("z"));
  }
}

// With a sink the decoded bytes leave the parser in pieces of about a mebibyte, whatever the
// pieces the reply arrives in, line breaks and character references included; an error of the sink
// stops the feeding.
TEST(EnvelopeParser, DecodedBytesGoToASinkInBoundedPieces) {
  constexpr qsizetype kMiB = 1024 * 1024;
  QByteArray doc(5 * kMiB + 7, Qt::Uninitialized);
  QRandomGenerator random(11);
  for (auto& b : doc) b = char(random.generate());
  QByteArray text = doc.toBase64();
  // The positions are worked out once, before the first insertion, so text.size() is the length of
  // the unbroken text. Each insertion adds 7 characters: the last one therefore lands 23
  // characters before the end of the final base64 and not 9. The second and third breaks both fall
  // inside a group of four.
  for (qsizetype at : {qsizetype(76), 3 * kMiB, text.size() - 9}) text.insert(at, "\r\n&#10;");
  const QByteArray xml =
      Reply(QStringLiteral("<r:XResponse xmlns:r=\"u\"><r:XResult>%1</r:XResult></r:XResponse>")
                .arg(QString::fromLatin1(text)));
  struct Recorder final : DecodedBytesSink {
    QByteArray whole;
    qsizetype largest = 0;
    // Writes are counted from 0, so the default of -1 matches none of them and the sink accepts
    // everything.
    int failAt = -1;  // the write that throws
    int writes = 0;
    void Write(const char* data, qsizetype size) override {
      if (writes++ == failAt) throw ESoapTransportError(QStringLiteral("disco lleno"));
      whole.append(data, size);
      largest = qMax(largest, size);
    }
  };
  for (qsizetype piece : {qsizetype(4096), 512 * kMiB / 1024, xml.size()}) {
    SCOPED_TRACE(piece);
    Recorder sink;
    SoapEnvelopeParser parser(QStringLiteral("XResult"));
    parser.ExpectSize(xml.size());
    parser.SetBytesSink(&sink);
    for (qsizetype pos = 0; pos < xml.size(); pos += piece)
      parser.Feed(xml.constData() + pos, qMin(piece, xml.size() - pos));
    parser.Finish();
    // Comparing inside EXPECT_TRUE keeps a failure from printing both multi-megabyte arrays, which
    // EXPECT_EQ would do.
    EXPECT_TRUE(sink.whole == doc);
    // The 2 MiB bound applies when the reply arrives in pieces of 4 KiB or 512 KiB. When the whole
    // reply comes in one Feed, a single write may be as large as the document.
    EXPECT_LE(sink.largest, xml.size() == piece ? doc.size() : 2 * kMiB);
    EXPECT_TRUE(parser.TakeBytes().isEmpty());
  }
  Recorder failing;
  // The second write fails, so the first has already delivered bytes when the error comes. The
  // sink's own exception type has to come out of Feed, not a reply error, so that a full disk is
  // not reported as a bad answer.
  failing.failAt = 1;
  SoapEnvelopeParser parser(QStringLiteral("XResult"));
  parser.SetBytesSink(&failing);
  EXPECT_THROW(for (qsizetype pos = 0; pos < xml.size(); pos += 64 * 1024)
                   parser.Feed(xml.constData() + pos, qMin(qsizetype(64 * 1024), xml.size() - pos)),
               ESoapTransportError);
}

// Character references in the document's text: whitespace and alphabet characters written as
// references decode as the characters, in whatever pieces they arrive; anything else is an error.
TEST(EnvelopeParser, CharacterReferencesInTheBytes) {
  QByteArray doc(3000, Qt::Uninitialized);
  QRandomGenerator random(17);
  for (auto& b : doc) b = char(random.generate());
  const QByteArray text = doc.toBase64();
  // The valid alphabet cases write this same character as a reference, so the document must decode
  // unchanged. The generator's fixed seed makes it the same character on each run.
  const char at = text[100];
  const struct Case {
    const char* what;
    QByteArray replacing;  // what takes the place of the character at 100, or goes before it
    bool replaces;
    bool valid;
  } cases[] = {
      {"line feed", "&#10;", false, true},
      {"carriage return in hex", "&#xD;", false, true},
      {"alphabet character", "&#" + QByteArray::number(int(at)) + ';', true, true},
      {"alphabet character in hex", "&#x" + QByteArray::number(int(at), 16).toUpper() + ';', true, true},
      {"markup character", "&#60;", false, false},
      {"character outside ASCII", "&#x1F600;", false, false},
      {"named entity", "&lt;", false, false},
  };
  for (const Case& c : cases) {
    QByteArray withReference = text;
    // A length of 0 inserts the reference before the character at 100 and a length of 1 puts it in
    // that character's place. Whitespace has to be inserted, because replacing a character with it
    // would lose six bits of the document.
    withReference.replace(100, c.replaces ? 1 : 0, c.replacing);
    const QByteArray xml = Reply(QStringLiteral("<XResponse><XResult>%1</XResult></XResponse>")
                                     .arg(QString::fromLatin1(withReference)));
    for (const bool toSink : {false, true}) {
      for (qsizetype piece : {qsizetype(1), qsizetype(3), xml.size()}) {
        SCOPED_TRACE(testing::Message()
                     << c.what << ", pieces of " << piece << (toSink ? ", to a sink" : ""));
        struct Collected final : DecodedBytesSink {
          QByteArray bytes;
          void Write(const char* data, qsizetype size) override { bytes.append(data, size); }
        } sink;
        SoapEnvelopeParser parser(QStringLiteral("XResult"));
        if (toSink) parser.SetBytesSink(&sink);
        // Feeding and finishing are one step here, so a bad reference may be refused at either
        // point, depending on how the pieces cut it.
        const auto feed = [&] {
          for (qsizetype pos = 0; pos < xml.size(); pos += piece)
            parser.Feed(xml.constData() + pos, qMin(piece, xml.size() - pos));
          parser.Finish();
        };
        if (!c.valid) {
          EXPECT_THROW(feed(), ESoapReplyError);
          continue;
        }
        feed();
        EXPECT_TRUE((toSink ? sink.bytes : parser.TakeBytes()) == doc);
      }
    }
  }
}

// The announced length only sizes the decoded block: a reply shorter or longer than it said, small
// or past the size where pages are mapped ahead of the decoder, decodes to the same bytes, also
// when the block has to move because the reply outgrew what it announced.
TEST(EnvelopeParser, AnnouncedSizeOnlySizesTheDecodedBlock) {
  constexpr qsizetype kMiB = 1024 * 1024;
  struct Case {
    qsizetype document;
    double announcedOverActual;
  };
  // 21 MiB become 28 MiB of base64. Announced at 0.1 that is about 2.8 MiB, so the block is far
  // too small and has to grow; at 3.0 it is about 84 MiB, most of it never used. The last case
  // announces zero for a document of over 9 MiB.
  const Case cases[] = {{0, 1.0},           {5, 1.0},         {3 * kMiB + 1, 1.0}, {9 * kMiB + 2, 1.0},
                        {21 * kMiB, 1.0},   {21 * kMiB, 0.1}, {21 * kMiB, 0.5},    {21 * kMiB, 3.0},
                        {9 * kMiB + 1, 0.0}};
  QRandomGenerator random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.document << " bytes, announced x" << c.announcedOverActual);
    // Starts as zeros because the random fill below works in whole 4-byte words. For 9 MiB + 2 the
    // last two bytes stay zero, and for 5 bytes the last one does.
    QByteArray doc(c.document, '\0');
    random.fillRange(reinterpret_cast<quint32*>(doc.data()), doc.size() / 4);
    const QByteArray xml = Reply(QStringLiteral("<XResponse><XResult>%1</XResult></XResponse>")
                                     .arg(QString::fromLatin1(doc.toBase64())));
    SoapEnvelopeParser parser(QStringLiteral("XResult"));
    parser.ExpectSize(qint64(double(xml.size()) * c.announcedOverActual));
    constexpr qsizetype kPiece = 512 * 1024;
    for (qsizetype pos = 0; pos < xml.size(); pos += kPiece)
      parser.Feed(xml.constData() + pos, qMin(kPiece, xml.size() - pos));
    parser.Finish();
    EXPECT_TRUE(parser.TakeBytes() == doc);
  }
  // A large reply that turns bad half way fails at that point, however far ahead pages were mapped.
  QByteArray text = QByteArray(21 * kMiB, 'A').toBase64();
  text[text.size() / 2] = '*';
  const QByteArray xml = Reply(QStringLiteral("<XResult>%1</XResult>").arg(QString::fromLatin1(text)));
  SoapEnvelopeParser parser(QStringLiteral("XResult"));
  parser.ExpectSize(xml.size());
  // The whole text goes in with one Feed and Finish is not called, so the error has to come from
  // decoding the bad character at the middle and not from a check at the end.
  EXPECT_THROW(parser.Feed(xml.constData(), xml.size()), ESoapReplyError);
}

// Pages of a large block are mapped ahead of the writer, but only a bounded stretch ahead, so a
// reply that announces far more than it sends does not make the client hold the difference.
TEST(PageFaultAhead, MapsAStretchAheadOfTheWriterAndNoFurther) {
  constexpr qsizetype kMiB = 1024 * 1024;
  const long page = sysconf(_SC_PAGESIZE);
  // Tries the call on a single spare page first. On a kernel that refuses it no pages can be
  // mapped ahead, and the lower bounds below could not be met, so the test is skipped there.
  void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(probe, MAP_FAILED);
  const bool canMapAhead = madvise(probe, page, 23 /* MADV_POPULATE_WRITE */) == 0;
  munmap(probe, page);
  if (!canMapAhead) GTEST_SKIP() << "el núcleo no adelanta páginas (MADV_POPULATE_WRITE)";
  // Declared before ahead so that it is destroyed after it: the helpers work on this block's
  // memory.
  QByteArray block;
  PageFaultAhead ahead;
  ahead.Start(block, 96 * kMiB);
  // mincore accepts only an address on a page boundary, and the array's data need not start on
  // one, so the start is rounded down.
  const auto first = reinterpret_cast<std::uintptr_t>(block.constData()) / page * page;
  // One entry per page, with two spare for the pages that the block covers partly at its two ends.
  // With 4096-byte pages that is 24576 + 2 entries.
  std::vector<unsigned char> flags((96 * kMiB + 2 * page) / page);
  const auto resident = [&] {
    if (mincore(reinterpret_cast<void*>(first), flags.size() * page, flags.data()) != 0) return qsizetype(-1);
    // The lowest bit of each entry tells whether that page is in memory. A failed query gives -1
    // instead, which ends in a failed lower bound once the wait runs out.
    return qsizetype(std::count_if(flags.begin(), flags.end(), [](unsigned char f) { return f & 1; })) * page;
  };
  // Settles once the helpers have mapped all they may; the bound is what is checked.
  const auto settled = [&](qsizetype atLeast) {
    QElapsedTimer t;
    t.start();
    while (resident() < atLeast && t.elapsed() < brivel::testing::BoundMs(10'000)) QThread::msleep(5);
    // Reaching the lower bound is not the end of the mapping. The extra wait gives the helpers
    // time to go too far, so that the upper bounds checked afterwards mean something.
    QThread::msleep(50);
    return resident();
  };
  const qsizetype mapped = settled(14 * kMiB);
  EXPECT_GE(mapped, 14 * kMiB);
  EXPECT_LE(mapped, 20 * kMiB);
  // Reports 40 MiB as written although the test writes nothing. The expected range moves by the
  // same amount, from 14 to 20 MiB up to 54 to 60 MiB, so the stretch ahead is measured from the
  // reported position.
  ahead.Filled(40 * kMiB);
  const qsizetype later = settled(54 * kMiB);
  EXPECT_GE(later, 54 * kMiB);
  EXPECT_LE(later, 60 * kMiB);
  ahead.Stop();
}

TEST(EnvelopeParser, RefusesWhatIsNotAPlainSoapEnvelope) {
  const char* cases[] = {
      // Entity declarations, internal (expansion bombs) or external (local files), never load.
      "<!DOCTYPE s:Envelope [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>&b;</s:Body></s:Envelope>",
      "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>&e;</s:Body></s:Envelope>",
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>&e;</s:Body></s:Envelope>",
      // SOAP 1.2 or no envelope at all.
      "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body/></s:Envelope>",
      "<html><body>Error</body></html>",
      // Truncated, and garbage after the envelope.
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><a>",
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body/></s:Envelope><otro/>",
      // Invalid base64 in the byte element.
      "<s:Envelope "
      "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><XResult>QUJD*</XResult></s:Body>"
      "</s:Envelope>",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    // Naming XResult as the byte element matters for the last case: QUJD is valid base64, and the
    // * after it is an error only because that text is decoded. In the other cases the name plays
    // no part.
    EXPECT_THROW(ParseSoapEnvelope(QByteArray(c), QStringLiteral("XResult")), ESoapReplyError);
  }
}

TEST(ClientFiles, WholeFilesConvertToBytesAndBack) {
  QTemporaryDir dir;
  THTTPrioClientObject client;
  THTTPrioPavikClientObject pavik;
  // The sizes cover an empty file, both sides of 1024, a multiple of it, and 5000, which leaves a
  // partial stretch of 904 bytes after four full ones.
  for (qsizetype size :
       {qsizetype(0), qsizetype(1), qsizetype(1023), qsizetype(1024), qsizetype(2048), qsizetype(5000)}) {
    SCOPED_TRACE(size);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char(i * 31 + 7);
    const QString name = dir.filePath(QStringLiteral("f%1.bin").arg(size));
    client.ByteArrayToFile(QByteArray(9000, 'x'), name);  // replaced, not appended to
    pavik.ByteArrayToFile(bytes, name);
    // The 9000 bytes written first are longer than any of the sizes, so a write that did not cut
    // the old file would show here. The two clients then swap roles, one writing and the other
    // reading.
    EXPECT_EQ(QFileInfo(name).size(), size);
    EXPECT_EQ(client.FileToByteArray(name), bytes);
  }
  // A missing file is an error and not an empty array, which is what an existing file of size 0
  // gives. Writing does not create missing folders either.
  EXPECT_THROW(client.FileToByteArray(dir.filePath("no-existe.bin")), rtl::EInOutError);
  EXPECT_THROW(pavik.ByteArrayToFile("x", dir.filePath("no/existe/f.bin")), rtl::EInOutError);
}

TEST(EnvelopeParser, DeepTreesAreBuiltAndFreedWithoutRecursion) {
  // Far deeper than any stack could unwind recursively, with the limits lifted.
  constexpr int kDepth = 300'000;
  const QByteArray xml =
      Reply(QStringLiteral("<a>").repeated(kDepth) + QStringLiteral("</a>").repeated(kDepth));
  SoapReaderLimits lifted;
  // Both limits count the envelope and the body besides the nested elements, and the extra 10
  // leaves room for them.
  lifted.maxDepth = kDepth + 10;
  lifted.maxElements = kDepth + 10;
  auto parser = ParseSoapEnvelope(xml, {}, lifted);
  const XmlNode* n = parser->Body();
  int depth = 0;
  while ((n = n->FirstChild())) ++depth;
  EXPECT_EQ(depth, kDepth);
  // Frees the tree at a known point inside the test. A release that called itself once per level
  // would overflow the stack here.
  parser.reset();
}

TEST(EnvelopeParser, DepthElementAndTextLimits) {
  SoapReaderLimits limits;
  limits.maxDepth = 5;  // Envelope, Body, and three more
  limits.maxElements = 8;
  limits.maxTextChars = 10;
  struct Case {
    QString inner;
    const char* error;  // fragment of the message; null: accepted
  };
  // The counts include Envelope and Body: six siblings make 8 elements and a seventh makes 9. The
  // text limit adds up over the whole message, so 5 and 6 characters in two elements give 11 and
  // are refused, although neither element is over 10.
  const Case cases[] = {
      {"<a><b><c/></b></a>", nullptr},
      {"<a><b><c><d/></c></b></a>", "más de 5 niveles"},
      {"<a/><a/><a/><a/><a/><a/>", nullptr},
      {"<a/><a/><a/><a/><a/><a/><a/>", "más de 8 elementos"},
      {"<a>0123456789</a>", nullptr},
      {"<a>01234</a><b>567890</b>", "supera el límite de 10 caracteres"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inner.toStdString());
    try {
      ParseSoapEnvelope(Reply(c.inner), {}, limits);
      // Reached only when the parser accepted the message, so a case that names an error fails
      // here.
      EXPECT_EQ(c.error, nullptr);
    } catch (const ESoapReplyError& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.error))) << e.what();
    }
  }
}

// The decoder reads long runs of text in wide blocks: every byte value at places inside and
// across those blocks is decoded, skipped or refused exactly as one character at a time would be.
TEST(Base64Decoder, EveryByteInsideAndAcrossWideBlocks) {
  // The decoder writes into out, so out is declared first and returned only after Finish has dealt
  // with the last group.
  auto decode = [](const QByteArray& text, qsizetype piece) {
    QByteArray out;
    brivel::docservice::Base64Decoder decoder(out);
    for (qsizetype at = 0; at < text.size(); at += piece)
      decoder.Feed(text.constData() + at, qMin(piece, text.size() - at));
    decoder.Finish();
    return out;
  };
  QRandomGenerator random(11);
  // 24 bytes make exactly 32 characters and 48 make 64, so the neighbouring sizes put padding and
  // incomplete groups right beside those lengths. The largest size, 100003, leaves one byte over
  // and ends in two padding characters.
  for (const qsizetype size : {0, 1, 2, 23, 24, 25, 47, 48, 96, 1000, 100003}) {
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data) c = static_cast<char>(random.bounded(256));
    const QByteArray text = data.toBase64();
    for (const qsizetype piece : {qsizetype(1), qsizetype(5), qsizetype(33), text.size() + 1})
      EXPECT_EQ(decode(text, qMax<qsizetype>(piece, 1)), data) << "size " << size << " piece " << piece;
  }
  QByteArray data(72, Qt::Uninitialized);
  for (char& c : data) c = static_cast<char>(random.bounded(256));
  const QByteArray valid = data.toBase64();  // 96 characters, no padding
  const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int b = 0; b < 256; ++b) {
    // Positions 31 and 32 lie on the two sides of a 32-character mark and 63 just before the next
    // one, while 13 and 80 are inside a stretch.
    for (const int at : {0, 13, 31, 32, 63, 80}) {
      QByteArray text = valid;
      text[at] = static_cast<char>(b);
      SCOPED_TRACE(testing::Message() << "byte " << b << " at " << at);
      if (alphabet.contains(static_cast<char>(b))) {
        EXPECT_EQ(decode(text, text.size()), QByteArray::fromBase64(text));
      } else if (b == ' ' || b == '\t' || b == '\r' || b == '\n') {
        // The whitespace takes the place of a character, so 95 of the 96 remain and the last group
        // is one short without padding. The decoder has to accept that and give 71 bytes, as Qt's
        // own decoder does.
        EXPECT_EQ(decode(text, text.size()), QByteArray::fromBase64(text));
      } else {
        // This branch also covers the zero byte, bytes above 127 and the = sign, which is refused
        // here because more text follows it.
        EXPECT_ANY_THROW(decode(text, text.size()));
      }
    }
  }
}
