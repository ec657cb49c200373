#include "generation/nfainstantiator.h"

#include <QVector>

#include "compiler/nfa.h"
#include "compiler/nfanode.h"
#include "elements/dlgelement.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.NfaInstantiator");

NfaInstantiator::NfaInstantiator() { reset(); }

NfaInstantiator::NfaInstantiator(NFA* nfa) : nfa(nfa) { reset(); }

NfaInstantiator::~NfaInstantiator() = default;

void NfaInstantiator::setNfa(NFA* newNfa) {
  nfa = newNfa;
  reset();
}

void NfaInstantiator::reset() {
  if (!nfa || !nfa->start) {
    // Nothing to walk; a state left over from another automaton must not be
    // read again.
    root = NfaInstantiatorState();
    return;
  }
  root = NfaInstantiatorState(nfa->start, 2, QVector<NfaNode*>());
  root.expand();
  root.backtrack = true;
}

void NfaInstantiator::deleteNfa() {
  if (!nfa) return;
  nfa->clear();
  delete nfa;
  // Forgotten at once, so a second call cannot free it again.
  nfa = nullptr;
  root = NfaInstantiatorState();
}

std::string NfaInstantiator::toString() const { return nfa ? nfa->toString() : std::string(); }

bool NfaInstantiator::instantiate(QList<OutputCommand>& out, bool markScope) {
  if (!nfa || !nfa->start) return false;
  QList<NfaInstantiatorState*> path;
  bool completed = false;
  try {
    completed = xTraverse(path);
  } catch (...) {
    // An element threw (a robot memory read): the attempt ends as a failed
    // one does, taking back what the path bound, and the error goes on. Not
    // in a destructor: taking back an assignment renders its name, which
    // may throw too.
    for (int i = path.size() - 1; i >= 0; --i) path.at(i)->abandon();
    throw;
  }
  if (completed) {
    xCollectOutputs(path, out);
    if (out.isEmpty()) return false;
    if (markScope) out.append(OutputCommand(OutputType::Scope, QStringLiteral("scope")));
    return true;
  }
  // States still on the path (a walk cut short) gave no output either.
  for (int i = path.size() - 1; i >= 0; --i) path.at(i)->abandon();
  out = QList<OutputCommand>();
  return false;
}

void NfaInstantiator::generateSentence(QString& text, bool renderAnimatedSpeech) {
  QList<OutputCommand> commands;
  instantiate(commands, true);
  QString rendered;
  for (const OutputCommand& command : qAsConst(commands)) {
    QString item;
    if (command.getType() == OutputType::Text)
      item = command.getArgument(0);
    else if (command.getType() == OutputType::AnimatedSpeech && renderAnimatedSpeech)
      item = command.getArgument(0) + QLatin1Char('(') + command.getArgument(1) + QLatin1Char(')');
    else
      continue;
    if (!rendered.isEmpty()) rendered += QLatin1Char(' ');
    rendered += item;
  }
  rendered.replace(QStringLiteral(" ' "), QStringLiteral("'"));
  rendered.replace(QStringLiteral(" - "), QStringLiteral("-"));
  rendered.replace(QStringLiteral(" : "), QStringLiteral(":"));
  text += rendered;
}

bool NfaInstantiator::enumerateNext(QList<DlgElement*>& elements) {
  // Only the automaton's shape decides: listing paths runs no element.
  for (;;) {
    if (!root.hasWayOn()) return false;
    QList<NfaInstantiatorState*> path;
    QList<DlgElement*> found;
    bool looped = false;
    NfaInstantiatorState* state = &root;
    while (state && !state->successors.isEmpty() && state->node) {
      if (state->node->isLoop()) {
        // A path through the edge back to a repetition's start would go on
        // for ever: it is no path of its own, the next alternative is tried.
        looped = true;
        break;
      }
      if (DlgElement* element = state->node->getElement()) found.append(element);
      path.append(state);
      state = state->currentChild();
    }
    for (int i = path.size() - 1; i >= 0; --i) {
      path.at(i)->stepIndex();
      if (path.at(i)->hasWayOn()) break;
    }
    if (!looped) {
      elements.append(found);
      return true;
    }
  }
}

bool NfaInstantiator::xTraverse(QList<NfaInstantiatorState*>& path) {
  root.clearExhausted();
  NfaInstantiatorState* current = &root;
  QVector<NfaInstantiatorState*> stack;
  path.append(current);
  stack.append(current);
  bool usable = current->enter();
  bool leaf = current->isLeaf();
  while (!stack.isEmpty()) {
    if (usable) {
      current = current->currentChild();
      if (!current) {
        XU_LOG_ERROR(kLog) << "Something went wrong, instantiation failed";
        return false;
      }
      path.append(current);
      stack.append(current);
      usable = current->enter();
      leaf = current->isLeaf();
    } else {
      NfaInstantiatorState* popped = stack.takeLast();
      if (!popped) {
        XU_LOG_ERROR(kLog) << "Something went wrong, instantiation failed";
        return false;
      }
      popped->advance(leaf);
      if (!leaf) {
        path.removeLast();
        if (popped->backtrack && popped->isUsable()) {
          // The same attempt goes on with the state's next successor.
          usable = true;
          stack.append(popped);
          path.append(popped);
          current = popped;
        } else {
          popped->abandon();
        }
      }
    }
  }
  return leaf;
}

void NfaInstantiator::xCollectOutputs(const QList<NfaInstantiatorState*>& path, QList<OutputCommand>& out) {
  for (NfaInstantiatorState* state : path) {
    if (state->command.getType() != OutputType::None) out.append(state->command);
    state->command = OutputCommand();
    state->produced = false;
  }
}

}  // namespace Dialog
}  // namespace ZE
