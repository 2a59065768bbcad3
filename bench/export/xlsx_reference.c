/* The reference of bench-export: the same 100,000 x 12 cells the export writes (bench_rows.h), with
 * libxlsxwriter's constant-memory mode from plain C. Usage: xlsx-reference-export FILE ROWS */
#include <stdio.h>
#include <stdlib.h>
#include <xlsxwriter.h>

#include "bench_rows.h"

/* Writes a title row and then ROWS data rows, cell by cell, taking the values from the shared row
   functions so that the cells match the dataset's. Titles, column formats and the writes in the
   loop are tied together only by column number. The exit status tells the calling benchmark
   whether the file was completed. */
static const char* const kTitles[] = {"ACT_USUA", "ACT_HORA", "COD_EMPR", "RMT_LOGE", "COD_RETO", "MEN_RETO",
                                      "RAD_DOCU", "EXP_DOCU", "TIP_DOCU", "COD_USUA", "NOM_FILE", "FEC_TRAN"};

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int rows = atoi(argv[2]);
  /* In constant-memory mode a row is flushed once a later one begins, so rows have to be written
     in ascending order. */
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
  /* Indexed by column, in step with kTitles: 1 and 11 are the dates, 6 the only number with
     decimals. */
  lxw_format* formats[] = {text,   date, integer, integer, integer, text,
                           number, text, integer, text,    text,    date};
  for (int c = 0; c < 12; ++c) {
    worksheet_set_column(sheet, c, c, (c == 5 || c == 10) ? 100 : 8.43, formats[c]);
    worksheet_write_string(sheet, 0, c, kTitles[c], NULL);
  }
  char buffer[64];
  for (int i = 0; i < rows; ++i) {
    /* Row 0 holds the titles, so data row i lands on sheet row i + 1. */
    const int r = i + 1;
    worksheet_write_string(sheet, r, 0, BenchUser(i), text);
    /* For i = 1 the offset is 41 s, giving about 46023.00047; the format shows only the date, but
       the cell keeps the time. */
    worksheet_write_number(sheet, r, 1, BenchSerial(BenchActSeconds(i)), date);
    worksheet_write_number(sheet, r, 2, 1 + i % 3, integer);
    worksheet_write_number(sheet, r, 3, i + 1, integer);
    /* A NULL is a cell never written: row 17 has no COD_RETO. */
    if (BenchHasCause(i)) worksheet_write_number(sheet, r, 4, i % 7, integer);
    worksheet_write_string(sheet, r, 5, BenchMessage(i), text);
    if (BenchHasRadicado(i)) worksheet_write_number(sheet, r, 6, 20260000.0 + i, number);
    /* This buffer also serves the file name below, so the text is written before that call refills
       it. */
    const char* expediente = BenchExpediente(i, buffer, sizeof buffer);
    if (expediente) worksheet_write_string(sheet, r, 7, expediente, text);
    worksheet_write_number(sheet, r, 8, i % 12, integer);
    const char* other = BenchOtherUser(i);
    if (other) worksheet_write_string(sheet, r, 9, other, text);
    worksheet_write_string(sheet, r, 10, BenchFileName(i, buffer, sizeof buffer), text);
    if (BenchHasTransfer(i)) worksheet_write_number(sheet, r, 11, BenchSerial(BenchTranSeconds(i)), date);
  }
  /* The xlsx file is assembled only on closing, so this result decides between success and status
     1. */
  return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
