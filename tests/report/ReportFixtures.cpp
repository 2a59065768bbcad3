/*
 * Builds the list design and the rows that the report tests share. The design asks for the column
 * names that Items writes, so the two must change together. The report is given the address of the
 * caller's rows, which should therefore outlive it.
 */
#include "tests/report/ReportFixtures.h"

namespace brivel::test {

using namespace brivel::report;

Memo* AddMemo(Band& band, const QString& name, const QString& text, double left, double width) {
  auto memo = std::make_unique<Memo>();
  memo->name = name;
  memo->text = text;
  memo->left = left;
  memo->width = width;
  memo->height = 20;
  memo->font.size = 9;
  // The band takes ownership; the returned pointer is for further settings and is valid only while
  // the memo exists.
  return band.add(std::move(memo));
}

void BuildListReport(Report& report, MemoryDataSet& rows) {
  report.addDataSet("QryDatos", &rows);
  report.variables.push_back({" Globales", "gStCodUsua", ""});
  Page& page = *report.addPage();
  Band& header = *page.addBand(BandKind::PageHeader, "PageHeader1", 40);
  AddMemo(header, "Memo1", "Listado de prueba", 0, 300);
  AddMemo(header, "Memo2", "Página: [PAGE#]", 500, 200);
  Band& columns = *page.addBand(BandKind::ColumnHeader, "Header1", 20);
  AddMemo(columns, "Memo3", "Codigo", 0, 100)->font.bold = true;
  AddMemo(columns, "Memo4", "Nombre", 100, 400)->font.bold = true;
  Band& master = *page.addBand(BandKind::MasterData, "MasterData1", 20);
  master.dataSet = "QryDatos";
  // Both settings matter: the name memo grows to its text, and the band grows to hold it.
  master.stretched = true;
  Memo* code = AddMemo(master, "Memo5", "", 0, 100);
  code->dataSet = "QryDatos";
  code->dataField = "COD_ITEM";
  Memo* name = AddMemo(master, "Memo6", "[QryDatos.\"NOM_ITEM\"]", 100, 400);
  name->stretch = StretchMode::Stretch;
  Band& footer = *page.addBand(BandKind::PageFooter, "PageFooter1", 20);
  AddMemo(footer, "Memo7", "Usuario: [gStCodUsua]", 0, 300);
}

MemoryDataSet Items(int count, const QString& namePrefix) {
  // Item 7 becomes R0007 and Articulo7; a count of zero gives the columns without rows.
  MemoryDataSet set({"COD_ITEM", "NOM_ITEM"});
  for (int i = 1; i <= count; ++i)
    set.appendRow({QString("R%1").arg(i, 4, 10, QChar('0')), namePrefix + QString::number(i)});
  return set;
}

}  // namespace brivel::test
