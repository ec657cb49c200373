#pragma once
// mayChangeLoadedTopics: whether loading a topic file's records may change
// what the sentence walks of the topics loaded before it read (their rules'
// automata, the concepts' automata, the words), so that the set-up of those
// walks must be over first.
//
// Contract:
// - False only when every record is of a kind that adds to the model and
//   changes nothing in place: topic and language, rules and their words,
//   concept references, choices, options and quotes, answers, variables,
//   assignments and captures; and every concept the records define is new:
//   `isConcept(name, language)` is false for it, in the language of the
//   file's last language record before it (none before it: true). Every
//   other kind of record answers true, as does a concept definition whose
//   name is not given by one word record.
// - A concept cannot be used before it is defined (loading fails), so a new
//   concept is read by no topic loaded before.
#include <QList>
#include <QString>
#include <functional>

#include "parser/parsedcommand.h"

namespace ZE {
namespace Dialog {

bool mayChangeLoadedTopics(const QList<ParsedCommand>& records,
                           const std::function<bool(const QString& name, const QString& language)>& isConcept);

}  // namespace Dialog
}  // namespace ZE
