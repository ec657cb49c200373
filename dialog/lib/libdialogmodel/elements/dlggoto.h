#pragma once
// DlgGoto: a jump to the rules that carry a tag (type code 17, function
// "goto"; id 12 "gotoProposal", 13 "gotoRandom", 50 "topictag"). The base
// `text` holds the topic the goto was loaded in; the engine that receives the
// command performs the jump.
//
// Contract:
// - The target is the tag named by argument 0 in the goto's own topic; a
//   "topictag" with exactly two arguments names the topic, then the tag.
// - The goto is valid while at least one rule carrying the target tag is
//   active (looked up afresh at every use, through the manager's tag table
//   and the rules' `RuleAccess`; the lookups create nothing). A valid goto
//   instantiates to its command; otherwise to type 19 "goto", which cuts the
//   path. Without the tag table (after loading, until the manager gives it)
//   it is never valid.
// - Matches the empty word whatever its target; services leave it unchanged.
#include <QHash>

#include "elements/dlgfunction.h"
#include "elements/ruleaccess.h"

namespace ZE {
namespace Dialog {

class DlgTag;

class DlgGoto : public DlgFunction {
public:
  using TagTable = QHash<QString, QHash<QString, QHash<QString, DlgTag*>>>;
  static constexpr int kTopicTagId = 50;

  DlgGoto() = default;
  DlgGoto(int functionId, const QString& language, const QString& text, const TagTable* tags,
          RuleAccessPtr ruleManager);
  ~DlgGoto() override;

  void setTagTable(const TagTable* tags) { tags_ = tags; }
  const QString& getLanguage() const { return language_; }
  bool isValid();

  OutputCommand instantiate() override;
  bool isType(int code) const override;

  template <class Archive>
  friend void serialize(Archive& ar, DlgGoto& jump, const unsigned int version);

private:
  QString language_;
  RuleAccessPtr ruleManager_;
  const TagTable* tags_ = nullptr;
};

}  // namespace Dialog
}  // namespace ZE
