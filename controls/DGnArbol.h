#pragma once
// The organisation-tree data module: turns a node identifier of GN_ANIVE into the path of that
// node (code and name per level, 1 to 7), keeps those paths for the module's life, and fills the
// calculated level columns of an exported row ("DtfNmbNiv1" ... "DtfNmbNiv7", "DtfCodNiveles").
// A tree view already loaded with the nodes is used before any query; its items carry a
// TNodoArbol in column 0's Qt::UserRole and show "[...] name" captions. Whoever owns the module
// creates and fills it; this unit never creates one itself.

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;
class SClientDataSet;
class TCustomRemoteServer;
class TDataSet;

// One level path; arrays are indexed by level, 1 to 7 (index 0 unused).
class TNiveles {
 public:
  TNiveles() = default;
  int RMT_ANIV = 0;
  short NUM_NIVE = 0;
  std::array<int, 8> RMT_ANTE{};
  std::array<int, 8> COD_NIVE{};
  std::array<QString, 8> NOM_NIVE;
};

// What a tree-view node carries.
struct TNodoArbol {
  int RMT_ANIV = 0;
  int RMT_ANTE = 0;
  int NUM_NIVE = 0;
  int COD_NIVE = 0;
};
Q_DECLARE_METATYPE(TNodoArbol)

class TDtmGnArbol : public QObject {
 public:
  static constexpr int kNiveles = 7;

  explicit TDtmGnArbol(QObject* owner = nullptr);
  ~TDtmGnArbol() override;

  SClientDataSet* QryNiveles = nullptr;
  SClientDataSet* QryGnArbol = nullptr;
  SClientDataSet* QryGnAnive = nullptr;
  // Optional: a tree view loaded with the nodes, and per-level dictionaries of its items.
  QTreeWidget* TreeView = nullptr;
  std::array<std::optional<QHash<int, QTreeWidgetItem*>>, 8> NodosPorNivel;

  // Makes sure the cache holds the path of `node`; a node found neither in the tree view nor in
  // the database leaves the cache as it was.
  void CargarNiveles(TCustomRemoteServer* connection, int company, int node);
  // Fills the level columns of `dataSet`'s current row for `node` (from its calculated-field event).
  void LlenarNombresNiveles(TCustomRemoteServer* connection, TDataSet& dataSet, int node, int company);
  // The tree-view item of `node`, walking the tree from its first item; nullptr when none.
  QTreeWidgetItem* BuscarNodoArbol(int node) const;
  // The cached path of `node`, nullptr when not loaded.
  const TNiveles* Niveles(int node) const;

  // `text` brought to `length`: a longer one keeps its first characters when `cutSide` is "D",
  // its last ones when "I"; a shorter one is padded with `pad` on the left when `padSide` is "D",
  // on the right when "I".
  static QString FormatearTexto(int length, const QString& text, const QString& padSide, QChar pad,
                                const QString& cutSide);
  // The 15-character code text of levels 2 to 7 of `path`.
  static QString CodigosDeNivel(const TNiveles& path);

 private:
  std::optional<TNiveles> DesdeArbol(int node) const;
  std::optional<TNiveles> DesdeBase(TCustomRemoteServer* connection, int company, int node);
  QTreeWidgetItem* Nodo(int node, int level) const;
  bool AbrirNiveles(int company, int node);

  std::unique_ptr<std::map<int, TNiveles>> FCache;
};
