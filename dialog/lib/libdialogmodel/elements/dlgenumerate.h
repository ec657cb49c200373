#pragma once
// DlgEnumerate: the "enumerate" (id 23) and "size" (id 24) functions
// (type codes 9 and 10). Each argument comes with a DFA (`addDfa`, in
// argument order) that the element owns and walks in link order.
//
// Contract:
// - "enumerate" lists the sentences of its first argument: each one is
//   written to robot memory under "Dialog/Enumerate/" + its index in this
//   call (from 1) and under "Dialog/Enumerate/Last"; "Dialog/Enumerate/Count"
//   gets the number written plus one. The answer is a text command of the
//   sentences joined by " \pau=1000\ ", with the function's source text.
// - A second argument caps the sentences per call; successive calls go on
//   where the previous one stopped and start over once the sentences are
//   used up (the call that meets the end resets the walk). Without a cap the
//   walk starts over at every call, also after a call an exception ended (an
//   element of the walk may throw: a robot memory read); with one, such a
//   call leaves the walk after the sentences it wrote. `restartWalks` starts
//   the walks over (a concept they walk through gets new content).
// - "size" answers the number of non-empty sentences of its only argument
//   and writes nothing; it needs no data manager.
// - Sentences rendering as empty text are neither written nor answered.
// - Whatever cannot be answered (no argument, a cap that is not an integer,
//   no sentence, "size" without exactly one argument, no data manager or one
//   without a robot memory for "enumerate", another id) answers type 19 with
//   the element's name; a cap that is not an integer and a missing data
//   manager or memory write nothing.
#include <QList>

#include "elements/dlgfunction.h"
#include "generation/dfainstantiator.h"

namespace ZE {
namespace Dialog {

class DlgEnumerate : public DlgFunction {
public:
  static constexpr int kEnumerateId = 23;
  static constexpr int kSizeId = 24;

  DlgEnumerate() = default;
  DlgEnumerate(const QString& name, int functionId, const QString& text, DataManagerPtr dataManager);
  ~DlgEnumerate() override;

  // Walks `dfa` in link order for the next argument; the element owns it.
  void addDfa(const DFA& dfa);
  int getDfaCount() const { return instantiators_.size(); }

  void restartWalks() override;
  // Starts over the walks that stand in one of `states`.
  void restartWalksThrough(const QSet<DfaNode*>& states);
  // True when every walk's state fits its DFA (`DfaInstantiator::walkFits`).
  bool walksFit() const;

  OutputCommand instantiate() override;
  bool isType(int code) const override;
  void setServices(const DataManagerPtr& dataManager, const ServicePtr&, const ServicePtr&) override;

  template <class Archive>
  friend void serialize(Archive& ar, DlgEnumerate& enumerate, const unsigned int version);

private:
  OutputCommand xEnumerate();
  OutputCommand xSize();
  OutputCommand xFallback() const;
  OutputCommand xAnswer(QStringList items) const;

  DataManagerPtr dataManager_;
  QList<DfaInstantiator> instantiators_;
};

}  // namespace Dialog
}  // namespace ZE
