#pragma once
// The stored graphs of a program in GN_DGRAF, through the application server's provider
// "DtsPGnDgraf" (program names compare exactly). Every change is applied to the server at once;
// a refusal raises with the server's reason.

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

#include "GraphDefinition.h"

class TClientDataSet;
class TCustomRemoteServer;

namespace vintaro {

struct StoredGraph {
  int number = 0;
  QString name;
  QString author;
  QDateTime changed;
  QByteArray plan;
};

class GraphStore final {
 public:
  GraphStore(TCustomRemoteServer* server, QString program, QString user);
  ~GraphStore();

  std::vector<StoredGraph> List();
  // The stored graph `number`; raises when there is none.
  StoredGraph Load(int number);
  // Stores a new graph under the next number (maximum plus one) and returns that number.
  int Insert(const QString& name, const GraphDefinition& definition);
  void Update(int number, const QString& name, const QByteArray& plan);
  void Remove(const std::vector<int>& numbers);

 private:
  void OpenRows(const QString& where, int number);
  void Apply();
  QDateTime ServerTime() const;

  TCustomRemoteServer* server_;
  QString program_;
  QString user_;
  std::unique_ptr<TClientDataSet> rows_;
};

}  // namespace vintaro
