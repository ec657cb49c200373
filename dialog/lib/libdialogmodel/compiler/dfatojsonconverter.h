#pragma once
// DfaToJsonConverter: the JSON view of an automaton: an object with the
// arrays "nodes" ({"name": n, "group": 1} per node in visiting order) and
// "links" ({"source", "target", "value": 4} per link), every value a string,
// written by the property-tree JSON writer in its indented form (an empty
// array comes out as "").
#include <QHash>
#include <boost/property_tree/ptree.hpp>
#include <string>

#include "compiler/dfavisitor.h"

namespace ZE {
namespace Dialog {

class DfaToJsonConverter : public DfaVisitor {
public:
  DfaToJsonConverter() = default;
  ~DfaToJsonConverter() override;

  void visit(DfaNode* node) override;
  std::string getJson() const;

private:
  int xNumber(DfaNode* node);

  boost::property_tree::ptree nodeList;
  boost::property_tree::ptree linkList;
  QHash<DfaNode*, int> numbers;
};

}  // namespace Dialog
}  // namespace ZE
