#pragma once
// DlgAffectation: an assignment in a rule's output (type code 11, function
// "affectation", id 34): argument 0 names the variable, argument 1 gives the
// value. The base `text` holds the topic the assignment was loaded in.
//
// Contract:
// - Instantiating does not write robot memory: it pushes the value as a
//   binding of the variable (a memory variable), or of the preference when
//   the assignment has a key (the preference domain; the command then carries
//   the key as a third argument). Every instantiation pushes one binding;
//   `execute` removes one (it renders the name only, so the value's walk
//   does not advance).
// - Without a data manager it still answers its command but binds nothing.
// - Missing arguments read as empty texts.
// - `getVariableAndValue` renders the arguments without binding anything.
// - `equals` compares names, ids, texts and rule ids, and the keys only when
//   this assignment has one (so it is not symmetric).
#include <QPair>

#include "elements/dlgfunction.h"

namespace ZE {
namespace Dialog {

class DlgAffectation : public DlgFunction {
public:
  DlgAffectation() = default;
  DlgAffectation(const QString& text, int ruleId, DataManagerPtr dataManager, const QString& key);
  ~DlgAffectation() override;

  int getRuleId() const { return ruleId_; }
  const QString& getKey() const { return key_; }
  // (variable name, value), rendered without pushing a binding.
  QPair<QString, QString> getVariableAndValue();

  OutputCommand instantiate() override;
  void execute() override;
  bool isType(int code) const override;
  void setServices(const DataManagerPtr& dataManager, const ServicePtr&, const ServicePtr&) override;
  virtual bool equals(const DlgElement& other) const;

  template <class Archive>
  friend void serialize(Archive& ar, DlgAffectation& affectation, const unsigned int version);

private:
  DataManagerPtr dataManager_;
  int ruleId_ = 0;
  QString key_;
};

}  // namespace Dialog
}  // namespace ZE
