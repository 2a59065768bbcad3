#pragma once
// The master form's operations on the screen's current record: copying a whole record and
// pasting it as a new one (audit fields stamped for the current user and the server's time),
// cutting it, and the audit-time stamp before posting of the datasets a screen registers.

#include <QString>
#include <functional>
#include <vector>

#include "platform/db/TDataSet.h"

class TDCOMConnection;

namespace brivel {

struct RecordScreen {
  std::function<TDataSet*()> dataSet;  // the dataset of dtsFrm
  TDCOMConnection* connection = nullptr;
  std::function<QString()> user;  // gStCodUsua
};

class TOperacionesRegistro final {
 public:
  explicit TOperacionesRegistro(RecordScreen screen) : s_(std::move(screen)) {}

  // Copy: the buffer (gVaPortapapeles) takes every field's value; CopyPaste() turns true.
  void Copiar();
  // Cut: edit state, buffer filled, every field cleared; the focused edit's selection goes to the
  // system clipboard.
  void Cortar();
  // Paste: a new record in insert state with the buffer's values; ACT_USUA, ACT_HORA and ACT_ESTA
  // take the user, the server's time and "A". A field that refuses its value keeps its default.
  void Pegar();
  bool CopyPaste() const { return FCopyPaste; }
  void SetCopyPaste(bool value) { FCopyPaste = value; }

  // ListaBeforePost: `dataSet` stamps ACT_HORA before each post (and, on a dataset whose table
  // carries the audit columns, ACT_USUA and ACT_ESTA), then runs its previous handler.
  void RegistrarBeforePost(TDataSet& dataSet);
  void BeforePostMaestro(TDataSet& dataSet);
  void Olvidar();

 private:
  void SellarAuditoria(TDataSet& dataSet) const;
  struct EntradaBeforePost {
    TDataSet* dataSet = nullptr;
    TDataSetNotifyEvent anterior;
  };
  QVariant HoraServidor() const;

  RecordScreen s_;
  bool FCopyPaste = false;
  std::vector<EntradaBeforePost> FListaBeforePost;
};

// Starts the first calculator of the desktop found (gnome-calculator, kcalc, galculator,
// qalculate-gtk); none found or none starting raises a clear message.
void IniciarCalculadora();

}  // namespace brivel
