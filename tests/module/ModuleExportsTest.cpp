/*
 * Opens the module library with dlopen and drives it as a host program would, through entry points
 * and exported variables looked up by name. The fixture keeps one library handle for the whole
 * suite and unloads the module after each test. A test loads the module through the BSTR entry or
 * the UTF-16 one, then reads the library's global texts, its token list and the application
 * object's components to see what the load left behind. The library stays open, so its globals
 * keep their values from one load to the next, and a test that loads more than once calls
 * KOpUnLoadDll in between.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "platform/Application.h"
#include "platform/Bstr.h"
#include "platform/WindowHandles.h"
#include "rtl/Exceptions.h"

namespace {

using LoadFn = HWND (*)(HWND, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR);
using LoadWFn = HWND (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                         const char16_t*, const char16_t*, const char16_t*, const char16_t*);
using VoidFn = void (*)();
using ResizeFn = void (*)(int, int);
using HeightFn = void (*)(int);
using ResizeWFn = void (*)(const char16_t*, const char16_t*);
using GetterWFn = const char16_t* (*)(const char16_t**);
using GetterFn = void (*)(BSTR*);
using FormCreateFn = QWidget* (*)(HWND);

// The pointer leads into the string's own zero-terminated buffer, so it is valid only while that
// string lives unchanged. A null QString gives a pointer to an empty text, not a null pointer.
const char16_t* U(const QString& text) {
  return reinterpret_cast<const char16_t*>(text.utf16());
}

// The nine texts of a load, in the order of the entry points.
struct LoadArgs {
  QString protocol = QStringLiteral("TCP");
  QString session = QStringLiteral("S1");
  QString server = QStringLiteral("127.0.0.1:50051");
  QString user = QStringLiteral("DEMO");
  QString password = QStringLiteral("secreta");
  QString userType = QStringLiteral("10CSSNSSNNNN00000000000000000000042");
  // Left null, so a load without criteria is the default and the stored text is expected to be
  // empty.
  QString criteria;
  QString versionAndDate = QStringLiteral("4.2.0;2026-11-30");
};

// The module library, opened once with dlopen like a host does.
class ModuleExports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const QString path = qEnvironmentVariable("BRIVEL_LIB_DIR") + QStringLiteral("/libKGnLgpav.so");
    // RTLD_NOW resolves the functions at once, so an unresolved one fails here with the text of
    // dlerror instead of in the middle of a test. RTLD_LOCAL keeps the library's symbols out of
    // the global lookup, so the tests reach them through this handle.
    library_ = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }

  void SetUp() override {
    ASSERT_NE(library_, nullptr);
    ASSERT_TRUE(config_.isValid());
    // Points the XDG configuration folder at a temporary one made for this test, so settings kept
    // there neither come from nor reach the user's own.
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
  }
  // Also runs after tests that have already unloaded, so it relies on KOpUnLoadDll doing nothing
  // when no module is loaded.
  void TearDown() override { Fn<VoidFn>("KOpUnLoadDll")(); }

  template <class F>
  static F Fn(const char* name) {
    // The cast is unchecked: F must have exactly the entry's parameters and result, because a
    // wrong type compiles and fails only in the call.
    return reinterpret_cast<F>(dlsym(library_, name));
  }
  template <class T>
  static T& Global(const char* name) {
    // T must be the exact type of the exported variable. The reference is to the library's live
    // object, so it shows the value of the latest load, and it stays valid because the fixture
    // does not close the library.
    return *static_cast<T*>(dlsym(library_, name));
  }
  static QString& Text(const char* name) { return Global<QString>(name); }

  HWND LoadPlain(const LoadArgs& a, HWND parent) {
    // The Bstr objects own the strings and live until the function returns, so the raw pointers
    // from get() stay valid throughout the call.
    brivel::Bstr texts[] = {brivel::Bstr(a.protocol), brivel::Bstr(a.session),       brivel::Bstr(a.server),
                            brivel::Bstr(a.user),     brivel::Bstr(a.password),      brivel::Bstr(a.userType),
                            brivel::Bstr(a.criteria), brivel::Bstr(a.versionAndDate)};
    return Fn<LoadFn>("KOpLoadDll")(parent, texts[0].get(), texts[1].get(), texts[2].get(), texts[3].get(),
                                    texts[4].get(), texts[5].get(), texts[6].get(), texts[7].get());
  }
  HWND LoadWide(const LoadArgs& a) {
    return Fn<LoadWFn>("KOpLoadDllW")(nullptr, U(a.protocol), U(a.session), U(a.server), U(a.user),
                                      U(a.password), U(a.userType), U(a.criteria), U(a.versionAndDate));
  }
  // Loads through one entry or the other.
  HWND Load(bool wide, const LoadArgs& a) { return wide ? LoadWide(a) : LoadPlain(a, nullptr); }

  static inline void* library_ = nullptr;
  QTemporaryDir config_;
};

TEST_F(ModuleExports, AllThirteenEntriesAreDefined) {
  // The names are looked up as written, so an entry exported with a C++ mangled name would count
  // as undefined. EXPECT instead of ASSERT lets one run report all absent names.
  for (const char* name :
       {"PFormCreate", "CambiarTamanoW", "CambiarTamano", "CambiarAltura", "getServerPublicTW",
        "getServerNameNetW", "getServerGuidNetW", "KOpLoadDllW", "getServerPublicT", "getServerNameNet",
        "getServerGuidNet", "KOpUnLoadDll", "KOpLoadDll"})
    EXPECT_NE(dlsym(library_, name), nullptr) << name;
}

TEST_F(ModuleExports, NinthArgumentSplitsIntoVersionAndDate) {
  struct Case {
    const char* text;
    const char* version;
    const char* date;
  };
  // The first piece is the version, the second the date, and a third is dropped. The globals
  // outlive an unload, so the second row also shows that a text without a semicolon clears the
  // date left by the first row.
  const Case cases[] = {
      {"4.2.0;2026-11-30", "4.2.0", "2026-11-30"},
      {"4.2.0", "4.2.0", ""},
      {"4.2.0;2026-11-30;basura", "4.2.0", "2026-11-30"},
      {";2026-11-30", "", "2026-11-30"},
      {"", "", ""},
      {"4.2.0;", "4.2.0", ""},
  };
  for (bool wide : {false, true}) {
    for (const Case& c : cases) {
      LoadArgs args;
      args.versionAndDate = QString::fromUtf8(c.text);
      ASSERT_NE(Load(wide, args), nullptr);
      EXPECT_EQ(Text("gStVersionCliente"), QString::fromUtf8(c.version)) << c.text << " wide=" << wide;
      EXPECT_EQ(Text("gStFechaCliente"), QString::fromUtf8(c.date)) << c.text << " wide=" << wide;
      Fn<VoidFn>("KOpUnLoadDll")();
    }
  }
}

TEST_F(ModuleExports, CriteriaAreTokenisedFromACopy) {
  struct Case {
    const char* criteria;
    QStringList tokens;
  };
  // Blanks and tabs separate tokens and a run of them counts once. One leading blank gives an
  // empty first token, yet a text of blanks alone gives none. Quotes are dropped and keep the
  // blanks between them; an opening quote also ends the token before it, so NOM_FILE="acta
  // final.pdf" gives two tokens, and without a closing quote the token runs to the end.
  const Case cases[] = {
      {"NOM_FILE = \"informe de  junio.pdf\"", {"NOM_FILE", "=", "informe de  junio.pdf"}},
      {"COD_EMPR=10", {"COD_EMPR=10"}},
      {" COD_EMPR", {"", "COD_EMPR"}},
      {"A  B\t", {"A", "B"}},
      {"\"solo comillas\"", {"solo comillas"}},
      {"X = \"sin cierre", {"X", "=", "sin cierre"}},
      {"NOM_FILE=\"acta final.pdf\" AND", {"NOM_FILE=", "acta final.pdf", "AND"}},
      {"   ", {}},
  };
  for (bool wide : {false, true}) {
    for (const Case& c : cases) {
      LoadArgs args;
      args.criteria = QString::fromUtf8(c.criteria);
      ASSERT_NE(Load(wide, args), nullptr);
      EXPECT_EQ(Global<QStringList>("gLsTokens"), c.tokens) << c.criteria << " wide=" << wide;
      EXPECT_EQ(Text("gStCriterioIni"), args.criteria) << "the host's criteria stay for the start-up checks";
      Fn<VoidFn>("KOpUnLoadDll")();
    }
  }
}

TEST_F(ModuleExports, LoadStoresEveryStartupTextAndTheWideEntryIgnoresItsFirstArgument) {
  QWidget host;
  const HWND hostWindow = HandleOf(&host);
  LoadArgs args;
  ASSERT_NE(LoadPlain(args, hostWindow), nullptr);
  EXPECT_EQ(Global<HWND>("gHdAdmon"), hostWindow);
  EXPECT_EQ(Application().OwnerWindow(), hostWindow);
  // The first seven texts come from the arguments of the load, with the criteria empty by default.
  // The server identities and the key token are the library's own constants.
  const std::pair<const char*, QString> stored[] = {
      {"gStProtocolo", args.protocol},
      {"gStSesion", args.session},
      {"gStServidor", args.server},
      {"gStUsuarioIni", args.user},
      {"gStClaveIni", args.password},
      {"gStTipoUsuario", args.userType},
      {"gStCriterioIni", QString()},
      {"gStServerGUID", QStringLiteral("{7FEE1370-313A-4963-B17C-7FC81F64B205}")},
      {"gStServerName", QStringLiteral("KGnLgpav.KGnLgPavDmr")},
      {"gStServerGUIDNet", QStringLiteral("{907B211F-16A9-4557-B3AA-A2F27DB79C17}")},
      {"gStServerNameNet", QStringLiteral("KGnLgpavBD.KGnLgpav")},
      {"gStPublicKeyToken", QStringLiteral(BRIVEL_PUBLIC_KEY_TOKEN)},
  };
  for (const auto& [name, value] : stored) EXPECT_EQ(Text(name), value) << name;

  // A second load overwrites the texts; the wide entry never reads its (here null) first argument.
  Fn<VoidFn>("KOpUnLoadDll")();
  LoadArgs other;
  other.protocol = QStringLiteral("DCOM");
  // A null user must replace the DEMO of the first load with an empty text instead of leaving the
  // old value in place.
  other.user = QString();
  ASSERT_NE(LoadWide(other), nullptr);
  EXPECT_EQ(Text("gStProtocolo"), QStringLiteral("DCOM"));
  EXPECT_EQ(Text("gStUsuarioIni"), QString());
  // The wide load passed null as its first argument, so the old window still being here shows that
  // the argument was not stored and that the unload does not reset it.
  EXPECT_EQ(Global<HWND>("gHdAdmon"), hostWindow);
}

TEST_F(ModuleExports, IdentityGettersAnswerTheSameBeforeAndAfterALoad) {
  const QString token = QStringLiteral(BRIVEL_PUBLIC_KEY_TOKEN);
  // Checks the shape of the build's token first, since the getters are then compared with that
  // same value.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(token).hasMatch());
  struct Getter {
    const char* plain;
    const char* wide;
    QString expected;
  };
  const Getter getters[] = {
      {"getServerPublicT", "getServerPublicTW", token},
      {"getServerNameNet", "getServerNameNetW", QStringLiteral("KGnLgpavBD.KGnLgpav")},
      {"getServerGuidNet", "getServerGuidNetW", QStringLiteral("{907B211F-16A9-4557-B3AA-A2F27DB79C17}")},
  };
  // The round without a load must come first, because the second one leaves the module loaded
  // until TearDown.
  for (bool loaded : {false, true}) {
    if (loaded) {
      ASSERT_NE(LoadWide(LoadArgs{}), nullptr);
    }
    for (const Getter& g : getters) {
      brivel::Bstr value(QStringLiteral("valor anterior"));  // a var parameter already holding text
      Fn<GetterFn>(g.plain)(value.out());
      EXPECT_EQ(value.toQString(), g.expected) << g.plain;
      Fn<GetterFn>(g.plain)(nullptr);  // no target: nothing to assign

      const char16_t* out = nullptr;
      const char16_t* result = Fn<GetterWFn>(g.wide)(&out);
      EXPECT_EQ(out, result);
      EXPECT_EQ(brivel::WideToQString(result), g.expected) << g.wide;
      // Pointers are compared here, not texts: a null target is accepted, and the repeated call
      // returns the same buffer, so the wide getters do not allocate a new string for each call.
      EXPECT_EQ(Fn<GetterWFn>(g.wide)(nullptr), result);
    }
  }
}

TEST_F(ModuleExports, LoadCreatesDataModuleThenFormAndUnloadFreesBoth) {
  Fn<VoidFn>("KOpUnLoadDll")();  // without a load: nothing happens
  Fn<ResizeFn>("CambiarTamano")(600, 800);
  Fn<HeightFn>("CambiarAltura")(400);

  QPointer<QWidget> previous;
  HWND previousHandle = nullptr;
  // The second round shows that a load after an unload builds new objects under a new handle.
  for (int round = 0; round < 2; ++round) {
    const HWND handle = LoadWide(LoadArgs{});
    // A QPointer turns null when its object is destroyed, which is how the checks after the unload
    // see that the form and the data module were freed.
    QPointer<QWidget> form = WidgetOf(handle);
    ASSERT_FALSE(form.isNull());
    EXPECT_NE(handle, previousHandle);
    EXPECT_TRUE(previous.isNull());
    EXPECT_STREQ(form->metaObject()->className(), "TFrmGnLgpav");
    EXPECT_TRUE(form->inherits("TfrmFormaMaestro"));
    EXPECT_EQ(form->objectName(), QStringLiteral("FrmGnLgpav"));
    // Both belong to the application object, the data module first.
    const QList<QObject*> components = Application().Components();
    const auto dataModuleAt = std::find_if(components.begin(), components.end(), [](QObject* c) {
      return c->objectName() == QStringLiteral("DtmGnLgpav");
    });
    ASSERT_NE(dataModuleAt, components.end());
    EXPECT_LT(dataModuleAt - components.begin(), components.indexOf(form.data()));
    QPointer<QObject> dataModule = *dataModuleAt;

    struct Resize {
      std::function<void()> call;
      int maxHeight;
      int maxWidth;
    };
    // Height comes first, then width; the form's limits are 18 less in height and 2 less in width,
    // so 600 and 800 give 582 and 798. CambiarAltura changes the height alone, so 798 stays. The
    // last row shows that blanks around a number are accepted.
    const Resize resizes[] = {
        {[] { Fn<ResizeFn>("CambiarTamano")(600, 800); }, 582, 798},
        {[] { Fn<HeightFn>("CambiarAltura")(400); }, 382, 798},
        {[] { Fn<ResizeWFn>("CambiarTamanoW")(u"300", u"500"); }, 282, 498},
        {[] { Fn<ResizeWFn>("CambiarTamanoW")(u" 310 ", u"510"); }, 292, 508},
    };
    for (const Resize& r : resizes) {
      r.call();
      EXPECT_EQ(form->maximumHeight(), r.maxHeight);
      EXPECT_EQ(form->maximumWidth(), r.maxWidth);
    }
    EXPECT_THROW(Fn<ResizeWFn>("CambiarTamanoW")(u"alto", u"500"), rtl::EConvertError);
    // The height 300 is valid here and alone would give 282. That the maximum stays 292 shows that
    // both texts are converted before either limit is applied.
    EXPECT_THROW(Fn<ResizeWFn>("CambiarTamanoW")(u"300", nullptr), rtl::EConvertError);
    EXPECT_EQ(form->maximumHeight(), 292) << "a failed conversion changes nothing";

    Fn<VoidFn>("KOpUnLoadDll")();
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(dataModule.isNull());
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(Application().Components().contains(form.data()));
    Fn<ResizeFn>("CambiarTamano")(600, 800);  // after the unload: nothing to resize
    previousHandle = handle;
  }
}

TEST_F(ModuleExports, FormCreateGivesABareMasterFormAndTouchesNoStartupText) {
  LoadArgs args;
  ASSERT_NE(LoadWide(args), nullptr);
  QWidget owner;
  const HWND ownerHandle = HandleOf(&owner);
  // The caller owns the returned form. It is declared after owner, so it is destroyed first.
  std::unique_ptr<QWidget> form(Fn<FormCreateFn>("PFormCreate")(ownerHandle));
  ASSERT_NE(form, nullptr);
  EXPECT_STREQ(form->metaObject()->className(), "TfrmFormaMaestro");
  // The call does change the application's owner window, even with the module loaded, while the
  // start-up texts of that load stay as they were.
  EXPECT_EQ(Application().OwnerWindow(), ownerHandle);
  EXPECT_EQ(Text("gStProtocolo"), args.protocol);
  EXPECT_EQ(Text("gStTipoUsuario"), args.userType);
  EXPECT_EQ(form->size(), QSize(866, 554));
}

}  // namespace
