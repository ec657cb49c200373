#pragma once
// MarkovGeneratorPrivate: the chain and the cached problems of a
// MarkovGenerator (see there for the contract).
//
// Learning brackets a sentence with "<s>" and two "</s>" (so that "</s>"
// follows itself and a sequence may end early, filling the positions left
// with end markers). The problem of a length has "<s>" at position 0, every
// known word at each of the `length` positions after it, and "</s>" last.
#include <QHash>
#include <QString>
#include <QStringList>
#include <random>

#include "generation/markovcsp.h"
#include "generation/markovnode.h"

namespace ZE {
namespace Dialog {

class MarkovGeneratorPrivate {
public:
  static const QString kStart;  // "<s>"
  static const QString kEnd;    // "</s>"

  MarkovGeneratorPrivate();
  // A deep copy: its own nodes and problems, the same knowledge and random state.
  MarkovGeneratorPrivate(const MarkovGeneratorPrivate& other);
  MarkovGeneratorPrivate& operator=(const MarkovGeneratorPrivate&) = delete;

  void addSentence(const QStringList& words);
  QStringList generate(int length);

  // The problem of `length`, solved for arc consistency and cached on first
  // use; throws when no sequence fits (nothing is cached then).
  MarkovCsp xGetCsp(int length);
  void xLearn(const QStringList& words);
  // The node of `word`, created when absent.
  MarkovNodePtr xGetNode(const QString& word);
  // Every word node sorted by word, with its contexts.
  QString toString() const;

  int order = 2;
  QHash<QString, MarkovNodePtr> nodes;
  QHash<int, MarkovCsp> csps;
  std::mt19937 random;
};

}  // namespace Dialog
}  // namespace ZE
