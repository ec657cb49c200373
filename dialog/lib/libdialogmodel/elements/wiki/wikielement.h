#pragma once
// Wiki elements: what the wiki lookup builds while it walks the records of
// one article. The body collects sentences and counts words; a box collects
// its variables; an infobox maps its variables through the linker table to
// robot-memory keys under "Dialog/People/"; formatting templates ("unité",
// "date", "datedenaissance", "formatnum", "lang") and links hand their text
// to the element below them on the stack.
//
// Contract:
// - Elements live on the lookup's element stack (the last entry is the top)
//   and in their owner's lists, through shared pointers.
// - Everything they read or write belongs to one lookup (`WikiContext`):
//   its data manager or, without one, its variable map; its linker tables,
//   word counts, focus topic and found flag. Nothing is process-wide.
// - A box or link that closes removes itself from the stack; a box that
//   cannot hand anything on ("lang" with at most one value) still closes, so
//   the rest of the article is not lost.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>

#include "parser/parsedcommand.h"
#include "runtime/datamanager.h"

namespace ZE {
namespace Dialog {

// The same alias the elements use.
using DataManagerPtr = boost::shared_ptr<DataManager>;

class WKElement;
using WKElementPtr = std::shared_ptr<WKElement>;
using WKElementStack = QList<WKElementPtr>;

// The state one lookup shares with the elements of its parse.
struct WikiContext {
  DataManagerPtr dataManager;
  // Receives the extracted fields when there is no data manager; owned by
  // the lookup's holder, may be null.
  QMap<QString, QString>* variables = nullptr;
  // Box kind -> variable name -> field name.
  QMap<QString, QMap<QString, QString>> linker;
  // Box kind -> focus topic.
  QMap<QString, QString> topicLinker;
  // Body words over every article this lookup parsed.
  QMap<QString, int> wordCounts;
  // The focus topic the current parse found (set while `wantsFocus`).
  QString focusTopic;
  bool wantsFocus = false;
  // Set when a box variable was mapped through the linker table.
  bool found = false;
  // Where variables the linker table does not know are listed, in the file
  // system's encoding (a user folder's name need not be text); empty: nowhere.
  std::string missingFieldsPath;
  // The unknown variables of the current parse, each kind and name once and
  // at most `kMaxMissingFields`, until `writeMissingFields`.
  static constexpr int kMaxMissingFields = 100;
  QStringList missingFields;

  // The field of a box variable, or the empty text; also picks the focus
  // topic of the box kind.
  QString findLink(const QString& kind, const QString& variableName);
  // The first field any box kind gives the variable, kinds in ascending order.
  QString findAnyLink(const QString& kind, const QString& variableName) const;
  int getWordCount(const QString& word) const { return wordCounts.value(word, -1); }
  void recordMissingField(const QString& kind, const QString& variableName);
  // Adds to the file the recorded lines it does not hold yet, so the file
  // lists each unknown variable once whatever the pages; the file is
  // replaced whole, so a failed write (logged) keeps the earlier list.
  void writeMissingFields();
};

class WKElement {
public:
  WKElement() = default;
  explicit WKElement(const QString& name) : elementName(name) {}
  virtual ~WKElement();
  WKElement(const WKElement&) = delete;
  WKElement& operator=(const WKElement&) = delete;

  virtual void append(const QString& text);
  virtual void addElement(const WKElementPtr& element);
  virtual void equal();
  virtual void close(WKElementStack& stack);
  virtual void word(const QString& text);
  virtual void eat(const WKElementPtr& element);

  // "variable", "Model" (a box; "Infobox" for an infobox), "body" or "link".
  QString elementName;
  // A variable's name, a box's kind, a link's target words.
  QString keyText;
  // A variable's value words.
  QString valueText;
};

// A "|"-separated part of a box or link: name words, then (after "=") value words.
class BoxVariable : public WKElement {
public:
  BoxVariable() : WKElement(QStringLiteral("variable")) {}
  void append(const QString& text) override;
  void equal() override { separatorSeen = true; }
  void close(WKElementStack& stack) override;
  void word(const QString& text) override;

  QString nameWords;
  bool separatorSeen = false;
};

class InfoBox : public WKElement {
public:
  explicit InfoBox(WikiContext& context) : WKElement(QStringLiteral("Model")), context_(context) {}
  void close(WKElementStack& stack) override;
  void eat(const WKElementPtr& element) override;

  QList<WKElementPtr> boxVariables;

private:
  void xExtract(const WKElement& variable);

  WikiContext& context_;
};

// The running text: words up to each "." make a sentence.
class WKBody : public WKElement {
public:
  WKBody(WikiContext& context, QStringList* sentences)
      : WKElement(QStringLiteral("body")), context_(context), sentenceList_(sentences) {}
  void word(const QString& text) override;

  QString sentenceText;

private:
  WikiContext& context_;
  QStringList* sentenceList_;
};

class WKRedirect : public WKElement {
public:
  // Takes the target words from `records` from `index` on; leaves `index` on
  // the last record it took.
  WKRedirect(const QList<ParsedCommand>& records, int& index);
  void append(const QString& text) override;
  void close(WKElementStack& stack) override;
  void word(const QString& text) override;
  void eat(const WKElementPtr& element) override;

  QString linkWords;
  QList<WKElementPtr> linkVariables;
};

}  // namespace Dialog
}  // namespace ZE
