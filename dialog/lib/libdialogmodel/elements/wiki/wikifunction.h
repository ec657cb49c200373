#pragma once
// DlgWiki: the "wiki" function (id 33, type code 14) of a rule's output. Its
// argument renders to a subject, which the element repairs with the user's
// last input ("Dialog/CurrentString": a hyphen the subject lost is put back),
// capitalises word by word and looks up in the wiki of the topic's language
// through its own WKParser.
//
// Contract:
// - Instantiating answers the element's own function command when the lookup
//   mapped an infobox field or found sentences, and the unsatisfied command
//   (19, "wiki") otherwise: no data manager, no argument, an empty subject or
//   current input, a language without a wiki ("frf" -> "fr", "enu" -> "en";
//   any other has none), a failed lookup.
// - Robot memory: "Dialog/WikiFocus" is reset before each lookup (and at
//   construction) and then receives the focus topic, also when the lookup was
//   answered from the previous one; "Dialog/People/info" receives the first
//   answer sentence.
// - `match` takes only the empty word and never starts a lookup.
// - The element owns its lookup and the variable map the lookup fills when
//   there is no data manager.
#include <QMap>
#include <QString>
#include <memory>

#include "elements/dlgfunction.h"

namespace ZE {
namespace Dialog {

class WKParser;

class DlgWiki : public DlgFunction {
public:
  static constexpr int kWikiId = 33;

  DlgWiki();
  DlgWiki(const QString& text, DataManagerPtr dataManager, const QString& language);
  ~DlgWiki() override;

  OutputCommand instantiate() override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  // The function comparison and equal focus texts.
  bool operator==(const DlgElement& other) const override;
  void setServices(const DataManagerPtr& dataManager, const ServicePtr&, const ServicePtr&) override;

  const QString& getFocus() const { return focus_; }
  const QString& getLanguage() const { return language_; }
  // The subject as looked up, from the rendered argument and the user's input.
  static QString repairSubject(const QString& subject, const QString& currentInput);

  template <class Archive>
  friend void serialize(Archive& ar, DlgWiki& wiki, const unsigned int version);

private:
  bool xIsSatisfied();

  DataManagerPtr dataManager_;
  QString focus_;
  QString language_;
  // Declared before the lookup, which refers to it.
  QMap<QString, QString> variables_;
  std::shared_ptr<WKParser> wiki_;
};

}  // namespace Dialog
}  // namespace ZE
