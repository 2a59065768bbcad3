/*
 * Builds the SQL of the notes window as lists of text lines; running them is left to the callers.
 * The queries that read whole notes start from the shared column list and add their own WHERE
 * lines. The recordMode flag decides the parameters as well as the text: P_CAM_NOTA and P_CON_CAMP
 * exist only when it is true, so a caller must bind by the same flag.
 */
#include "notes/NoteQueries.h"

namespace brivel::notes {

namespace {

// Ends with the FROM line, so callers can append WHERE directly. A column the window reads or
// writes by name has to be listed here.
QStringList Columns() {
  return {QStringLiteral("SELECT FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP,"),
          QStringLiteral("ALE_NOTA, TIP_ALER, FEC_ALER, CUM_ALER,"),
          QStringLiteral("TEM_NOTA, PRI_ALER, COR_ALER, USU_NOTA,"),
          QStringLiteral("USU_ALTE, FEC_NOTA, DES_NOT1, DES_NOT2,"),
          QStringLiteral("DES_NOT3, DES_NOT4, DES_NOT5, MOS_NOTA,"),
          QStringLiteral("LIT_NOTA, ACT_USUA, ACT_HORA, ACT_ESTA"),
          QStringLiteral("FROM GN_NOTAS")};
}

}  // namespace

QStringList NotesListQuery(bool recordMode) {
  QStringList lines = Columns();
  // The bracket opened here is closed in both branches and holds the user's own notes; the OR
  // group adds the generic ones. That group repeats the screen condition because the first one
  // does not reach across the OR: without it, generic notes of other screens would appear.
  lines << QStringLiteral("WHERE (UPPER(FOR_NOTA) LIKE :P_FOR_NOTA")
        << QStringLiteral("AND  UPPER(USU_NOTA) LIKE :P_USU_NOTA");
  if (recordMode) {
    lines << QStringLiteral("AND  CAM_NOTA LIKE :P_CAM_NOTA")
          << QStringLiteral("AND  CON_CAMP LIKE :P_CON_CAMP)") << QStringLiteral("OR (TIP_ALER LIKE 'G'")
          << QStringLiteral("AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA")
          << QStringLiteral("AND UPPER(CAM_NOTA) LIKE :P_CAM_NOTA")
          << QStringLiteral("AND UPPER(CON_CAMP) LIKE :P_CON_CAMP)");
  } else {
    // A note of the whole screen has no field name. LIKE does not match NULL, hence the IS NULL
    // test.
    lines << QStringLiteral("AND CAM_NOTA IS NULL)") << QStringLiteral("OR (TIP_ALER LIKE 'G'")
          << QStringLiteral("AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA")
          << QStringLiteral("AND UPPER(CAM_NOTA) IS NULL)");
  }
  return lines;
}

QStringList SingleNoteQuery() {
  return Columns() << QStringLiteral("WHERE UPPER(FOR_NOTA) LIKE :P_FOR_NOTA")
                   << QStringLiteral("AND UPPER(USU_NOTA) LIKE :P_USU_NOTA")
                   << QStringLiteral("AND RMT_NOTA = :P_RMT_NOTA");
}

// COUNT returns one row even when no note matches, so the caller can read EXISTE without testing
// for an empty result.
QStringList NotesExistQuery(bool recordMode) {
  QStringList lines{QStringLiteral("SELECT COUNT(FOR_NOTA) AS EXISTE"), QStringLiteral("FROM GN_NOTAS"),
                    QStringLiteral("WHERE (UPPER(FOR_NOTA) LIKE :P_FOR_NOTA"),
                    QStringLiteral("AND  UPPER(USU_NOTA) LIKE :P_USU_NOTA")};
  if (recordMode) {
    lines << QStringLiteral("AND UPPER(CAM_NOTA) LIKE UPPER(:P_CAM_NOTA)")
          << QStringLiteral("AND UPPER(CON_CAMP) LIKE :P_CON_CAMP)")
          << QStringLiteral("OR (TIP_ALER LIKE 'G'") << QStringLiteral("AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA")
          << QStringLiteral("AND UPPER(CAM_NOTA) LIKE :P_CAM_NOTA")
          << QStringLiteral("AND UPPER(CON_CAMP) LIKE :P_CON_CAMP)");
  } else {
    lines << QStringLiteral("AND CAM_NOTA IS NULL)") << QStringLiteral("OR (TIP_ALER LIKE 'G'")
          << QStringLiteral("AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA")
          << QStringLiteral("AND CAM_NOTA IS NULL)");
  }
  return lines;
}

// Compares with equality, so wildcards in the screen name have no effect here, and without a user
// condition, so another user's note can be viewed.
QStringList ViewNoteQuery() {
  return Columns() << QStringLiteral("WHERE UPPER(FOR_NOTA) = :FOR_NOTA")
                   << QStringLiteral("AND RMT_NOTA = :RMT_NOTA");
}

QStringList NextNumberQuery() {
  // MAX ignores gaps: numbers 1, 2 and 5 give 5. Over no rows it gives one row with NULL, which
  // the caller must handle.
  return {QStringLiteral(
      " SELECT MAX(RMT_NOTA) AS RMT_NOTA FROM GN_NOTAS  WHERE (FOR_NOTA = :P_FOR_NOTA or FOR_NOTA like "
      ":P_FOR_NOTA) ")};
}

QStringList MailDetailsQuery() {
  return {QStringLiteral(
      " SELECT  * FROM GN_CONOT  WHERE  FOR_NOTA  = :FOR_NOTA  AND      RMT_NOTA = :RMT_NOTA ")};
}

// The join gives one row per matching nm_contr row, so an employee code can return several rows,
// or none without a contract row.
QStringList EmployeeQuery() {
  return {
      QStringLiteral(" select   a.cod_empr,a.cod_empl,a.nom_empl,a.ape_empl,ind_acti  from      bi_emple a , "
                     "nm_contr b  where   a.cod_empr =  b.cod_empr  and       a.cod_empl =  b.cod_empl  and  "
                     "     a.cod_empl = :P_COD_EMPL ")};
}

QStringList EmployeeMailQuery() {
  return {QStringLiteral(
      " select box_mail  from bi_emple  where (cod_empr = :P_COD_EMPR) AND  (cod_empl = :P_COD_EMPL) ")};
}

// SendAlertOfNote reads these columns by position: 0 name, 1 mailbox, 2 password. Changing their
// order mixes them up.
QStringList SenderQuery() {
  return {
      QStringLiteral(" SELECT NOM_USUA, USU_MBOX, PAS_MBOX  FROM GN_USUAR  WHERE (UPPER (COD_USUA) = UPPER "
                     "(:P_COD_USUA)) ")};
}

QStringList RecipientQuery() {
  return {QStringLiteral(" select usu_mbox  from gn_usuar  where (cod_usua = :P_COD_USUA) ")};
}

}  // namespace brivel::notes
