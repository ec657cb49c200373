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
//   are learned (but those forgotten before), and each `sync` brings that
//   table up to what is kept here, read from the table itself: a row another
//   data manager over the same store dropped, or a reset (through any
//   holder of the store) took, is written again; a row this object forgot
//   is dropped; the rows of keys it never knew stay as they are. A data
//   manager made anew over the same store so knows what this one kept at
//   its last sync. Only `attach` and `sync` reach the store, and never
//   while holding the lock the other operations take: a read or a signal
//   callback never waits on a store another process holds. A `sync` reads
//   the table in one query and writes and drops its rows in one
//   transaction, so such a store delays it once, up to the store's busy
//   timeout, whatever the number of rows. A table that could not be read
//   or written is logged (each row not written named) and tried again at
//   the next `sync`: a forgotten key whose row stays is still to be dropped.
// - Where what was left cannot be known when attached (the table does not
//   read: a column renamed or dropped, a store busy past its timeout, out of
//   reach or no database, any failure; or it is incomplete, the file that
//   held it set aside as damaged), nothing is guessed: until the next open
//   every "user/" key counts as left with its value unknown, but those
//   written through the data manager since, and the open takes each key the
//   robot memory then holds, but those, as left so (`takeAsLeft`). Until
//   then each sync that reads the table keeps it marked incomplete (a reset
//   drops the mark with the rows), as a data manager's end does; the sync
//   after that open keeps the keys taken in the table, and marks it complete
//   again. Where the table reads and is complete, nothing of this applies.
// - An open removing a key left (`Take`, from before its look-up until
//   after the removal) takes no value a signal writes there meanwhile:
//   signals write "user/" keys through `writeThrough`, under a lock the take
//   holds only at its start and end (never across a memory call of the
//   open's), and the take gives the open the last such value to write back.
// - The store keeps digests, never values: a user's value is in that user's
//   data alone, and goes with it.
// - Thread-safe: the signal callbacks forget the keys they write from the
//   middleware's threads, and reads may come from other threads. Signals
//   writing "user/" keys wait for one another's memory write and for an
//   open's write-back; reads wait for no memory call. Nothing
//   kept here shares data with what callers hold (keys and digests are
//   kept as standard strings, snapshots are deep copies).
#include <QString>
#include <QStringList>
#include <boost/shared_ptr.hpp>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace ZE {
namespace Dialog {

class LongTermMemory;

class LeftoverKeys {
public:
  // What a key was left holding.
  class Left {
  public:
    // The value read there.
    static Left of(const QString& value);
    // No value could be read: any value the key holds may be the one left.
    static Left unknown() { return Left(); }
    bool isKnown() const { return digest_.has_value(); }
    // True when the value may be the one left (any value, when that is unknown).
    bool holds(const QString& value) const;
    bool operator==(const Left& other) const { return digest_ == other.digest_; }

  private:
    friend class LeftoverKeys;
    std::optional<std::string> digest_;
  };

  // Learns what the store kept and keeps there what comes; once, the first
  // store given (none: nothing is kept beyond this object).
  void attach(const boost::shared_ptr<LongTermMemory>& store);
  void keep(const QString& key, const Left& left);
  // The key was written anew through the data manager, or (not written)
  // removed.
  void forget(const QString& key, bool written = true);
  // Forgets the key if it is still left as `seen`: a read found another value there.
  void forgetIf(const QString& key, const Left& seen);
  std::optional<Left> find(const QString& key) const;
  QStringList keys() const;
  // True until the open that follows an attach where what was left could
  // not be known.
  bool cannotKnow() const;
  // At that open: the robot memory's keys, each taken as left with its value
  // unknown but for those written through the data manager since.
  void takeAsLeft(const QStringList& keys);

  // A signal's write of the key: `write` (its memory call) runs, then the
  // key is forgotten as written anew, both under the lock a take holds at
  // its start and end; an open taking the key meanwhile is given the value.
  // An exception of `write` reaches the caller, the key not forgotten.
  void writeThrough(const QString& key, const std::string& value, const std::function<void()>& write);

  // An open's retry of a key left, from before it looks the key up until
  // after its removal. Not nested for one key; one thread at a time.
  class Take {
  public:
    Take(LeftoverKeys& keys, const QString& key);
    ~Take();
    Take(const Take&) = delete;
    Take& operator=(const Take&) = delete;
    // Ends the take: the last value a signal wrote to the key meanwhile, if
    // any (the key is then the coming session's). `restore` (given when the
    // open removed the key) runs with it first, under the signals' lock, so
    // no later signal's value goes before it; its exception reaches the caller.
    std::optional<std::string> end(const std::function<void(const std::string&)>& restore = {});

  private:
    LeftoverKeys& keys_;
    std::string name_;
    bool ended_ = false;
  };

  // Brings the store's table up to what is kept here (and learns the table
  // first, when that failed before).
  void sync();
  // True when a store is attached and something kept or forgotten here, or
  // that what was left is not known, may not be in its table: what a data
  // manager made anew would learn.
  bool mayNeedSync() const;

private:
  void xSync(bool attaching);

  mutable std::mutex mutex_;
  bool attached_ = false;
  bool learned_ = false;
  // What was left cannot be known until the next open takes the memory's keys.
  bool unsure_ = false;
  // Taken as left at an open: the next sync writes them and settles the table.
  bool settling_ = false;
  // "user/" keys written through the data manager (not removed since) while
  // what was left is not known.
  std::set<std::string> written_;
  boost::shared_ptr<LongTermMemory> store_;
  std::map<std::string, Left> left_;
  // Forgotten since the last sync (before the table was learned: written
  // anew, so what the table kept of them is gone): their rows are dropped.
  std::set<std::string> forgotten_;
  // Held by signals across their write and forget of a "user/" key, and by a
  // take at its start and end; taken before `mutex_` where both are.
  std::mutex writesMutex_;
  // The keys an open takes, each with the last value a signal wrote since.
  std::map<std::string, std::optional<std::string>> taken_;
};

}  // namespace Dialog
}  // namespace ZE
