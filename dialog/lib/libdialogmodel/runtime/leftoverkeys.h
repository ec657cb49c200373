#pragma once
// LeftoverKeys: the "user/" keys of the robot memory that a session's close
// could not remove, each with what it was left holding: a digest of the
// value, or nothing known when that value could not be read (then whatever
// the key holds counts as left). The data manager withholds what such a key
// holds from every read while it holds what was left, and forgets the key
// once it is removed or written anew.
//
// Contract:
// - Once attached to a long-term memory, each key kept or forgotten is kept
//   in or dropped from its "leftover" table too, and the keys the table
//   holds are learned then (but those forgotten before), so that a data
//   manager made anew over the same store knows them. A store that cannot
//   take a change is logged; the key is kept here all the same.
// - The store keeps digests, never values: a user's value is in that user's
//   data alone, and goes with it.
// - Thread-safe: the signal callbacks forget the keys they write from the
//   middleware's threads.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <boost/shared_ptr.hpp>
#include <mutex>
#include <optional>

namespace ZE {
namespace Dialog {

class LongTermMemory;

class LeftoverKeys {
public:
  // What a key was left holding.
  class Left {
  public:
    // A value read, or std::nullopt when none could be.
    static Left of(const std::optional<QString>& value);
    // True when the value may be the one left (any value, when that is unknown).
    bool holds(const QString& value) const;
    bool operator==(const Left& other) const { return digest_ == other.digest_; }

  private:
    friend class LeftoverKeys;
    std::optional<QString> digest_;
  };

  // Learns what the store kept and keeps there what comes; once, the first
  // store given (none: nothing is kept beyond this object).
  void attach(const boost::shared_ptr<LongTermMemory>& store);
  bool isAttached() const;
  void keep(const QString& key, const std::optional<QString>& value);
  // The key was removed or written anew.
  void forget(const QString& key);
  // Forgets the key if it is still left as `seen`: a read found another value there.
  void forgetIf(const QString& key, const Left& seen);
  std::optional<Left> find(const QString& key) const;
  QStringList keys() const;

private:
  void xDropStored(const QString& key);

  mutable std::mutex mutex_;
  bool attached_ = false;
  boost::shared_ptr<LongTermMemory> store_;
  QHash<QString, Left> left_;
  // Written before the store was attached: what the store kept of them is gone.
  QSet<QString> writtenBeforeAttaching_;
};

}  // namespace Dialog
}  // namespace ZE
