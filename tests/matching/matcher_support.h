#pragma once
// Test support for the matchers: automata built by hand from a model's real
// elements (no parser, no compiler), and inputs tokenized by the model's
// tokenizer.
//
// Path notation (tokens separated by blanks), each token one link:
//   word         the word element
//   *            the wildcard, then a wildcard loop on its target (as the
//                compiler builds a wildcard); *1 a single wildcard link
//   ~name        the concept of that name (see `concept`)
//   e:name       the event of that name
//   ^less ^exact the priority and exact markers
//   ^ctx=text    a context element whose output's first argument is `text`
//   ^set=v=x     an assignment of x to variable v, owned by the path's rule
//   ?            (any punctuation) the punctuation element
// A leading "_" captures the link's words for the path's rule under the next
// variable number (1, 2, ...). Paths from one node share links with equal
// elements, so several rules make one deterministic automaton.
#include <QString>
#include <QStringList>
#include <boost/make_shared.hpp>
#include <memory>
#include <vector>

#include "compiler/dfa.h"
#include "compiler/dfanode.h"
#include "compiler/modelrule.h"
#include "compiler/nfa.h"
#include "compiler/rulemanager.h"
#include "elements/dlgaffectation.h"
#include "elements/dlgconcept.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgexact.h"
#include "elements/dlgpriority.h"
#include "elements/dlgfunction.h"
#include "elements/dlgword.h"
#include "elements/tokenizer.h"

namespace ZE {
namespace Dialog {
namespace test {

class HandModel {
public:
  HandModel()
      : rules(boost::make_shared<RuleManager>()),
        elements(boost::make_shared<DlgElementManager>(DataManagerPtr(), rules)),
        tokenizer(elements) {
    rules->newRuleTree(QStringLiteral("enu"), QStringLiteral("hand"));
    start = node();
  }
  ~HandModel() { rules->clearNodes(); }
  HandModel(const HandModel&) = delete;
  HandModel& operator=(const HandModel&) = delete;

  DFA automaton() const { return DFA(start); }

  // A new active rule (type 2, model 4 unless given) with that priority.
  ModelRule* rule(int priority = 4, int type = RuleType::Trigger) {
    ModelRule* made = rules->createRule(0, rules->getRuleCount() + 1, type, 0, RuleModel::Standard);
    made->setActive(true);  // activation computes a priority: set ours afterwards
    made->setPriority(priority);
    return made;
  }

  // Adds the path from the start node (or `from`), accepting `rule` at its end.
  DfaNode* add(const QString& path, ModelRule* accepted) { return add(start, path, accepted, nodes); }

  // The concept `name` whose automaton accepts each path for a concept rule.
  DlgConcept* concept(const QString& name, const QStringList& paths) {
    DlgConcept* made = elements->getConcept(name, QStringLiteral("enu"));
    ModelRule* owner = rule(0, RuleType::Concept);
    made->setRuleId(owner->getId());
    // The concept owns its automaton and frees it with itself.
    Nodes built;
    DfaNode* conceptStart = node(&built);
    for (const QString& path : paths) add(conceptStart, path, owner, built);
    for (auto& each : built) each.release();
    made->setDfa(DFA(conceptStart));
    return made;
  }

  TokenizedInput input(const QString& text) { return tokenizer.tokenize(text, QStringLiteral("enu")); }

  DlgWord* word(const QString& text) { return elements->getWord(text, QStringLiteral("enu")); }

  RuleManagerPtr rules;
  boost::shared_ptr<DlgElementManager> elements;
  Tokenizer tokenizer;
  DfaNode* start = nullptr;

private:
  using Nodes = std::vector<std::unique_ptr<DfaNode>>;

  DfaNode* node(Nodes* owner = nullptr) {
    Nodes& list = owner ? *owner : nodes;
    list.emplace_back(new DfaNode);
    list.back()->reserveLinks(64);
    list.back()->setRuleActive(true);
    return list.back().get();
  }

  DfaNode* add(DfaNode* from, const QString& path, ModelRule* accepted, Nodes& owner) {
    DfaNode* at = from;
    int mark = 0;
    for (QString token : path.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      CaptureTable capture;
      if (token.size() > 1 && token.startsWith(QLatin1Char('_'))) {
        token.remove(0, 1);
        capture.insert(accepted->getId(), static_cast<qint8>(++mark));
      }
      const bool loop = token == QLatin1String("*");
      DlgElement* element = xElement(token, accepted);
      at = xFollow(at, element, capture, owner);
      if (loop) {
        bool hasLoop = false;
        for (const DfaLink& link : at->getLinks()) hasLoop |= link.target == at && link.edge.element == element;
        if (!hasLoop) at->addLink(element, at, capture);
      }
    }
    if (!at->getRuleIds().contains(accepted->getId())) at->addRuleId(accepted->getId());
    return at;
  }

  DfaNode* xFollow(DfaNode* from, DlgElement* element, const CaptureTable& capture, Nodes& owner) {
    for (DfaLink& link : from->editLinks())
      if (link.edge.element == element && link.target != from) {
        for (auto it = capture.constBegin(); it != capture.constEnd(); ++it)
          link.edge.variables.insert(it.key(), it.value());
        return link.target;
      }
    DfaNode* target = node(&owner);
    from->addLink(element, target, capture);
    return target;
  }

  DlgElement* xElement(const QString& token, ModelRule* owner) {
    if (token == QLatin1String("*") || token == QLatin1String("*1"))
      return elements->get(QStringLiteral("*"), ElementType::Open);
    if (token.startsWith(QLatin1Char('~')))
      return elements->getConcept(token.mid(1), QStringLiteral("enu"));
    if (token.startsWith(QLatin1String("e:")))
      return elements->get(token.mid(2), ElementType::Event);
    if (token == QLatin1String("^less")) return elements->getPriority();
    if (token == QLatin1String("^exact")) return elements->getExact();
    if (token.startsWith(QLatin1String("^ctx="))) {
      DlgFunction* context = elements->createFunction(QStringLiteral("context"), 78, token);
      context->addArgument(xWordAutomaton(token.mid(5)));
      return context;
    }
    if (token.startsWith(QLatin1String("^set="))) {
      const QStringList parts = token.mid(5).split(QLatin1Char('='));
      DlgAffectation* affectation = elements->createAffectation(token, owner->getId(), QString());
      affectation->addArgument(xWordAutomaton(parts.value(0)));
      affectation->addArgument(xWordAutomaton(parts.value(1)));
      return affectation;
    }
    return word(token);
  }

  NFA* xWordAutomaton(const QString& text) {
    NFA* nfa = new NFA(word(text), 1);
    nfa->close();
    return nfa;
  }

  Nodes nodes;
};

}  // namespace test
}  // namespace Dialog
}  // namespace ZE
