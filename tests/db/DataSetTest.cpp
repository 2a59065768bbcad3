// The dataset model on a local client dataset: fields, conversions, states, navigation,
// searching, bookmarks, events, calculated and lookup fields.
#include <gtest/gtest.h>

#include <memory>

#include "platform/db/TClientDataSet.h"
#include "platform/db/TDataSource.h"
#include "rtl/Exceptions.h"

namespace {

// Exercises the dataset model in memory, without a server. Most tests start from the four records
// built here, with the change log merged so that change counts start at zero and the cursor on the
// first record. From there they write through fields, post or cancel, move and search, and check
// the state, position and change count left behind, above all after a refused operation. FECHA,
// ACTIVO and CANT stay null, and the names differ in case and share a prefix so that the search
// options give different answers.
std::unique_ptr<TClientDataSet> MakeDataSet() {
  auto ds = std::make_unique<TClientDataSet>();
  ds->SetName(QStringLiteral("CdsPrueba"));
  ds->FieldDefs() = {
      {QStringLiteral("COD"), TFieldType::ftInteger, 0, true, false, true},
      {QStringLiteral("NOMBRE"), TFieldType::ftString, 10, true},
      {QStringLiteral("MONTO"), TFieldType::ftFloat},
      {QStringLiteral("FECHA"), TFieldType::ftDateTime},
      {QStringLiteral("ACTIVO"), TFieldType::ftBoolean},
      {QStringLiteral("CANT"), TFieldType::ftSmallint},
  };
  ds->CreateDataSet();
  ds->FieldByName(QStringLiteral("NOMBRE"))->SetDisplayLabel(QStringLiteral("Nombre del cliente"));
  const struct {
    int cod;
    const char* nombre;
    double monto;
  } rows[] = {{1, "Ana", 10.5}, {2, "beatriz", 20}, {3, "Carlos", 30.25}, {4, "Bea", 0}};
  for (const auto& r : rows) {
    ds->Append();
    ds->FieldByName(QStringLiteral("COD"))->SetAsInteger(r.cod);
    ds->FieldByName(QStringLiteral("NOMBRE"))->SetAsString(QString::fromUtf8(r.nombre));
    ds->FieldByName(QStringLiteral("MONTO"))->SetAsFloat(r.monto);
    ds->Post();
  }
  ds->MergeChangeLog();
  ds->First();
  return ds;
}

// Walks the dataset with its own cursor and leaves it at Eof, so a caller that needs a position
// must set it again afterwards.
QStringList Names(TDataSet& ds) {
  QStringList names;
  for (ds.First(); !ds.Eof(); ds.Next()) names << ds.FieldByName(QStringLiteral("NOMBRE"))->AsString();
  return names;
}

TEST(DataSet, FieldsByNameAndIndexWithTheirDefinitions) {
  auto ds = MakeDataSet();
  ASSERT_EQ(ds->FieldCount(), 6);
  // Both ways return the same field object, and the name is matched without regard to case.
  EXPECT_EQ(ds->Fields()[1], ds->FieldByName(QStringLiteral("nombre")));
  TField* nombre = ds->FieldByName(QStringLiteral("NOMBRE"));
  EXPECT_EQ(nombre->DataType(), TFieldType::ftString);
  EXPECT_EQ(nombre->Size(), 10);
  EXPECT_TRUE(nombre->Required);
  EXPECT_TRUE(ds->FieldByName(QStringLiteral("COD"))->IsKey);
  // FindField reports a missing field with null, while FieldByName raises and puts the dataset's
  // name in the message.
  EXPECT_EQ(ds->FindField(QStringLiteral("NO_EXISTE")), nullptr);
  try {
    ds->FieldByName(QStringLiteral("NO_EXISTE"));
    FAIL() << "no error";
  } catch (const rtl::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("CdsPrueba: Campo 'NO_EXISTE' no encontrado"));
  }
}

TEST(DataSet, TypedAccessAndConversionsFollowTheFieldType) {
  auto ds = MakeDataSet();
  struct Case {
    const char* field;
    QVariant input;
    const char* asString;  // nullptr: the write must fail with EConvertError
  };
  // The values sit on the limits. 3000000000 is above the 32-bit maximum of 2147483647, 40000 is
  // above the 16-bit maximum of 32767, and "Once letras" has 11 characters for a size of 10, where
  // "Diez letra" just fits. Blanks around a number are accepted, 31 February is refused, and an
  // empty text written to a number reads back as empty.
  const Case cases[] = {
      {"COD", QStringLiteral(" 42 "), "42"},
      {"COD", QStringLiteral("4x"), nullptr},
      {"COD", QStringLiteral("3000000000"), nullptr},
      {"CANT", 32767, "32767"},
      {"CANT", 40000, nullptr},
      {"MONTO", QStringLiteral("12.5"), "12.5"},
      {"MONTO", QStringLiteral("doce"), nullptr},
      {"ACTIVO", QStringLiteral("S"), "True"},
      {"ACTIVO", QStringLiteral("quizá"), nullptr},
      {"FECHA", QStringLiteral("31/12/2024 23:59:58"), "31/12/2024 23:59:58"},
      {"FECHA", QStringLiteral("31/02/2024"), nullptr},
      {"NOMBRE", QStringLiteral("Diez letra"), "Diez letra"},
      {"NOMBRE", QStringLiteral("Once letras"), nullptr},
      {"MONTO", QStringLiteral(""), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.input.toString().toStdString());
    // Edit and Cancel enclose each case, so a value written by one is gone before the next reads
    // its starting value.
    ds->Edit();
    TField* f = ds->FieldByName(QString::fromLatin1(c.field));
    const QVariant before = f->Value();
    if (c.asString) {
      f->SetValue(c.input);
      EXPECT_EQ(f->AsString(), QString::fromUtf8(c.asString));
    } else {
      EXPECT_THROW(f->SetValue(c.input), rtl::EConvertError);
      EXPECT_EQ(f->Value(), before);  // the failed write changed nothing
    }
    ds->Cancel();
  }
  ds->First();
  TField* monto = ds->FieldByName(QStringLiteral("MONTO"));
  EXPECT_DOUBLE_EQ(monto->AsFloat(), 10.5);
  // 10.5 becomes 11: the half is rounded up here, not to the even neighbour, which would be 10.
  EXPECT_EQ(monto->AsInteger(), 11);
  // The format affects DisplayText.
  monto->DisplayFormat = QStringLiteral("#,##0.00");
  EXPECT_EQ(monto->DisplayText(), QStringLiteral("10.50"));
  EXPECT_TRUE(ds->FieldByName(QStringLiteral("FECHA"))->IsNull());
  // Conversion can fail on reading too: the current name, "Ana", is no number.
  EXPECT_THROW(ds->FieldByName(QStringLiteral("NOMBRE"))->AsInteger(), rtl::EConvertError);
}

TEST(DataSet, TextViewsReadWhatAsStringReads) {
  auto ds = MakeDataSet();
  // Stored as Latin-1, as UTF-16, null, and a number read as text.
  const char* const names[] = {"Peña", "日本語 €", nullptr, "Bea"};
  TField* nombre = ds->FieldByName(QStringLiteral("NOMBRE"));
  // The third row is about to be posted with a null name, which a required field would refuse.
  nombre->Required = false;
  int i = 0;
  for (ds->First(); !ds->Eof(); ds->Next(), ++i) {
    ds->Edit();
    // A null pointer becomes an empty QVariant, which stores a null rather than an empty text.
    nombre->SetValue(names[i] ? QVariant(QString::fromUtf8(names[i])) : QVariant());
    ds->Post();
  }
  // NOMBRE covers the stored text forms and the null, MONTO a number turned into text, and FECHA a
  // column that is null in every row.
  for (TField* f : {nombre, ds->FieldByName(QStringLiteral("MONTO")), ds->FieldByName(QStringLiteral("FECHA"))}) {
    SCOPED_TRACE(f->FieldName().toStdString());
    for (ds->First(); !ds->Eof(); ds->Next()) {
      EXPECT_EQ(f->AsStringView().toString(), f->AsString());
      ds->Edit();  // the edit buffer, not a stored row
      EXPECT_EQ(f->AsStringView().toString(), f->AsString());
      ds->Cancel();
    }
  }
  // A view outlives moves of the dataset while the field is not read again.
  for (int row : {1, 2}) {
    ds->SetRecNo(row);
    const QAnyStringView view = nombre->AsStringView();
    ds->Last();
    EXPECT_EQ(view.toString(), QString::fromUtf8(names[row - 1]));
  }
}

TEST(DataSet, BadEditsRaiseAndKeepTheStateAndTheChangeLog) {
  auto ds = MakeDataSet();
  // Writing outside edit state.
  EXPECT_THROW(ds->FieldByName(QStringLiteral("COD"))->SetAsInteger(9), rtl::EDatabaseError);
  // Required field left null on post: the message names the display label.
  ds->Append();
  ds->FieldByName(QStringLiteral("COD"))->SetAsInteger(5);
  try {
    ds->Post();
    FAIL() << "no error";
  } catch (const rtl::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("El campo 'Nombre del cliente' debe tener un valor"));
  }
  // A failed Post does not leave insert state, so the user can complete the record; nothing enters
  // the change log until a post succeeds.
  EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
  EXPECT_EQ(ds->ChangeCount(), 0);
  EXPECT_EQ(ds->FieldByName(QStringLiteral("COD"))->AsInteger(), 5);  // the typed value is still there
  ds->Cancel();
  // A read-only field and a read-only dataset.
  ds->Edit();
  // Set while the dataset is in edit, so the refusal comes from the field and not from the state.
  ds->FieldByName(QStringLiteral("MONTO"))->ReadOnly = true;
  EXPECT_THROW(ds->FieldByName(QStringLiteral("MONTO"))->SetAsFloat(1), rtl::EDatabaseError);
  ds->Cancel();
  ds->Edit();
  ds->FieldByName(QStringLiteral("NOMBRE"))->SetAsString(QStringLiteral("Ana María"));
  ds->Post();
  // One edit has been posted by now. The three refused operations below must leave the count at 1
  // and the four records in place.
  ds->SetReadOnly(true);
  EXPECT_THROW(ds->Edit(), rtl::EDatabaseError);
  EXPECT_THROW(ds->Append(), rtl::EDatabaseError);
  EXPECT_THROW(ds->Delete(), rtl::EDatabaseError);
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds->RecordCount(), 4);
  EXPECT_EQ(ds->ChangeCount(), 1);
}

TEST(DataSet, NavigationSetsEofBofAndRecNo) {
  auto ds = MakeDataSet();
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->RecNo(), 1);
  // Prior on the first record does not move or raise; it leaves Bof set.
  ds->Prior();
  EXPECT_TRUE(ds->Bof());
  ds->Last();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecNo(), 4);
  ds->Prior();
  EXPECT_FALSE(ds->Eof());
  // Returns the distance really moved, with its sign: from record 3 only two steps back are
  // possible, so -10 gives -2.
  EXPECT_EQ(ds->MoveBy(-10), -2);
  EXPECT_EQ(ds->RecNo(), 1);
  ds->SetRecNo(3);
  EXPECT_EQ(ds->FieldByName(QStringLiteral("NOMBRE"))->AsString(), QStringLiteral("Carlos"));
  EXPECT_EQ(Names(*ds), (QStringList{"Ana", "beatriz", "Carlos", "Bea"}));
  // Deleting until no record is left ends with Eof and an empty dataset.
  ds->First();
  int deletions = 0;
  // There is no Next in the loop because Delete itself brings another record under the cursor;
  // calling Next as well would skip records.
  while (!ds->Eof()) {
    ds->Delete();
    ++deletions;
  }
  EXPECT_EQ(deletions, 4);
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Bof());
  // RecNo counts from 1, and -1 stands for no current record.
  EXPECT_EQ(ds->RecNo(), -1);
  // The four records were already merged into the base data, so deleting them is logged as four
  // changes.
  EXPECT_EQ(ds->ChangeCount(), 4);
}

TEST(DataSet, LocateAndLookupWithOptions) {
  auto ds = MakeDataSet();
  struct Case {
    const char* fields;
    QVariant values;
    TLocateOptions options;
    int recNo;  // 0: not found
  };
  // "Be" finds "Bea" in record 4 when case counts, but "beatriz" in record 2 when it does not,
  // since the first match wins. Several fields take a list of values in the same order, and all
  // must match. The text "4" matches the integer 4. The null date is found in record 1 although
  // the cursor stands on 2, so the search begins at the first record and not at the cursor.
  const Case cases[] = {
      {"NOMBRE", QStringLiteral("Carlos"), 0, 3},
      {"NOMBRE", QStringLiteral("carlos"), 0, 0},
      {"NOMBRE", QStringLiteral("carlos"), static_cast<TLocateOptions>(TLocateOption::loCaseInsensitive), 3},
      {"NOMBRE", QStringLiteral("Be"), static_cast<TLocateOptions>(TLocateOption::loPartialKey), 4},
      {"NOMBRE", QStringLiteral("Be"), TLocateOption::loPartialKey | TLocateOption::loCaseInsensitive, 2},
      {"COD;NOMBRE", QVariantList{2, QStringLiteral("beatriz")}, 0, 2},
      {"COD;NOMBRE", QVariantList{2, QStringLiteral("Ana")}, 0, 0},
      {"COD", QStringLiteral("4"), 0, 4},
      {"FECHA", QVariant(), 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    // Puts the cursor on record 2, so that a miss can be told from a jump to the first record.
    ds->SetRecNo(1);
    ds->Next();
    const bool found = ds->Locate(QString::fromLatin1(c.fields), c.values, c.options);
    EXPECT_EQ(found, c.recNo != 0);
    EXPECT_EQ(ds->RecNo(), c.recNo != 0 ? c.recNo : 2);  // a miss does not move
  }
  const int before = ds->RecNo();
  // Lookup returns the value from the matching record and leaves the cursor where it was.
  EXPECT_EQ(ds->Lookup(QStringLiteral("COD"), 3, QStringLiteral("NOMBRE")),
            QVariant(QStringLiteral("Carlos")));
  EXPECT_EQ(ds->RecNo(), before);
  // An unknown field name is an error, not a miss.
  EXPECT_THROW(ds->Locate(QStringLiteral("NADA"), 1), rtl::EDatabaseError);
}

TEST(DataSet, BookmarksSurviveOtherRecordsChanging) {
  auto ds = MakeDataSet();
  ds->SetRecNo(3);
  // The bookmark stands for the record, not its position. A record inserted in front moves Carlos
  // from 3 to 4, and deleting the last one does not affect him.
  const TBookmark carlos = ds->GetBookmark();
  ds->First();
  ds->Insert();
  ds->FieldByName(QStringLiteral("COD"))->SetAsInteger(9);
  ds->FieldByName(QStringLiteral("NOMBRE"))->SetAsString(QStringLiteral("Nuevo"));
  ds->Post();
  ds->Last();
  ds->Delete();
  ds->GotoBookmark(carlos);
  EXPECT_EQ(ds->FieldByName(QStringLiteral("NOMBRE"))->AsString(), QStringLiteral("Carlos"));
  EXPECT_EQ(ds->RecNo(), 4);
  // Once its own record is gone the bookmark is invalid. Callers can ask BookmarkValid first,
  // because GotoBookmark raises.
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(carlos));
  EXPECT_THROW(ds->GotoBookmark(carlos), rtl::EDatabaseError);
}

TEST(DataSet, EventsRunInOrderAndHandlersCanBeChained) {
  auto ds = MakeDataSet();
  QStringList calls;
  // Builds a handler that adds its name to calls. The name is captured by value because the
  // parameter ends with this call, while calls is shared by reference.
  auto log = [&calls](const char* name) {
    return [&calls, name](TDataSet&) { calls << QString::fromLatin1(name); };
  };
  ds->BeforeEdit = log("BeforeEdit");
  ds->AfterEdit = log("AfterEdit");
  ds->BeforePost = log("BeforePost");
  ds->AfterPost = log("AfterPost");
  ds->BeforeDelete = log("BeforeDelete");
  ds->AfterDelete = log("AfterDelete");
  ds->AfterScroll = log("AfterScroll");
  // Runs while a record is being inserted, so it can fill in defaults: NOMBRE already has its
  // value when Append returns.
  ds->OnNewRecord = [](TDataSet& d) {
    d.FieldByName(QStringLiteral("NOMBRE"))->SetAsString(QStringLiteral("(nuevo)"));
  };
  // A component remembers the handler it finds, installs its own and calls the remembered one.
  TDataSetNotifyEvent previous = ds->BeforePost;
  // The old handler is captured as a copy. Reading ds->BeforePost inside the lambda would find the
  // lambda itself and call it without end. The test for empty covers an event that had no handler.
  ds->BeforePost = [previous, &calls](TDataSet& d) {
    calls << QStringLiteral("hook");
    if (previous) previous(d);
  };
  ds->Edit();
  ds->FieldByName(QStringLiteral("MONTO"))->SetAsFloat(1);
  ds->Post();
  ds->Next();
  ds->Delete();
  ds->Append();
  EXPECT_EQ(ds->FieldByName(QStringLiteral("NOMBRE"))->AsString(), QStringLiteral("(nuevo)"));
  ds->Cancel();
  // "hook" comes before "BeforePost" because the new handler logs first and then calls the
  // remembered one.
  EXPECT_EQ(calls, (QStringList{"BeforeEdit", "AfterEdit", "hook", "BeforePost", "AfterPost", "AfterScroll",
                                "BeforeDelete", "AfterDelete", "AfterScroll"}));
  // A BeforePost that raises keeps the record in edit with its values.
  ds->BeforePost = [](TDataSet&) { throw rtl::EDatabaseError(QStringLiteral("no")); };
  ds->Edit();
  ds->FieldByName(QStringLiteral("MONTO"))->SetAsFloat(77);
  EXPECT_THROW(ds->Post(), rtl::EDatabaseError);
  EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
  EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("MONTO"))->AsFloat(), 77);
}

TEST(DataSet, CalculatedAndLookupFields) {
  // Declared before the dataset that points to it, so it is destroyed after it.
  auto lookup = std::make_unique<TClientDataSet>();
  lookup->FieldDefs() = {{QStringLiteral("ID"), TFieldType::ftInteger},
                         {QStringLiteral("TXT"), TFieldType::ftString, 20}};
  lookup->CreateDataSet();
  for (int i = 1; i <= 3; ++i) {
    lookup->Append();
    lookup->Fields()[0]->SetAsInteger(i);
    lookup->Fields()[1]->SetAsString(QStringLiteral("texto %1").arg(i));
    lookup->Post();
  }
  TClientDataSet ds;
  ds.FieldDefs() = {{QStringLiteral("COD"), TFieldType::ftInteger},
                    {QStringLiteral("MONTO"), TFieldType::ftFloat}};
  TField& doble = ds.AddField(QStringLiteral("DOBLE"), TFieldType::ftFloat, 0, TFieldKind::fkCalculated);
  TField& texto = ds.AddField(QStringLiteral("TEXTO"), TFieldType::ftString, 20, TFieldKind::fkLookup);
  texto.LookupDataSet = lookup.get();
  // The current COD is looked up in ID and the TXT of that record becomes the value, so COD 2
  // shows "texto 2".
  texto.KeyFields = QStringLiteral("COD");
  texto.LookupKeyFields = QStringLiteral("ID");
  texto.LookupResultField = QStringLiteral("TXT");
  // The dataset enters dsCalcFields around this handler. Here DOBLE can be written; the same write
  // after the handler has finished raises.
  ds.OnCalcFields = [](TDataSet& d) {
    EXPECT_EQ(d.State(), TDataSetState::dsCalcFields);
    d.FieldByName(QStringLiteral("DOBLE"))->SetAsFloat(d.FieldByName(QStringLiteral("MONTO"))->AsFloat() * 2);
  };
  // The stored columns are added by hand as well, after the computed ones, so fields are taken by
  // name here and not by index.
  ds.AddField(QStringLiteral("COD"), TFieldType::ftInteger);
  ds.AddField(QStringLiteral("MONTO"), TFieldType::ftFloat);
  ds.CreateDataSet();
  ds.Append();
  ds.FieldByName(QStringLiteral("COD"))->SetAsInteger(2);
  ds.FieldByName(QStringLiteral("MONTO"))->SetAsFloat(4.5);
  EXPECT_DOUBLE_EQ(doble.AsFloat(), 9);  // follows the edit
  ds.Post();
  EXPECT_EQ(texto.AsString(), QStringLiteral("texto 2"));
  EXPECT_DOUBLE_EQ(doble.AsFloat(), 9);
  ds.Append();
  ds.FieldByName(QStringLiteral("COD"))->SetAsInteger(3);
  ds.Post();
  // ValueAt counts rows from 0, unlike RecNo. It computes the lookup for the first row while the
  // cursor stays on the second, where the field reads "texto 3".
  EXPECT_EQ(ds.ValueAt(0, texto).toString(), QStringLiteral("texto 2"));  // without moving there
  EXPECT_EQ(texto.AsString(), QStringLiteral("texto 3"));
  EXPECT_THROW(doble.SetAsFloat(1), rtl::EDatabaseError);
}

TEST(DataSet, DisableControlsDefersNotificationsAlsoWhenAnExceptionLeaves) {
  auto ds = MakeDataSet();
  TDataSource source;
  source.SetDataSet(ds.get());
  int changes = 0;
  // Installed after the dataset is attached, so attaching is not counted.
  source.OnDataChange = [&changes](TDataSource&, TField*) { ++changes; };
  try {
    // The guard's destructor enables the controls again while the exception unwinds, before the
    // catch block is entered. A plain pair of calls would leave them disabled.
    TDisableControlsGuard guard(*ds);
    for (ds->First(); !ds->Eof(); ds->Next()) {
    }
    EXPECT_TRUE(ds->ControlsDisabled());
    EXPECT_EQ(changes, 0);
    throw rtl::Exception(QStringLiteral("fallo"));
  } catch (const rtl::Exception&) {
  }
  EXPECT_FALSE(ds->ControlsDisabled());
  EXPECT_EQ(changes, 1);  // one change at the end instead of one per scroll
  // With the controls enabled again, a single move notifies at once.
  ds->First();
  EXPECT_EQ(changes, 2);
}

}  // namespace
