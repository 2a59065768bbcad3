#pragma once
// The toolbar place of the screen's notes button: it carries what the start-up hands the notes
// button (screen title, screen name, user, connection, hint) and shows whether notes exist.
// The notes window itself is not part of this screen yet, so the button stays disabled.

#include <QString>
#include <QToolButton>

class TDCOMConnection;

namespace brivel {

class NotesButtonSlot final : public QToolButton {
  Q_OBJECT

 public:
  explicit NotesButtonSlot(QWidget* parent = nullptr);

  const QString& TituloForma() const { return tituloForma_; }
  void SetTituloForma(const QString& title) { tituloForma_ = title; }
  const QString& Forma() const { return forma_; }
  void SetForma(const QString& form) { forma_ = form; }
  const QString& Usuario() const { return usuario_; }
  void SetUsuario(const QString& user) { usuario_ = user; }
  TDCOMConnection* Servidor() const { return servidor_; }
  void SetServidor(TDCOMConnection* connection) { servidor_ = connection; }

  // Whether the screen has notes for the user; none without the notes window.
  bool ExistenNotas() const { return false; }
  // Shows "NOTASB" when notes exist, else "NOTAS".
  void RefrescarGlyph();

 private:
  QString tituloForma_;
  QString forma_;
  QString usuario_;
  TDCOMConnection* servidor_ = nullptr;
};

}  // namespace brivel
