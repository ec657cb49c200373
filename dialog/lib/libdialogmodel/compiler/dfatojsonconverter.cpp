/*
 * Turns an automaton into JSON for a graph view: one node entry per visited node and one link
 * entry per outgoing link. Numbers come from a table shared by sources and targets, so a link's
 * target number matches the node entry written when that node is visited.
 */
#include "compiler/dfatojsonconverter.h"

#include <boost/property_tree/json_parser.hpp>
#include <sstream>
#include <utility>
#include <vector>

#include "compiler/dfanode.h"

namespace ZE {
namespace Dialog {

DfaToJsonConverter::~DfaToJsonConverter() = default;

int DfaToJsonConverter::xNumber(DfaNode* node) {
  auto it = numbers.constFind(node);
  // A new node takes the table's size, so the first node asked for is 0, the next new one 1.
  if (it == numbers.constEnd()) it = numbers.insert(node, numbers.size());
  return *it;
}

void DfaToJsonConverter::visit(DfaNode* node) {
  const int number = xNumber(node);
  boost::property_tree::ptree entry;
  entry.put("name", number);
  entry.put("group", 1);
  nodeList.push_back(std::make_pair(std::string(), entry));
  const std::vector<DfaLink> links = node->getLinks();
  for (const DfaLink& link : links) {
    boost::property_tree::ptree linkEntry;
    linkEntry.put("source", number);
    // A target may be numbered here before its own visit; it keeps that number.
    linkEntry.put("target", xNumber(link.target));
    linkEntry.put("value", 4);
    linkList.push_back(std::make_pair(std::string(), linkEntry));
  }
}

std::string DfaToJsonConverter::getJson() const {
  boost::property_tree::ptree root;
  root.add_child("nodes", nodeList);
  root.add_child("links", linkList);
  std::ostringstream out;
  // The last argument selects the indented output.
  boost::property_tree::write_json(out, root, true);
  return out.str();
}

}  // namespace Dialog
}  // namespace ZE
