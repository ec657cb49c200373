/*
 * Answers a knowledge function by rendering its three arguments into a subject, a predicate and an
 * object, then sending them after a fixed domain string to the knowledge service through a
 * RemoteCall. The function id picks the remote method and decides how the reply becomes an output
 * command. Every failure path returns the same unsatisfied command carrying the element's name,
 * and match runs the whole request, so each match costs one remote call.
 */
#include "elements/dlgquery.h"

#include <string>
#include <vector>

#include "elements/remotecall.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("DlgQuery");

namespace {
const std::string kDomain = "com.vormelund.learning";
}  // namespace

DlgQuery::DlgQuery(const QString& name, int functionId, ServicePtr knowledgeService, const QString& text)
    : DlgFunction(name, functionId, text), knowledgeService_(std::move(knowledgeService)) {}

DlgQuery::~DlgQuery() = default;

OutputCommand DlgQuery::xUnsatisfied() const { return OutputCommand(OutputType::Unsatisfied, name_); }

OutputCommand DlgQuery::instantiate() {
  // Checked before rendering, so a missing or invalid service skips argument rendering and logging
  // altogether.
  if (!knowledgeService_ || !knowledgeService_->isValid())
    return xUnsatisfied();
  const QStringList arguments = xRenderArguments();
  if (arguments.size() != 3) {
    XU_LOG_ERROR(kLog) << "Invalid query";
    return xUnsatisfied();
  }
  const std::string subject = arguments.at(0).toStdString();
  const std::string predicate = arguments.at(1).toStdString();
  const std::string object = arguments.at(2).toStdString();
  // The domain string always goes first, then the triple in argument order; all three remote
  // methods receive this same list.
  const std::vector<xu::AnyReference> callArguments = {
      xu::AnyReference::from(kDomain), xu::AnyReference::from(subject),
      xu::AnyReference::from(predicate), xu::AnyReference::from(object)};
  const RemoteCall remote(kLog, "ZE::Dialog::DlgQuery::instantiate");

  switch (functionId_) {
    case kQueryId: {
      XU_LOG_INFO(kLog) << "Query: " << " subject: " << arguments.at(0) << " predicate: "
                        << arguments.at(1) << " object: " << arguments.at(2);
      const auto answer = remote.callAs<std::vector<std::string>>(knowledgeService_, "query", callArguments);
      // Only the first returned text is used; a reply whose first text is empty counts as no
      // answer.
      if (!answer || answer->empty() || answer->front().empty())
        return xUnsatisfied();
      return OutputCommand(OutputType::Text, QString::fromStdString(answer->front()));
    }
    case kContainsId: {
      XU_LOG_INFO(kLog) << "Verify: " << " subject: " << arguments.at(0) << " predicate: "
                        << arguments.at(1) << " object: " << arguments.at(2);
      const auto answer = remote.callAs<bool>(knowledgeService_, "contains", callArguments);
      if (!answer || !*answer)
        return xUnsatisfied();
      // A containment that holds answers the base function command rather than a text.
      return DlgFunction::instantiate();
    }
    case kRequiredInfosId: {
      const auto answer = remote.callAs<std::string>(knowledgeService_, "getRequiredInfos", callArguments);
      if (!answer || answer->empty())
        return xUnsatisfied();
      return OutputCommand(OutputType::Text, QString::fromStdString(*answer));
    }
    // Any other function id is unsatisfied, but only after the arguments were rendered and
    // counted.
    default:
      return xUnsatisfied();
  }
}

bool DlgQuery::isType(int code) const { return code == ElementType::Query; }

bool DlgQuery::match(const QString& word) {
  return word.isEmpty() && instantiate().getType() != OutputType::Unsatisfied;
}

void DlgQuery::setServices(const DataManagerPtr&, const ServicePtr& knowledgeService, const ServicePtr&) {
  knowledgeService_ = knowledgeService;
}

}  // namespace Dialog
}  // namespace ZE
