#pragma once
// Test support for the automaton tests: a pool of interned elements, a small
// notation for NFA builder streams, and a recording state registry.
//
// Stream notation (tokens separated by blanks):
//   word        push the word element (interned by text); a text without
//               letter, digit or underscore is a punctuation mark, as the
//               element manager makes it
//   _word       the same, captured
//   *           push the wildcard element (_* captured)
//   {  }        open a group / close it as a sequence
//   (  )        open a group / close it as alternatives
//   [  ]        open a group / close it as an optional part
//   R{ R( R[    open a repeated group (closed by } ) ])
//   _{ _( _[ _R{ ...   the same, captured
//   ~name       push the concept element of that name
//   !name       push an element that cannot be produced now (type 19)
//   @first @rand @seq  push the property element of that kind
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/dfastateregistry.h"
#include "compiler/nfa.h"
#include "compiler/nfabuilder.h"
#include "elements/dlgconcept.h"
#include "elements/dlgin.h"
#include "elements/dlgopen.h"
#include "elements/dlgproperty.h"
#include "elements/dlgpunctuation.h"
#include "elements/dlgword.h"

namespace ZE {
namespace Dialog {
namespace test {

// An element that cannot be produced now, like a variable without a value:
// instantiates to type 19 with its name until it is given a `value`, then
// to that text; counts its side effects.
class UnsatisfiedElement : public DlgElement {
public:
  explicit UnsatisfiedElement(const QString& name) : DlgElement(name) {}
  OutputCommand instantiate() override {
    return value.isEmpty() ? OutputCommand(OutputType::Unsatisfied, name_) : OutputCommand(OutputType::Text, value);
  }
  void execute() override { ++executed; }
  bool isType(int code) const override { return code == ElementType::Variable; }
  bool match(const QString&) override { return false; }
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}
  int executed = 0;
  QString value;
};

// Interns elements by text, as the element manager does, and owns them.
class ElementPool {
public:
  DlgWord* word(const QString& text) {
    auto it = words.find(text);
    if (it != words.end()) return it->second.get();
    const bool mark = std::none_of(text.begin(), text.end(),
                                   [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); });
    words[text].reset(mark ? new DlgPunctuation(text) : new DlgWord(text));
    return words[text].get();
  }
  DlgOpen* wildcard() {
    if (!open) open.reset(new DlgOpen(QStringLiteral("*")));
    return open.get();
  }
  DlgConcept* concept(const QString& name) {
    if (!concepts.count(name)) concepts[name].reset(new DlgConcept(name));
    return concepts[name].get();
  }
  UnsatisfiedElement* unsatisfied(const QString& name) {
    if (!blocked.count(name)) blocked[name].reset(new UnsatisfiedElement(name));
    return blocked[name].get();
  }
  DlgProperty* property(int kind) {
    if (!properties.count(kind)) properties[kind].reset(new DlgProperty(kind));
    return properties[kind].get();
  }
  DlgIn* silent(const QString& name) {
    if (!silents.count(name)) silents[name].reset(new DlgIn(name));
    return silents[name].get();
  }

  // Runs one stream of the notation above through `builder`, between
  // `start(ruleId)` and `getResult()`.
  NFA* build(NfaBuilder& builder, const QString& stream, int ruleId) {
    builder.start(ruleId);
    run(builder, stream);
    return builder.getResult();
  }

  void run(NfaBuilder& builder, const QString& stream) {
    const QStringList tokens = stream.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString token : tokens) {
      bool mark = false;
      if (token.size() > 1 && token.startsWith(QLatin1Char('_'))) {
        mark = true;
        token.remove(0, 1);
      }
      if (token == QLatin1String("{") || token == QLatin1String("(") || token == QLatin1String("["))
        builder.openGroup(mark);
      else if (token == QLatin1String("R{") || token == QLatin1String("R(") || token == QLatin1String("R["))
        builder.openRepeatGroup(mark);
      else if (token == QLatin1String("}"))
        builder.closeSequence();
      else if (token == QLatin1String(")"))
        builder.closeAlternative();
      else if (token == QLatin1String("]"))
        builder.closeOptional();
      else if (token == QLatin1String("*"))
        builder.pushElement(wildcard(), mark);
      else if (token.startsWith(QLatin1Char('~')))
        builder.pushElement(concept(token.mid(1)), mark);
      else if (token.startsWith(QLatin1Char('!')))
        builder.pushElement(unsatisfied(token.mid(1)), mark);
      else if (token == QLatin1String("@first"))
        builder.pushElement(property(DlgProperty::First), mark);
      else if (token == QLatin1String("@rand"))
        builder.pushElement(property(DlgProperty::Rand), mark);
      else if (token == QLatin1String("@seq"))
        builder.pushElement(property(DlgProperty::Seq), mark);
      else if (token.startsWith(QLatin1Char('%')))
        builder.pushElement(silent(token.mid(1)), mark);
      else
        builder.pushElement(word(token), mark);
    }
  }

private:
  std::map<QString, std::unique_ptr<DlgWord>> words;
  std::unique_ptr<DlgOpen> open;
  std::map<QString, std::unique_ptr<DlgConcept>> concepts;
  std::map<QString, std::unique_ptr<UnsatisfiedElement>> blocked;
  std::map<int, std::unique_ptr<DlgProperty>> properties;
  std::map<QString, std::unique_ptr<DlgIn>> silents;
};

// Frees an NFA handed out by a builder, nodes and handle.
inline void freeNfa(NFA* nfa) {
  if (!nfa) return;
  nfa->clear();
  delete nfa;
}

// Owns NFAs for the length of a test.
class NfaOwner {
public:
  NfaOwner() = default;
  NfaOwner(const NfaOwner&) = delete;
  NfaOwner& operator=(const NfaOwner&) = delete;
  ~NfaOwner() {
    for (NFA* nfa : owned) freeNfa(nfa);
  }
  NFA* keep(NFA* nfa) {
    owned.push_back(nfa);
    return nfa;
  }

private:
  std::vector<NFA*> owned;
};

// Records every registration, in order, the way the rule manager receives them.
class RecordingRegistry : public DfaStateRegistry {
public:
  void addNode(int ruleId, DfaNode* node) override { calls.append(qMakePair(ruleId, node)); }
  QList<DfaNode*> nodesOf(int ruleId) const {
    QList<DfaNode*> nodes;
    for (const auto& call : calls)
      if (call.first == ruleId) nodes.append(call.second);
    return nodes;
  }
  QList<QPair<int, DfaNode*>> calls;
};

}  // namespace test
}  // namespace Dialog
}  // namespace ZE
