#pragma once
// LeftoverKeys: the "user/" keys of the robot memory that a session's close
// could not remove, each with what it was left holding: a digest of the
// value, or nothing known when that value could not be read (then whatever
// the key holds counts as left). The data manager withholds what such a key
// holds from every read while it holds what was left, and forgets the key
// once it is removed or written anew.
//
// Contract:
// - Once attached to a long-term memory, the keys its "leftover" table holds
//   are learned (but those forgotten before), and `sync` brings that table
//   to what is kept here, so that a data manager made anew over the same
//   store knows them. Only `attach`, `sync` and `storeLost` reach the store,
//   and never while holding the lock the other operations take: a read or a
//   signal callback never waits on a store another process holds. `sync`
//   writes only the rows that changed; a table that could not be read or
//   written is logged and tried again at the next `sync`.
// - The store keeps digests, never values: a user's value is in that user's
//   data alone, and goes with it.
// - What the data manager last wrote to or read from a "user/" key in the
//   current session is noted (here only, never stored): when a close can
//   read a key it cannot remove, it is left with that value.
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
  void keep(const QString& key, const std::optional<QString>& value);
  // The key was removed, or (with the value) written anew through the data manager.
  void forget(const QString& key, const std::optional<QString>& written = std::nullopt);
  // Forgets the key if it is still left as `seen`: a read found another value there.
  void forgetIf(const QString& key, const Left& seen);
  std::optional<Left> find(const QString& key) const;
  QStringList keys() const;

  // The value last noted for the key in the current session.
  void see(const QString& key, const QString& value);
  std::optional<QString> lastSeen(const QString& key) const;
  // The session ended: what it saw is no longer known to be there.
  void forgetSeen();

  // Writes to the store the rows that changed since it was last brought up
  // to date (and learns its table first, when that failed before).
  void sync();
  // The store's table is gone (the database was reset): every key is kept there anew.
  void storeLost();

private:
  void xLearn(const boost::shared_ptr<LongTermMemory>& store);

  mutable std::mutex mutex_;
  bool attached_ = false;
  bool learned_ = false;
  boost::shared_ptr<LongTermMemory> store_;
  QHash<QString, Left> left_;
  // What the store's table holds, as far as this object wrote or read it.
  QHash<QString, std::optional<QString>> stored_;
  // Written before the store's table was learned: what it kept of them is gone.
  QSet<QString> writtenBeforeLearning_;
  QHash<QString, QString> seen_;
};

}  // namespace Dialog
}  // namespace ZE
