#pragma once
// DlgSparql: the "sparql" function (id 77), type code 22. Its one argument
// is a SPARQL select query written in the topic; memory variables in it,
// written "ze:$" + name, are filled in from the data manager before the query
// goes to the knowledge service ("sparqlQuery").
//
// Contract:
// - Variables are filled in one left-to-right pass. A name runs from "ze:$"
//   over letters, digits, "_", "-", "/" and "@", and ends on a letter, digit
//   or "_" (so "ze:$who." and "ze:$who}" both name "who", and "ze:$who" never
//   touches "ze:$whoever").
//   "$" + name is replaced by the value as the local part of the prefixed
//   name "ze:..." (characters the grammar allows only escaped get a
//   backslash), so the query still names the resource. A value that no local
//   part can hold (a blank, a quote, a brace...) is logged at level 2 and no
//   query is sent, so no memory value can change the structure of the query.
//   An empty value leaves "ze:" alone. Text outside variables is sent as
//   written.
// - The answer's rows become the arguments of a text command, in order.
// - Answers the unsatisfied command (19) with the element's name when there is
//   no knowledge service, the call has not exactly one argument ("Invalid
//   query"), the query holds no "select" (any case), the query holds a
//   variable but there is no data manager to fill it or a value that cannot
//   be written as a name, the answer is empty, or
//   the call fails or does not answer in time (see RemoteCall).
// - `match("")` instantiates, so it sends the query.
#include "elements/dlgfunction.h"

namespace ZE {
namespace Dialog {

class DlgSparql : public DlgFunction {
public:
  static constexpr int kSparqlId = 77;

  DlgSparql() = default;
  DlgSparql(const QString& name, int functionId, ServicePtr knowledgeService, const QString& text,
            DataManagerPtr dataManager);
  ~DlgSparql() override;

  OutputCommand instantiate() override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  void setServices(const DataManagerPtr& dataManager, const ServicePtr& knowledgeService,
                   const ServicePtr&) override;

  // The query with its variables filled from `dataManager` (which must be
  // set when the query holds a variable); false when a value cannot be written.
  static bool fillVariables(const QString& query, const DataManager* dataManager, QString& filled);
  // `value` as the local part of a SPARQL prefixed name; false when it cannot be one.
  static bool localName(const QString& value, QString& local);

  template <class Archive>
  friend void serialize(Archive& ar, DlgSparql& sparql, const unsigned int version);

private:
  OutputCommand xUnsatisfied() const;

  ServicePtr knowledgeService_;
  DataManagerPtr dataManager_;
};

}  // namespace Dialog
}  // namespace ZE
