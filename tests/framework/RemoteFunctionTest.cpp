// The generic remote call against the real provider core on a temporary SQLite file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "appserver/core/LocalAppServer.h"
#include "appserver/core/ServerCore.h"
#include "framework/UCliAncestro.h"
#include "platform/db/TDCOMConnection.h"
#include "rtl/Exceptions.h"
#include "rtl/Variants.h"

namespace {

// Each test gets its own core, database and connection, so a Connector replaced in one test does
// not reach the next.
class RemoteFunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Whatever follows XDG_CONFIG_HOME lands in the temporary folder instead of the user's own
    // configuration.
    qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
    brivel::appserver::ServerSettings settings;
    settings.databaseUrl = QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("brivel.db"));
    settings.keyFile = dir_.filePath(QStringLiteral("server.key"));
    settings.log = [](const QString&) {};
    settings.createDatabase = true;  // a new database in the test's folder
    core_ = std::make_unique<brivel::appserver::ServerCore>(settings);
    // Eco hands its arguments back untouched, so its results show what reached the server and in
    // what order.
    core_->RegisterFunction(QStringLiteral("Eco"),
                            [](brivel::appserver::Session&, const QVariantList& args) { return args; });
    core_->RegisterFunction(QStringLiteral("Siete"), [](brivel::appserver::Session&, const QVariantList&) {
      return QVariantList{7, QStringLiteral("siete")};
    });
    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // as returning void.
    core_->RegisterFunction(QStringLiteral("Falla"),
                            [](brivel::appserver::Session&, const QVariantList&) -> QVariantList {
                              throw rtl::Exception(QStringLiteral("Empresa cerrada"));
                            });
    // The target is ignored: the connection reaches core_ inside this process, with no network
    // between them.
    connection_.Connector = [this](const TConnectTarget&) -> std::unique_ptr<brivel::wire::IAppServer> {
      return brivel::appserver::LocalAppServer::Trusted(*core_);
    };
  }

  // Reorders the parameters for ExecRemoteFunctionTS and returns its status. The tests read 1 as
  // failure and any other value as success, so they do not fix what the success value is.
  int Call(const QString& name, const QVariant& arguments, QString& error, QVariant& results) {
    return TFrmCliAncestro::ExecRemoteFunctionTS(connection_, name, error, results, arguments);
  }

  // Members are destroyed in reverse order: the connection goes first, then the core, and the
  // folder with the database file last.
  QTemporaryDir dir_;
  std::unique_ptr<brivel::appserver::ServerCore> core_;
  TDCOMConnection connection_;
};

}  // namespace

TEST_F(RemoteFunctionTest, ArgumentsTravelInOrderAndResultsComeBackFromIndexZero) {
  struct Case {
    QVariant arguments;
    QVariantList expected;
  } cases[] = {
      {QVariant(), {}},                       // nothing: the request holds only the name
      {QStringLiteral("no es arreglo"), {}},  // a scalar counts as no arguments
      {rtl::VarArrayOf({1, QStringLiteral("dos"), 3.5}), {1, QStringLiteral("dos"), 3.5}},
      {QVariant::fromValue(rtl::VarArray{0, {QStringLiteral("solo")}}), {QStringLiteral("solo")}},
  };
  for (const Case& c : cases) {
    // Starts with stale text, so the empty error checked below proves that a successful call
    // clears it.
    QString error = QStringLiteral("previo");
    QVariant results;
    EXPECT_NE(Call(QStringLiteral("Eco"), c.arguments, error, results), 1);
    EXPECT_EQ(error, QString());
    ASSERT_TRUE(rtl::VarIsArray(results));
    EXPECT_EQ(rtl::VarArrayLowBound(results), 0);
    EXPECT_EQ(rtl::VarArrayItems(results), c.expected);
  }
}

TEST_F(RemoteFunctionTest, ServerErrorTextAndResultsAreSplit) {
  QString error;
  QVariant results;
  EXPECT_NE(Call(QStringLiteral("Siete"), QVariant(), error, results), 1);
  EXPECT_EQ(error, QString());
  EXPECT_EQ(rtl::VarArrayItems(results), (QVariantList{7, QStringLiteral("siete")}));

  // Reuses the variables of the Siete call: results still holds its two items, so the empty array
  // below shows that a failing call replaces them.
  EXPECT_EQ(Call(QStringLiteral("Falla"), QVariant(), error, results), 1);
  EXPECT_EQ(error, QStringLiteral("Empresa cerrada"));  // the server's own text is kept
  EXPECT_TRUE(rtl::VarArrayItems(results).isEmpty());

  // A name that was never registered fails with status 1 too; only the presence of the name in the
  // text is checked, not the wording.
  EXPECT_EQ(Call(QStringLiteral("NoExiste"), QVariant(), error, results), 1);
  EXPECT_TRUE(error.contains(QStringLiteral("NoExiste")));
}

TEST_F(RemoteFunctionTest, AFailedConnectionGivesStatusOneAndTheQuotedName) {
  // Throws while the connection is being made, so no server function is reached.
  connection_.Connector = [](const TConnectTarget&) -> std::unique_ptr<brivel::wire::IAppServer> {
    throw rtl::EDatabaseError(QStringLiteral("Servidor no disponible"));
  };
  QString error;
  QVariant results;
  // The name carries a quote to show that it is doubled inside the quoted name: Fn'X becomes
  // 'Fn''X'. Unlike the text of Falla, which arrives bare, a connection failure is wrapped in a
  // line naming the function.
  EXPECT_EQ(Call(QStringLiteral("Fn'X"), rtl::VarArrayOf({1}), error, results), 1);
  EXPECT_EQ(error,
            QStringLiteral("Error al llamar la función remota 'Fn''X'\r\nError: Servidor no disponible"));

  // The instance method clears what the caller left in the out values.
  TFrmCliAncestro form;
  error = QStringLiteral("viejo");
  results = 5;
  // Eco is registered, but the throwing Connector is still in place, so this call fails as well.
  EXPECT_EQ(form.ExecRemoteFunction(connection_, QStringLiteral("Eco"), error, results, QVariant()), 1);
  EXPECT_TRUE(error.startsWith(QStringLiteral("Error al llamar la función remota 'Eco'")));
}
