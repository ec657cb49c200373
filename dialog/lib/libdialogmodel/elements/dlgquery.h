#pragma once
// DlgQuery: the knowledge functions "queryKnowledge" (id 70),
// "containsKnowledge" (71) and "requiredInfos" (73), type code 22.
//
// Contract:
// - Its three arguments render to a subject, a predicate and an object; the
//   element asks the knowledge service ("query", "contains",
//   "getRequiredInfos", each with "com.vormelund.learning" and the triple).
// - A query or required-information request answers a text command with the
//   (first) text of the answer; a containment test that holds answers the
//   element's own function command (type 71).
// - Everything else answers the unsatisfied command (19) with the element's
//   name: no service, not exactly three arguments ("Invalid query"), an empty
//   or negative answer, a call that fails or does not answer in time
//   (see RemoteCall).
// - `match("")` instantiates, so it calls the service.
#include "elements/dlgfunction.h"

namespace ZE {
namespace Dialog {

class DlgQuery : public DlgFunction {
public:
  static constexpr int kQueryId = 70;
  static constexpr int kContainsId = 71;
  static constexpr int kRequiredInfosId = 73;

  DlgQuery() = default;
  DlgQuery(const QString& name, int functionId, ServicePtr knowledgeService, const QString& text);
  ~DlgQuery() override;

  OutputCommand instantiate() override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  void setServices(const DataManagerPtr&, const ServicePtr& knowledgeService, const ServicePtr&) override;

  template <class Archive>
  friend void serialize(Archive& ar, DlgQuery& query, const unsigned int version);

private:
  OutputCommand xUnsatisfied() const;

  ServicePtr knowledgeService_;
};

}  // namespace Dialog
}  // namespace ZE
