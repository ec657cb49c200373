// A fixture topic whose rules call the knowledge and user-information
// services and the wiki, compiled by the model builder: the real element
// classes are created and the outputs carry the scripted answers.
#include <gtest/gtest.h>

#include "../compiler/modelbuilder_support.h"
#include "elements/dlggetuserinfo.h"
#include "elements/dlgquery.h"
#include "elements/dlgsparql.h"
#include "elements/wiki/wikifunction.h"
#include "elements/wiki/wikilookup.h"
#include "runtime_support.h"
#include "service_support.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

class ParsedServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Nothing here may reach a wiki: a request would go to a closed local port.
    WikiEndpoint endpoint;
    endpoint.connectHost = QStringLiteral("127.0.0.1");
    endpoint.port = QStringLiteral("9");
    WKParser::setEndpoint(endpoint);
    model.elements->setServices(data, knowledge.handle(), userInfo.handle());
    model.load("service_elements_enu.top");
  }
  void TearDown() override { WKParser::setEndpoint(WikiEndpoint()); }
  // The text arguments of a rule's output, "failed" when the walk is cut.
  QStringList output(int ruleId) {
    QList<OutputCommand> commands;
    if (!model.rules->get(ruleId)->getOutput(commands)) return {"failed"};
    QStringList texts;
    for (const OutputCommand& command : commands)
      if (command.getType() != OutputType::Group && command.getType() != 10 && command.getType() != 42)
        texts << QString::number(command.getType()) + ":" + command.getArguments().join(',');
    return texts;
  }

  ScriptedService knowledge{"Knowledge"};
  ScriptedService userInfo{"UserInfo"};
  DataManagerPtr data = makeDataManager();
  CompilingModel model;
};

TEST_F(ParsedServicesTest, EveryCallCreatesItsElementClass) {
  QStringList classes;
  for (DlgFunction* function : model.elements->getFunctions()) {
    if (dynamic_cast<DlgQuery*>(function))
      classes << QString("query %1").arg(function->getFunctionId());
    else if (dynamic_cast<DlgSparql*>(function))
      classes << "sparql";
    else if (dynamic_cast<DlgGetUserInfo*>(function))
      classes << QString("user %1").arg(function->getFunctionId());
    else if (auto* wiki = dynamic_cast<DlgWiki*>(function))
      classes << "wiki " + wiki->getLanguage();
  }
  EXPECT_EQ(classes, (QStringList{"query 70", "query 71", "query 73", "sparql", "user 81", "user 82", "wiki enu"}));
}

TEST_F(ParsedServicesTest, OutputsCarryTheServicesAnswers) {
  knowledge.answer("query", texts({"France"}));
  knowledge.answer("contains", xu::AnyValue::from(true));
  knowledge.answer("sparqlQuery", texts({"tea", "cake"}));
  userInfo.answer("get", xu::AnyValue::from(std::string("Ann")));
  userInfo.answer("getType", xu::AnyValue::from(std::string("string")));
  userInfo.answer("has", xu::AnyValue::from(true));
  storeMemory(*data, "who", "paul");
  EXPECT_EQ(output(0), QStringList{"1:France"});
  EXPECT_EQ(output(1), (QStringList{"71:paris,capitalOf,france", "1:yes"}));
  EXPECT_EQ(output(2), QStringList{"failed"});  // the service has no answer for it
  EXPECT_EQ(output(3), QStringList{"1:tea,cake"});
  EXPECT_EQ(knowledge.calls().back().arguments,
            std::vector<std::string>{" select ?x where {ze:paul ze:likes ?x} "});
  EXPECT_EQ(output(4), (QStringList{"1:Ann", "82:age"}));
  EXPECT_EQ(output(5), QStringList{"failed"});  // no current input to look up
}

}  // namespace
