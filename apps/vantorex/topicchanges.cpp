#include "topicchanges.h"

#include <QLatin1String>

namespace ZE {
namespace Dialog {

namespace {

// The records that only add to the model (their executors create rules,
// words, references and the rule's own automata; nothing existing changes),
// the most frequent first: every record of every topic is asked about.
// Language and concept records are told apart before.
bool onlyAdds(const QString& name) {
  static const QLatin1String kKinds[] = {
      QLatin1String("word"),           QLatin1String("ANSWER"),          QLatin1String("RULEOPTIONALBEGIN"),
      QLatin1String("RULEOPTIONALEND"), QLatin1String("RULEORBEGIN"),     QLatin1String("RULEOREND"),
      QLatin1String("TRIGGER"),        QLatin1String("wordConcept"),     QLatin1String("RULEQUOTEBEGIN"),
      QLatin1String("RULEQUOTEEND"),   QLatin1String("variable"),        QLatin1String("flagaffectation"),
      QLatin1String("affectation"),    QLatin1String("SUBDIALOG"),       QLatin1String("STORE"),
      QLatin1String("newTopic"),       QLatin1String("endTopic")};
  for (const QLatin1String& kind : kKinds)
    if (name == kind) return true;
  return false;
}

}  // namespace

bool mayChangeLoadedTopics(const QList<ParsedCommand>& records,
                           const std::function<bool(const QString& name, const QString& language)>& isConcept) {
  static const QLatin1String kLanguage("LANGUAGE");
  static const QLatin1String kConcept("CONCEPT");
  static const QLatin1String kWord("word");
  QString language;
  bool hasLanguage = false;
  for (int i = 0; i < records.size(); ++i) {
    const ParsedCommand& record = records.at(i);
    if (record.name == kLanguage) {
      language = record.argumentAt(0);
      hasLanguage = true;
      continue;
    }
    if (record.name == kConcept) {
      // Its name is the word that follows.
      if (!hasLanguage || i + 1 >= records.size() || records.at(i + 1).name != kWord) return true;
      if (isConcept(records.at(i + 1).argumentAt(0), language)) return true;
      continue;
    }
    if (!onlyAdds(record.name)) return true;
  }
  return false;
}

}  // namespace Dialog
}  // namespace ZE
