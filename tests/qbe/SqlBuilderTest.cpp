// The QBE button's SQL builder on tables of base statements and criteria; every statement it builds
// is opened on the real provider core so that it is known to execute and to return the right rows.
#include <gtest/gtest.h>

#include "qbe/KDBQBE.h"
#include "rtl/Exceptions.h"
#include "tests/qbe/QbeServer.h"

namespace {

// Checks the generated SQL both as text and by the rows it returns from the seeded database. Bind
// creates a dataset with the fields of a base statement, hands it to the button with tag and
// company, and initialises the field descriptors. Kquery then adds company and criteria to the
// base and opens the dataset, while KqueryJoin does so with the personnel filters and the contract
// table. Every case of a table shares one button, so whatever Bind does not set carries over to
// the next case.
const QString kLog = QStringLiteral("SELECT * FROM GN_LGPAV");
const QString kLogAlias = QStringLiteral("SELECT L.* FROM GN_LGPAV L");
// The interface-log screen's statement, as its data module writes it.
const QString kScreen = QStringLiteral(
    "SELECT ACT_USUA,ACT_HORA,ACT_ESTA,COD_EMPR,CAS_CONT,ADJ_GUID,RMT_LOGE,COD_RETO,MEN_RETO,RAD_DOCU\n"
    "      ,EXP_DOCU,CAST(IDE_DOCU as varchar) "
    "IDE_DOCU,IDE_UPFL,TIP_DOCU,SER_PAVI,SUB_PAVI,DEP_PAVI,CON_PAVI,"
    "PAI_PAVI,DTO_PAVI,\n\t     MPI_PAVI,COD_USUA,NOM_FILE,FEC_TRAN\n  FROM GN_LGPAV");

class SqlBuilder : public ::testing::Test {
 protected:
  // Binds a dataset with the fields of `base` and initialises the button on it.
  SClientDataSet& Bind(const QString& base, int tag = 0, const QString& company = QString(),
                       bool auditor = false) {
    // Assigning here destroys the previous dataset, so a reference returned by an earlier Bind
    // must not be used after this one.
    ds = server.DatasetWithFields(base);
    qbe.SetDataset(ds.get());
    qbe.SetTag(tag);
    qbe.SetCodEmpr(company);
    // Runs last because the field list depends on what was set before it. Exclusions and Refrescar
    // are not reset by Bind, so a test sets them beforehand and clears them itself.
    qbe.Inicializar(auditor);
    return *ds;
  }

  // Gives each descriptor as expression:type, for example "L.RMT_LOGE:I", so that qualifier and
  // type are compared together.
  QStringList Campos() const {
    QStringList campos;
    for (const auto& c : qbe.gArCampos) campos << c->Campo + u':' + c->Tipo;
    return campos;
  }

  // Members are destroyed in reverse order: the button goes before the dataset it points to, and
  // the dataset before the server's connection.
  brivel::testing::QbeServer server;
  std::unique_ptr<SClientDataSet> ds;
  TKSDBQbe qbe;
};

TEST_F(SqlBuilder, PlainQueriesRestrictTheCompanyAndAppendTheCriteria) {
  const struct {
    const char* name;
    QString base;
    // 1 goes with a base that already has a WHERE, so the company joins it with AND; with 0 the
    // company opens the WHERE.
    int tag;
    // "0" and an empty code both add no company condition. The criteria then have to bring their
    // own WHERE instead of starting with AND.
    const char* company;
    const char* criterio;
    const char* sql;
    // Company 1 has four log rows, two of them with code 200, so the first case gives 2; without
    // the company the row of company 2 joins them, giving 3.
    int rows;
  } cases[] = {
      {"company then criteria", kLog, 0, "1", " AND COD_RETO = 200",
       "SELECT * FROM GN_LGPAV WHERE COD_EMPR = 1 AND COD_RETO = 200", 2},
      {"all companies: the criteria open the WHERE", kLog, 0, "0", " WHERE COD_RETO = 200",
       "SELECT * FROM GN_LGPAV WHERE COD_RETO = 200", 3},
      {"no company at all", kLog, 0, "", "", "SELECT * FROM GN_LGPAV", 5},
      {"aliased first table", kLogAlias, 0, "2", " AND L.COD_RETO = 200",
       "SELECT L.* FROM GN_LGPAV L WHERE L.COD_EMPR = 2 AND L.COD_RETO = 200", 1},
      {"base with its own WHERE", QStringLiteral("SELECT * FROM GN_LGPAV WHERE COD_RETO > 0"), 1, "1",
       " AND COD_USUA = 'ANA'",
       "SELECT * FROM GN_LGPAV WHERE COD_RETO > 0 AND COD_EMPR = 1 AND COD_USUA = 'ANA'", 2},
      {"joined tables qualify the company",
       QStringLiteral(
           "SELECT L.RMT_LOGE, E.NOM_EMPL FROM GN_LGPAV L, BI_EMPLE E WHERE L.COD_EMPR = E.COD_EMPR "
           "AND E.COD_EMPL = 10"),
       1, "1", " ORDER BY L.RMT_LOGE",
       "SELECT L.RMT_LOGE, E.NOM_EMPL FROM GN_LGPAV L, BI_EMPLE E WHERE L.COD_EMPR = E.COD_EMPR AND "
       "E.COD_EMPL = 10 "
       "AND L.COD_EMPR = 1 ORDER BY L.RMT_LOGE",
       4},
      {"the interface-log statement", kScreen, 0, "1", " and (COD_RETO=200) order by RMT_LOGE DESC", nullptr,
       2},
      {"emptied after a company change", kLog, 0, "2", " AND 1=0",
       "SELECT * FROM GN_LGPAV WHERE COD_EMPR = 2 AND 1=0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SClientDataSet& data = Bind(c.base, c.tag, QString::fromLatin1(c.company));
    qbe.Kquery(QString::fromLatin1(c.criterio));
    if (c.sql) {
      EXPECT_EQ(data.CommandText().trimmed(), QLatin1String(c.sql));
    }
    ASSERT_TRUE(data.Active());
    EXPECT_EQ(data.RecordCount(), c.rows);
    // The persistent fields must survive the query: the opened dataset has as many as the base
    // statement alone.
    EXPECT_EQ(data.FieldCount(), server.DatasetWithFields(c.base)->FieldCount());
  }
}

TEST_F(SqlBuilder, EveryQueryStartsAgainFromTheBaseSql) {
  SClientDataSet& data = Bind(kLog, 0, QStringLiteral("1"));
  qbe.Kquery(QStringLiteral(" AND COD_RETO = 404"));
  EXPECT_EQ(data.RecordCount(), 1);
  // Only the company changes, without a new Bind. Had the 404 criterion or company 1 stayed in the
  // text, the single row of company 2 would not be found.
  qbe.SetCodEmpr(QStringLiteral("2"));
  qbe.Kquery(QStringLiteral(" AND COD_RETO = 200"));
  EXPECT_EQ(data.CommandText().trimmed(),
            QStringLiteral("SELECT * FROM GN_LGPAV WHERE COD_EMPR = 2 AND COD_RETO = 200"));
  EXPECT_EQ(data.RecordCount(), 1);
  int setups = 0;
  qbe.OnSetupParametros = [&] {
    ++setups;
    // When the hook runs, the command text is already complete with its company condition.
    EXPECT_EQ(data.CommandText().trimmed(), QStringLiteral("SELECT * FROM GN_LGPAV WHERE COD_EMPR = 2"));
  };
  qbe.Kquery(QString());
  EXPECT_EQ(setups, 1);
}

TEST_F(SqlBuilder, FieldListFollowsAliasJoinAuditAndExclusions) {
  Bind(kLog);
  QStringList campos = Campos();
  // Without Refrescar the company column is not offered as a criterion, and without the auditor
  // flag neither is the audit time.
  EXPECT_FALSE(campos.join(u' ').contains(QLatin1String("COD_EMPR")));
  EXPECT_FALSE(campos.join(u' ').contains(QLatin1String("ACT_HORA")));
  EXPECT_TRUE(campos.contains(QStringLiteral("COD_RETO:I")));
  EXPECT_TRUE(campos.contains(QStringLiteral("NOM_FILE:S")));
  EXPECT_TRUE(campos.contains(QStringLiteral("FEC_TRAN:D")));
  EXPECT_EQ(qbe.gSiCantCampos, campos.size());
  EXPECT_EQ(qbe.GStTabEmpr, QStringLiteral("GN_LGPAV"));

  // Given in lower case on purpose: the exclusion must also match NOM_FILE, and do so when the
  // field is qualified as L.NOM_FILE.
  qbe.SetExcluirCampos({QStringLiteral("nom_file")});
  Bind(kLogAlias, 0, QString(), true);
  campos = Campos();
  EXPECT_TRUE(campos.contains(QStringLiteral("L.ACT_HORA:D")));
  EXPECT_TRUE(campos.contains(QStringLiteral("L.COD_RETO:I")));
  EXPECT_FALSE(campos.join(u' ').contains(QLatin1String("NOM_FILE")));
  // With an alias this holds the alias, because that is what has to qualify COD_EMPR in the
  // statement.
  EXPECT_EQ(qbe.GStTabEmpr, QStringLiteral("L"));
  EXPECT_TRUE(qbe.ExAlias());

  // The button outlives each Bind, so the exclusion is lifted before the next statement.
  qbe.SetExcluirCampos({});
  // A criterion names the item's expression: a column alias is no column in WHERE.
  Bind(QStringLiteral("SELECT L.COD_EMPR, L.RMT_LOGE, E.NOM_EMPL AS NOMBRE FROM GN_LGPAV L, BI_EMPLE E"));
  // COD_EMPR is dropped as before, and the second item appears as E.NOM_EMPL, not as NOMBRE.
  EXPECT_EQ(Campos(), (QStringList{"L.RMT_LOGE:I", "E.NOM_EMPL:S"}));
  EXPECT_TRUE(qbe.ExJoin());
  EXPECT_TRUE(qbe.BoBiEmple());
  EXPECT_FALSE(qbe.BoNmContr());

  // Refrescar admits the company; the analysis waits for the first query.
  qbe.SetRefrescar(true);
  Bind(kLog, 0, QStringLiteral("1"));
  EXPECT_TRUE(Campos().contains(QStringLiteral("COD_EMPR:I")));
  qbe.Kquery(QString());
  // Checked only after Kquery, since with Refrescar on the statement has not been analysed when
  // Bind returns.
  EXPECT_EQ(qbe.GStTabEmpr, QStringLiteral("GN_LGPAV"));
}

TEST_F(SqlBuilder, JoinedSqlWithStarsNamesEachFieldByItsOwnTable) {
  // A star names no columns, so the owner of each field has to be found from the tables. In the
  // second statement one bare star covers both of them.
  for (const char* sql : {"SELECT L.*, E.NOM_EMPL FROM GN_LGPAV L, BI_EMPLE E",
                          "SELECT * FROM GN_LGPAV L INNER JOIN BI_EMPLE E ON L.COD_EMPR = E.COD_EMPR"}) {
    SCOPED_TRACE(sql);
    Bind(QString::fromLatin1(sql));
    EXPECT_TRUE(qbe.ExJoin());
    const QStringList campos = Campos();
    EXPECT_TRUE(campos.contains(QStringLiteral("L.RMT_LOGE:I"))) << campos.join(u'|').toStdString();
    EXPECT_TRUE(campos.contains(QStringLiteral("E.NOM_EMPL:S"))) << campos.join(u'|').toStdString();
  }
}

TEST_F(SqlBuilder, RefusedQueryRaisesTheServerErrorWithTheFailingText) {
  SClientDataSet& data = Bind(kLog, 0, QStringLiteral("1"));
  try {
    qbe.Kquery(QStringLiteral(" AND NO_EXISTE = 1"));
    // Reached only if the query did not throw, which would mean the unknown column was accepted.
    FAIL() << "the server accepted an unknown column";
  } catch (const rtl::EDatabaseError&) {
    FAIL() << "the database error must come wrapped with the criteria";
  } catch (const rtl::Exception& error) {
    const QString tail = QStringLiteral(
        "\rCriterio de Busqueda :\rSELECT * FROM GN_LGPAV WHERE COD_EMPR = 1 AND NO_EXISTE = 1");
    // On failure the message is percent-encoded so that its carriage returns can be seen in the
    // test output.
    EXPECT_TRUE(error.Message().endsWith(tail))
        << error.Message().toUtf8().toPercentEncoding(" :=*").toStdString();
    // Being longer than the tail, the message must also carry text in front of it, the server's
    // own error.
    EXPECT_GT(error.Message().size(), tail.size());
    EXPECT_EQ(qbe.MensajeError(), error.Message());
  }
  EXPECT_FALSE(data.Active());
  // After a refusal the same dataset still works, because the next query starts from the base and
  // not from the failed text.
  qbe.Kquery(QStringLiteral(" AND COD_RETO = 200"));
  EXPECT_EQ(data.RecordCount(), 2);
}

TEST_F(SqlBuilder, CompanyCodeMustBeANumber) {
  SClientDataSet& data = Bind(kLog, 0, QStringLiteral("1 OR 1=1"));
  // The code is converted to a number when the query is built, so text such as "1 OR 1=1" raises
  // an error and the dataset is never opened.
  EXPECT_THROW(qbe.Kquery(QString()), rtl::EConvertError);
  EXPECT_FALSE(data.Active());
}

TEST(SqlBuilderCriterio, PersonnelCriteriaByColumn) {
  const struct {
    const char* column;
    const char* value;
    // A value with % becomes a case-insensitive LIKE, and one starting with an operator or IS
    // follows the column as it is. A plain value is compared with =, quoted for RMT_NIVE but not
    // for fec_ingr. Quotes inside a literal are doubled, and an empty value adds nothing.
    const char* appended;
  } cases[] = {
      {"COD_CARG", "ab'c%", " AND (UPPER (NM_CONTR.COD_CARG) LIKE UPPER ('ab''c%'))"},
      {"COD_CCOS", "> 5", " AND (NM_CONTR.COD_CCOS > 5)"},
      {"COD_CCOS", "IS NULL", " AND (NM_CONTR.COD_CCOS IS NULL)"},
      {"fec_ingr", "20200101", " AND (NM_CONTR.fec_ingr=20200101)"},
      {"RMT_NIVE", "7", " AND (NM_CONTR.RMT_NIVE='7')"},
      {"RMT_NIVE", "7' OR '1'='1", " AND (NM_CONTR.RMT_NIVE='7'' OR ''1''=''1')"},
      {"RMT_NIVE", "", ""},
  };
  for (const auto& c : cases) {
    // The starting "J" shows that the criterion is appended to the text passed in and does not
    // replace it.
    QString join = QStringLiteral("J");
    TKSDBQbe::AgregarCriterio(QStringLiteral("NM_CONTR"), join, QString::fromLatin1(c.column),
                              QString::fromUtf8(c.value));
    EXPECT_EQ(join, QStringLiteral("J") + QString::fromUtf8(c.appended)) << c.column << " " << c.value;
  }
}

TEST_F(SqlBuilder, PersonnelQueriesJoinContractsAndEmployees) {
  const QString employees = QStringLiteral("SELECT * FROM BI_EMPLE");
  const QString contracts = QStringLiteral("SELECT * FROM NM_CONTR");
  const struct {
    const char* name;
    QString base;
    const char* company;
    // Each letter is one accepted contract status. "JIA" matches both contracts of employee 10,
    // who must still appear once; employee 30 has only a P contract and stays out.
    const char* letras;
    // Criteria on contracts combine with AND: post AUX with cost centre 200 leaves employee 20,
    // since the AUX contract of employee 10 belongs to centre 100.
    std::vector<std::pair<TCriterioPersonal, const char*>> contrato;
    // Criteria on the employee combine too: M and S leave only employee 30, as 10 is M but C, and
    // 20 is S but F.
    std::vector<std::pair<TCriterioPersonal, const char*>> empleado;
    const char* criterio;
    const char* sql;
    // Company/employee pairs in the order the rows come back. The company is part of the key
    // because code 10 exists in both companies.
    QStringList keys;
  } cases[] = {
      {"status letters only",
       employees,
       "1",
       "A",
       {},
       {},
       " ORDER BY COD_EMPL",
       "SELECT BI_EMPLE.*  FROM BI_EMPLE BI_EMPLE  WHERE BI_EMPLE.COD_EMPR =1 AND BI_EMPLE.COD_EMPL IN ( "
       "SELECT DISTINCT "
       "BI_EMPLE.COD_EMPL FROM BI_EMPLE, NM_CONTR  WHERE BI_EMPLE.COD_EMPR =1  AND  BI_EMPLE.COD_EMPR = "
       "NM_CONTR.COD_EMPR AND BI_EMPLE.COD_EMPL = NM_CONTR.COD_EMPL AND NM_CONTR.IND_ACTI in ('A'))  ORDER "
       "BY COD_EMPL",
       {"1/10", "1/20"}},
      {"two letters, one row per employee", employees, "1", "JIA", {}, {}, "", nullptr, {"1/10", "1/20"}},
      {"contract criteria",
       employees,
       "1",
       "",
       {{cpFecCont, "> '2016-01-01'"}, {cpRmtNive, "7"}},
       {},
       "",
       nullptr,
       {"1/10", "1/20"}},
      {"employee criteria", employees, "1", "", {}, {{cpNomEmpl, "j%"}}, "", nullptr, {"1/10"}},
      // The contract and employee columns the personnel criteria name.
      {"contract post and cost centre",
       employees,
       "1",
       "",
       {{cpCodCarg, "AUX"}, {cpCodCcos, "200"}},
       {},
       "",
       nullptr,
       {"1/20"}},
      {"employee sex and civil status",
       employees,
       "1",
       "",
       {},
       {{cpSexEmpl, "M"}, {cpEstCivi, "S"}},
       "",
       nullptr,
       {"1/30"}},
      {"all companies",
       employees,
       "0",
       "A",
       {},
       {},
       " ORDER BY COD_EMPR, COD_EMPL",
       nullptr,
       {"1/10", "1/20", "2/10"}},
      {"dataset per contract",
       contracts,
       "1",
       "A",
       {},
       {},
       " ORDER BY NM_CONTR.COD_EMPL",
       nullptr,
       {"1/10", "1/20"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SClientDataSet& data = Bind(c.base, 0, QString::fromLatin1(c.company));
    TFiltrosPersonal& f = qbe.FiltrosPersonal();
    // The filters belong to the shared button, so values of the previous case would otherwise
    // narrow this one.
    f = TFiltrosPersonal{};
    f.ValorIndicador = QString::fromLatin1(c.letras);
    // The two flags switch on the contract and employee criteria and are set only when the case
    // supplies some; the status letters work without them.
    f.FiltroAdicionalContr = !c.contrato.empty();
    f.FiltroAdicionalEmple = !c.empleado.empty();
    for (const auto& [which, value] : c.contrato) f[which] = QString::fromLatin1(value);
    for (const auto& [which, value] : c.empleado) f[which] = QString::fromLatin1(value);
    qbe.KqueryJoin(QString::fromLatin1(c.criterio));
    if (c.sql) {
      EXPECT_EQ(data.CommandText().trimmed(), QLatin1String(c.sql));
    }
    // The statement is built for this driver even though the rows come from SQLite here, so its
    // text has to be valid for both.
    EXPECT_EQ(qbe.gStDriver, QStringLiteral("MSSQL"));
    QStringList keys;
    for (data.First(); !data.Eof(); data.Next())
      keys << data.FieldByName(QStringLiteral("COD_EMPR"))->AsString() + u'/' +
                  data.FieldByName(QStringLiteral("COD_EMPL"))->AsString();
    EXPECT_EQ(keys, c.keys) << data.CommandText().toStdString();
  }
}

}  // namespace

namespace {

// The select items of joined SQL, however the text is laid out, give one descriptor per field.
TEST_F(SqlBuilder, JoinedSelectItemsWhateverTheLayout) {
  // The "-- name" case needs its line break kept: if the text were flattened to one line, the
  // comment would swallow the FROM.
  const struct {
    const char* name;
    const char* sql;
  } cases[] = {
      {"tab after SELECT", "SELECT\tL.RMT_LOGE, E.NOM_EMPL FROM GN_LGPAV L, BI_EMPLE E"},
      {"line breaks", "SELECT\n  L.RMT_LOGE,\n  E.NOM_EMPL\nFROM GN_LGPAV L, BI_EMPLE E"},
      {"a comment", "SELECT /* log */ L.RMT_LOGE, E.NOM_EMPL -- name\n FROM GN_LGPAV L, BI_EMPLE E"},
      {"a join", "select L.RMT_LOGE, E.NOM_EMPL from GN_LGPAV L join BI_EMPLE E on E.COD_EMPR = L.COD_EMPR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SClientDataSet& data = Bind(QString::fromLatin1(c.sql), 0, QStringLiteral("1"));
    EXPECT_EQ(Campos(), (QStringList{"L.RMT_LOGE:I", "E.NOM_EMPL:S"}));
    EXPECT_EQ(qbe.GStTabEmpr, QStringLiteral("L"));
    qbe.Kquery(QStringLiteral(" AND (E.NOM_EMPL like 'JUAN') AND L.RMT_LOGE = 2"));
    // Log row 2 of company 1 pairs with the only employee called JUAN, which gives one row with or
    // without a join condition.
    EXPECT_EQ(data.RecordCount(), 1);
  }
}

// Each query sets the command text once: no intermediate texts are echoed into the SQL lines.
TEST_F(SqlBuilder, EachQuerySetsTheCommandTextOnce) {
  SClientDataSet& data = Bind(QStringLiteral("SELECT * FROM BI_EMPLE"), 0, QStringLiteral("1"));
  QStringList texts;
  // The dataset's own handler is kept and called from the replacement, so that recording the texts
  // does not cut it off. It is replaced after Bind, which leaves the setting of the base statement
  // unrecorded.
  auto echo = data.SQLLines().OnChange;
  data.SQLLines().OnChange = [&] {
    texts << data.SQL().Text().trimmed();
    if (echo) echo();
  };
  qbe.Kquery(QStringLiteral(" AND COD_EMPL = 10"));
  EXPECT_EQ(texts, QStringList{"SELECT * FROM BI_EMPLE WHERE COD_EMPR = 1 AND COD_EMPL = 10"});
  // Employee code 10 exists in both companies, so a single row also confirms the company
  // condition.
  EXPECT_EQ(data.RecordCount(), 1);

  texts.clear();
  qbe.FiltrosPersonal().ValorIndicador = QStringLiteral("A");
  qbe.KqueryJoin(QString());
  // Stops here on an empty list, on which front() below must not be called.
  ASSERT_EQ(texts.size(), 1);
  EXPECT_EQ(texts.front(), data.CommandText().trimmed());
  // Employees 10 and 20 have an active contract in company 1.
  EXPECT_EQ(data.RecordCount(), 2);
}

}  // namespace
