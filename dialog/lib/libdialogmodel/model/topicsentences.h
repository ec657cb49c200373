#pragma once
// TopicSentences: one topic's sentence file, written now or set up now and
// written later.
//
// Contract:
// - Made for a topic, the file's path and the per-rule limit of
//   `DialogModel::generateSentences` (0 or less: every sentence); `write`
//   writes the file through a `SentenceFile` and answers as that call does:
//   the number of sentences, or -1 (logged) when there is no topic or the
//   file could not be opened or written. Written at most once.
// - Without `prepare`, `write` sets up and writes each rule's walk in turn.
// - `prepare` sets up the rules' walks now, first to last, as long as each
//   can be detached from the model (`ModelRule::detachedSentenceWalk`) and
//   their tables stay within `budget` bytes (`preparedBytes`: the walk that
//   would pass it is let go, and `pendingBytes` tells what it needs; called
//   again with more room, `prepare` goes on from there). When every rule's
//   was (`isDetached`), the file holds all it needs: `write` may then run
//   later, on another thread, whatever becomes of the model (topic and rules
//   included). Otherwise `write` must run on the model's thread before the
//   model changes; it sets up the rules left as it goes.
// - `write` ends each walk set up ahead once its lines are written: a walk
//   stopped at the limit lets go of the room it walked in there and then,
//   on the writing thread; the tables stay until the file is destroyed.
// - Either way the file gets the lines, in the order, that
//   `generateSentences` would have written at the time of `prepare`: each
//   walk's randomness is fixed when it is set up.
// - `prepare` reads the topic's rules and their automata, the automata of
//   the concepts they use and the words: it may run on another thread while
//   the model's thread changes none of these (adding rules, words and new
//   concepts changes none of them).
#include <QByteArray>
#include <QString>
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <memory>
#include <vector>

namespace ZE {
namespace Dialog {

class ModelRule;
class RuleTree;
class WordPathEnumerator;

class TopicSentences {
public:
  // `path` in the file system's encoding of the text.
  TopicSentences(const QString& path, const boost::shared_ptr<RuleTree>& topic, int limit);
  // `path` as the file system's bytes, never decoded.
  TopicSentences(const QByteArray& path, const boost::shared_ptr<RuleTree>& topic, int limit);
  ~TopicSentences();
  TopicSentences(const TopicSentences&) = delete;
  TopicSentences& operator=(const TopicSentences&) = delete;

  // Sets up the walks (see above); answers `isDetached`.
  bool prepare(size_t budget);
  bool isDetached() const { return detached; }
  // The bytes of the tables the walks set up hold.
  size_t preparedBytes() const { return tableBytes; }
  // The bytes the next rule's table needs when `prepare` stopped at the
  // budget; 0 when it stopped for another reason or was not stopped.
  size_t pendingBytes() const { return nextBytes; }

  // The path as messages show it (decoded).
  const QString& path() const { return target; }
  qint64 write();

private:
  // A rule set up by `prepare`: the head of its lines and its walk (null
  // when it gives no sentence).
  struct Prepared {
    QString description;
    std::unique_ptr<WordPathEnumerator> walk;
  };

  QByteArray targetName;  // the file system's bytes
  QString target;         // decoded, for messages
  bool hasTopic;
  boost::shared_ptr<RuleTree> topic;  // let go once detached
  QString topicName;
  QString topicLanguage;
  int limit;
  // The topic's rules in the order of the file's blocks; the first
  // `prepared.size()` of them are set up.
  std::vector<ModelRule*> rules;
  std::vector<Prepared> prepared;
  size_t tableBytes = 0;
  size_t nextBytes = 0;
  bool detached = false;
  bool written = false;
};

}  // namespace Dialog
}  // namespace ZE
