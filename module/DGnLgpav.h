#pragma once
// TDtmGnLgpav: the interface-log data module: the log dataset of the screen and the dataset of
// the company's web-service settings. Created by the load call before the form, freed by the
// unload after it; the form hands its connection to both datasets at start-up.

#include <QObject>
#include <QString>

class SClientDataSet;
class TDCOMConnection;

class TDtmGnLgpav : public QObject {
  Q_OBJECT

 public:
  explicit TDtmGnLgpav(QObject* owner = nullptr);
  ~TDtmGnLgpav() override;

  const QString& Usuario() const { return FStCodUsua; }
  void SetUsuario(const QString& user) { FStCodUsua = user; }
  int Empresa() const { return FSmCodEmpr; }
  void SetEmpresa(int company) { FSmCodEmpr = company; }

  // Points both datasets at the form's connection.
  void SetConexion(TDCOMConnection* connection);

  // The log query, lines joined by line breaks.
  static QString SqlGnLgpav();
  // The settings row of one company and service type.
  static QString SqlGnWebse();

  SClientDataSet* SClntDtStGnLgpav = nullptr;
  SClientDataSet* SClntDtStGnWebse = nullptr;

 private:
  void CrearGnLgpav();
  void CrearGnWebse();

  QString FStCodUsua;
  int FSmCodEmpr = 0;
};

// The live data module, or nullptr outside a load.
extern TDtmGnLgpav* DtmGnLgpav;
