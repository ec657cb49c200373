#pragma once
// DlgVariable: a robot-memory variable inside a rule (type code 3).
//
// Contract:
// - Its value is read afresh through the data manager at every use (the
//   innermost binding of the name, else the stored value); without a data
//   manager the value is empty.
// - Instantiates to a text command with the value, or to type 19 with the
//   name while the value is empty.
// - Matches an input word that resembles the value: a value of one to three
//   characters needs equality after lower-casing; a longer one must occur in
//   the word (case-insensitive) and the lengths differ by at most one.
// - `consume` takes one input token that matches and binds the value (not the
//   token's text); it never takes part in phonetic matching.
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

class DlgVariable : public DlgElement {
public:
  DlgVariable() = default;
  DlgVariable(const QString& name, DataManagerPtr dataManager);
  ~DlgVariable() override;

  // The current value; empty without a data manager.
  QString getValue() const;

  OutputCommand instantiate() override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  bool consume(QList<DlgElement*>& input, QString& bound, float& distance) override;
  bool consumePhonetic(QString& phonetic, QString& bound) override;
  // Equal names; false for an element that is no variable.
  bool operator==(const DlgElement& other) const override;
  void setServices(const DataManagerPtr& dataManager, const ServicePtr&, const ServicePtr&) override;

  // The match rule against a given value (shared with tests of the rule).
  static bool matchesValue(const QString& word, const QString& value);

  template <class Archive>
  friend void serialize(Archive& ar, DlgVariable& variable, const unsigned int version);

private:
  DataManagerPtr dataManager_;
};

}  // namespace Dialog
}  // namespace ZE
