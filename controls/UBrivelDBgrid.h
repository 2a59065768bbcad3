#pragma once
// The data grid of the master forms: the data grid over its virtual model, with alternating row
// colours (A for odd record numbers, B for even ones), a focus colour for the current row and
// special column colours that stay in every row. A click on a column title sorts the loaded rows
// by it. Column titles can link to an outside program or web page that receives the current
// record's value as a filter: the linked title turns blue, bold and underlined under the mouse,
// and a right click on it opens the link.

#include <QColor>
#include <QHash>
#include <QVariant>

#include "platform/dbctrls/TDBGrid.h"

class TDataSource;
class TField;

class TBrivelDBgrid : public TDBGrid {
  Q_OBJECT

 public:
  explicit TBrivelDBgrid(QWidget* owner = nullptr);

  // Appends a column for `fieldName` (title: the field's display label unless given).
  void AddColumn(const QString& fieldName, bool visible = true, const QString& title = QString());
  // Titles of the visible columns, in column order.
  QStringList ColumnTitles() const;
  // Selects the first column whose trimmed title equals `title`; false when none.
  bool SelectColumnByTitle(const QString& title);
  // The field of the selected column, else of the first column (nullptr without columns).
  TField* SelectedField() const;

  QColor ColorFilaA() const { return FColorA; }
  QColor ColorFilaB() const { return FColorB; }
  QColor ColorFoco() const { return FColorF; }
  void SetColorFilaA(const QColor& color);
  void SetColorFilaB(const QColor& color);
  void SetColorFoco(const QColor& color);

  // "A", "B" and "F" set one colour from `pColor`; "G" restores a scheme: with pBoDefault both
  // rows take the info-background colour, otherwise the creation defaults come back.
  void EstablecerColores(bool pBoDefault, QChar pChItem, const QVariant& pColor = QVariant());

  // A column's own colour; the special ones keep their colour in every row.
  void SetColumnColor(int column, const QColor& color);
  QColor ColumnColor(int column) const { return columnColors_.value(column); }
  static bool IsSpecialColumnColor(const QColor& color);

  // The background a cell of `row` (0-based record position) and `column` gets.
  QColor CellBackground(int row, int column) const;
  // The text colour of that cell.
  QColor CellForeground(int row, int column) const;

  // The colour as the classic 24-bit number (blue in the high byte) and back.
  static QColor ColorFromNumber(int number);
  static int ColorToNumber(const QColor& color);
  // The colour's classic name ("clWhite", "clInfoBk" ...) or its number as text.
  static QString ColorToText(const QColor& color);

  // Links column titles of `Campos` to `Paths` (same index); lists of different lengths change
  // nothing.
  void CrearVinculos(const QStringList& Campos, const QVariantList& Paths);
  bool Vincular() const { return FVincular; }
  // Opens the link of `column`'s field for the current record: the program gets the filter as its
  // single argument; a web address gets it coded into its "K=" parameter. Raises with the reason
  // when nothing can be opened.
  void AbrirVinculo(int column);

  // The system colours these grids use.
  static QColor InfoBackgroundColor();
  static QColor HighlightColor();

 signals:
  void ColorsChanged();

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Repaint();
  // The linked path of `column`'s field; empty when it has none.
  QString PathOf(int column) const;
  void ShowLinkTitles(int hovered);

  QColor FColorA;
  QColor FColorB;
  QColor FColorF;
  QHash<int, QColor> columnColors_;
  QStringList FCampos;
  QStringList FPaths;
  bool FVincular = false;
};
