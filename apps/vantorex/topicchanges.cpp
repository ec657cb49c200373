#include "topicchanges.h"

#include <QLatin1String>

namespace ZE {
namespace Dialog {

namespace {

// The records that only add to the model (their executors create rules,
// words, references and the rule's own automata; nothing existing changes).
bool onlyAdds(const QString& name) {
  static const char* const kKinds[] = {
      "newTopic",          "endTopic",        "LANGUAGE",        "TRIGGER",         "SUBDIALOG",
      "ANSWER",            "word",            "wordConcept",     "RULEORBEGIN",     "RULEOREND",
      "RULEOPTIONALBEGIN", "RULEOPTIONALEND", "RULEQUOTEBEGIN",  "RULEQUOTEEND",    "variable",
      "affectation",       "flagaffectation", "STORE"};
  for (const char* kind : kKinds)
    if (name == QLatin1String(kind)) return true;
  return false;
}

}  // namespace

bool mayChangeLoadedTopics(const QList<ParsedCommand>& records,
                           const std::function<bool(const QString& name, const QString& language)>& isConcept) {
  QString language;
  bool hasLanguage = false;
  for (int i = 0; i < records.size(); ++i) {
    const ParsedCommand& record = records.at(i);
    if (record.name == QLatin1String("LANGUAGE")) {
      language = record.argumentAt(0);
      hasLanguage = true;
      continue;
    }
    if (record.name == QLatin1String("CONCEPT")) {
      // Its name is the word that follows.
      if (!hasLanguage || i + 1 >= records.size() || records.at(i + 1).name != QLatin1String("word")) return true;
      if (isConcept(records.at(i + 1).argumentAt(0), language)) return true;
      continue;
    }
    if (!onlyAdds(record.name)) return true;
  }
  return false;
}

}  // namespace Dialog
}  // namespace ZE
