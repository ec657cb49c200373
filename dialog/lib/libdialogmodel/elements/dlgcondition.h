#pragma once
// DlgCondition: a test on a memory variable or a preference (type code 12,
// function "condition", ids 36 to 41). Argument 0 names the variable,
// argument 1 (for the comparisons) is the operand; the base `text` holds the
// topic, which scopes the variable's alias.
//
// Contract:
// - The test reads the value afresh, through the data manager, at every use
//   (the arguments are rendered again too): 36 equal and 37 different after
//   `QString::simplified` (case-sensitive), 38 less and 39 greater as numbers
//   (both sides must read as numbers), 40 the value is set, 41 it is not.
//   36 to 39 fail on an empty value or a missing operand; any other id fails.
// - While the test holds, the condition matches the empty word and
//   instantiates to its own command; otherwise it matches nothing and
//   instantiates to type 19 "condition", which cuts the path.
// - Without a data manager the test never holds.
#include "elements/dlgfunction.h"

namespace ZE {
namespace Dialog {

class DlgCondition : public DlgFunction {
public:
  enum Test : int { Equal = 36, Different = 37, Less = 38, Greater = 39, Exists = 40, NotExists = 41 };

  DlgCondition() = default;
  DlgCondition(int functionId, const QString& text, DataManagerPtr dataManager, const QString& key);
  ~DlgCondition() override;

  const QString& getKey() const { return key_; }
  bool evaluate();

  OutputCommand instantiate() override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  void setServices(const DataManagerPtr& dataManager, const ServicePtr&, const ServicePtr&) override;

  template <class Archive>
  friend void serialize(Archive& ar, DlgCondition& condition, const unsigned int version);

private:
  DataManagerPtr dataManager_;
  QString key_;
};

}  // namespace Dialog
}  // namespace ZE
