/* The reference of bench-export: the same 100,000 x 12 cells the export writes, with
 * libxlsxwriter's constant-memory mode from plain C. Usage: xlsx-reference-export FILE ROWS */
#include <stdio.h>
#include <stdlib.h>
#include <xlsxwriter.h>

/* Writes a workbook with one header row and the requested number of data rows, computing every
   cell from its row index instead of reading any input. Column formats are set up first, then rows
   go out strictly top to bottom, as the constant-memory mode requires. The exit code reports the
   outcome to the calling benchmark. */
static const char* const kUsers[] = {"JPEREZ", "MGOMEZ", "ARODRIGU", "LMARTIN", "CSUAREZ"};
static const char* const kMessages[] = {
    "Documento radicado correctamente en Pavik",
    "El expediente no existe en el sistema de gestion documental",
    "Transferencia completada; archivo asociado al radicado",
    "Error de comunicacion con el servicio: tiempo de espera agotado",
};
static const char* const kTitles[] = {"ACT_USUA", "ACT_HORA", "COD_EMPR", "RMT_LOGE", "COD_RETO", "MEN_RETO",
                                      "RAD_DOCU", "EXP_DOCU", "TIP_DOCU", "COD_USUA", "NOM_FILE", "FEC_TRAN"};

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int rows = atoi(argv[2]);
  /* In this mode a row is flushed once a later one begins and can't be changed afterwards. A NULL
     tmpdir leaves the temporary files in the system's default directory. */
  lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL, .use_zip64 = LXW_TRUE};
  lxw_workbook* book = workbook_new_opt(argv[1], &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, "BriveL - CdsLog");
  lxw_format* text = workbook_add_format(book);
  format_set_num_format(text, "@");
  lxw_format* date = workbook_add_format(book);
  format_set_num_format(date, "dd/mm/yyyy");
  lxw_format* integer = workbook_add_format(book);
  format_set_num_format(integer, "0");
  lxw_format* number = workbook_add_format(book);
  format_set_num_format(number, "#,##0.00");
  /* One format per column, in the order of kTitles; the row loop must pass the matching format for
     each cell. */
  lxw_format* formats[] = {text, date, integer, integer, integer, text, number, text, integer, text, text, date};
  for (int c = 0; c < 12; ++c) {
    /* Columns 5 and 10, MEN_RETO and NOM_FILE, are the wide text ones. */
    worksheet_set_column(sheet, c, c, (c == 5 || c == 10) ? 100 : 8.43, formats[c]);
    worksheet_write_string(sheet, 0, c, kTitles[c], NULL);
  }
  char buffer[64];
  for (int i = 0; i < rows; ++i) {
    /* Row 0 holds the titles, so data row i lands on sheet row i + 1. */
    const int r = i + 1;
    worksheet_write_string(sheet, r, 0, kUsers[i % 5], text);
    /* Dates go in as plain day numbers and only the format makes them dates: i = 1500 gives 46024
       + 60/1440, shown as 02/01/2026. */
    worksheet_write_number(sheet, r, 1, 46023.0 + (i % 1440) / 1440.0 + i / 1440, date);
    worksheet_write_number(sheet, r, 2, 1 + i % 3, integer);
    worksheet_write_number(sheet, r, 3, i + 1, integer);
    worksheet_write_number(sheet, r, 4, i % 7, integer);
    worksheet_write_string(sheet, r, 5, kMessages[i % 4], text);
    worksheet_write_number(sheet, r, 6, 20260000.0 + i, number);
    snprintf(buffer, sizeof buffer, "EXP-%d", i % 1000);
    worksheet_write_string(sheet, r, 7, buffer, text);
    worksheet_write_number(sheet, r, 8, i % 12, integer);
    worksheet_write_string(sheet, r, 9, kUsers[(i + 2) % 5], text);
    snprintf(buffer, sizeof buffer, "documento_%d.pdf", i);
    worksheet_write_string(sheet, r, 10, buffer, text);
    worksheet_write_number(sheet, r, 11, 46023.5 + (i % 1440) / 1440.0 + i / 1440, date);
  }
  /* Closing is what assembles the file on disk and frees the workbook, so write failures surface
     here and become exit code 1. */
  return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
