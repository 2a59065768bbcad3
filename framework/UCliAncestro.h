#pragma once
// TFrmCliAncestro: the ancestor of the framework's forms. It adds the call of a named function on
// the application server through the server's single generic entry point "Generic": the request
// is [name, argument 0, argument 1 ...], the reply [error text, result 0, result 1 ...].

#include <QString>
#include <QVariant>
#include <QWidget>

class TDCOMConnection;

class TFrmCliAncestro : public QWidget {
  Q_OBJECT

 public:
  explicit TFrmCliAncestro(QWidget* parent = nullptr);
  ~TFrmCliAncestro() override;

  // Clears both out values and calls ExecRemoteFunctionTS.
  int ExecRemoteFunction(TDCOMConnection& connection, const QString& functionName, QString& error,
                         QVariant& results, const QVariant& arguments);

  // Calls `functionName` with the items of `arguments` (nothing or a one-dimensional array, read
  // from index 0 to its high bound). Returns what "Generic" returned; 1 means failure. `results`
  // becomes an array (indexed from 0) of the reply's results, `error` the reply's error text.
  // Nothing propagates: any failure gives 1 and, when the server gave no text, the message
  // "Error al llamar la función remota '<name>'" + CR LF + "Error: " + the failure's message.
  static int ExecRemoteFunctionTS(TDCOMConnection& connection, const QString& functionName, QString& error,
                                  QVariant& results, const QVariant& arguments);
};
