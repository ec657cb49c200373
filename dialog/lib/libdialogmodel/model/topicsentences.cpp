#include "model/topicsentences.h"

#include <QElapsedTimer>
#include <QFile>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "elements/tokenizer.h"
#include "generation/wordpathenumerator.h"
#include "model/sentencefile.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addPersonalCategory("Dialog.Model.personalData");

namespace {

// The rule types a sentence file holds, in the order of its blocks.
const int kSentenceRuleTypes[] = {RuleType::Trigger, RuleType::PriorityTrigger, RuleType::Private,
                                  RuleType::SubRule, RuleType::Concept};

}  // namespace

TopicSentences::TopicSentences(const QString& path, const boost::shared_ptr<RuleTree>& topic, int limit)
    : TopicSentences(QFile::encodeName(path), topic, limit) {}

TopicSentences::TopicSentences(const QByteArray& path, const boost::shared_ptr<RuleTree>& topic, int limit)
    : targetName(path), target(QFile::decodeName(path)), hasTopic(topic != nullptr), topic(topic), limit(limit) {
  if (!topic) return;
  topicName = topic->getName();
  topicLanguage = topic->getLanguage();
  for (int type : kSentenceRuleTypes)
    for (ModelRule* rule : topic->getRules(type))
      if (rule) rules.push_back(rule);
}

TopicSentences::~TopicSentences() = default;

bool TopicSentences::prepare(size_t budget) {
  nextBytes = 0;
  while (prepared.size() < rules.size()) {
    ModelRule* rule = rules[prepared.size()];
    std::unique_ptr<WordPathEnumerator> walk;
    if (rule->givesSentences()) {
      // Languages without spaces take their sentences as texts, with the
      // blanks then taken out: the model's road.
      if (Tokenizer::isLanguageWithoutSpaces(rule->getLanguage())) return false;
      walk = rule->detachedSentenceWalk();
      if (!walk) return false;
      // A walk past the budget is let go: a later `prepare` with more room
      // makes it again (the same walk), or `write` sets it up as it goes.
      if (tableBytes + walk->tableBytes() > budget) {
        nextBytes = walk->tableBytes();
        return false;
      }
      tableBytes += walk->tableBytes();
    }
    prepared.push_back(Prepared{rule->getDescription(), std::move(walk)});
  }
  detached = true;
  topic.reset();
  return true;
}

qint64 TopicSentences::write() {
  if (written) {
    XU_LOG_ERROR(kLog) << "The sentence file " << target << " was written already";
    return -1;
  }
  written = true;
  if (!hasTopic) {
    XU_LOG_ERROR(kLog) << "No topic to generate sentences from for " << target;
    return -1;
  }
  XU_LOG_INFO(kLog) << "Generating sentences from topic " << topicName << " " << topicLanguage << "... ";
  QElapsedTimer timer;
  timer.start();

  SentenceFile file(targetName);
  if (!file.isOpen()) {
    XU_LOG_ERROR(kLog) << "Cannot open " << target << " for writing: " << file.errorString();
    return -1;
  }
  qint64 count = 0;
  // The buffer goes out when full: a topic of small rules costs one write
  // per buffer, not one per rule. After a failed write the rest is dropped.
  for (size_t i = 0; i < rules.size() && file.isWriting(); ++i) {
    if (i < prepared.size()) {
      Prepared& rule = prepared[i];
      file.setRule(rule.description);
      if (rule.walk) {
        count += rule.walk->writeLines(file, limit);
        // Stopped at the limit, the walk still holds its room: let go of it
        // here, where it was made; only the table waits to be freed.
        rule.walk->end();
      }
      continue;
    }
    ModelRule* rule = rules[i];
    file.setRule(rule->getDescription());
    if (Tokenizer::isLanguageWithoutSpaces(rule->getLanguage())) {
      rule->generateSentences(limit, [&](const QString& sentence) {
        ++count;
        QString joined = sentence;
        joined.remove(QLatin1Char(' '));
        file.writeLine(joined);
        return file.isWriting();
      });
    } else {
      count += rule->writeSentenceLines(limit, file);
    }
  }
  if (!file.close()) {
    XU_LOG_ERROR(kLog) << "Cannot write " << target << ": " << file.errorString();
    return -1;
  }
  XU_LOG_INFO(kLog) << count << " sentences generated and saved to " << target << " (" << timer.elapsed()
                    << " ms)";
  return count;
}

}  // namespace Dialog
}  // namespace ZE
