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
//   data manager over the same store dropped, or a reset took (a reset
//   keeps a table that reads, rows and mark; of one that does not, the
//   mark alone), is written again; a row this object forgot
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
//   then each sync that reads the table keeps it marked incomplete (one
//   another program dropped loses the mark), as a data manager's end does; the sync
//   after that open keeps the keys taken in the table, and marks it complete
//   again. Where the table reads and is complete, nothing of this applies.
// - An open handling a key left (`Take`, from before its look-up until it
//   has removed, emptied or kept it) never takes a value a signal writes
//   there meanwhile: signals write "user/" keys through `writeThrough`, which
//   notes under the lock that the key is being written and that it was. No
//   lock is held across a call into the robot memory (an embedder's memory
//   may call back, notify under a lock of its own, wait or throw). Where the
//   open's removal or emptying (`Take::clear`) may have landed after a
//   signal's write began, whichever side finishes last writes the last
//   signal's value again, and the open does not keep the key as left
//   (`Take::keep`): the key is the coming session's.
// - The store keeps digests, never values: a user's value is in that user's
//   data alone, and goes with it.
// - Thread-safe: the signal callbacks forget the keys they write from the
//   middleware's threads, and reads may come from other threads. No call
//   waits for a memory call of another thread: the lock is held for
//   bookkeeping alone. Nothing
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

  // Writes a memory value of a "user/" key.
  using Writer = std::function<void(const std::string& value)>;

  // A signal's write of the key: `write` (its memory call) runs with the
  // value, no lock held, then the key is forgotten as written anew. Where
  // an open cleared the key while or after it ran, the last to finish
  // writes the last signal's value again through its own writer (a failure
  // of that write is logged). An exception of the signal's `write` reaches
  // the caller, the key not forgotten.
  void writeThrough(const QString& key, const std::string& value, const Writer& write);

private:
  // The writes of one "user/" key in flight, kept while any is or a take
  // holds the key (so a writer's or a take's iterator to it stays valid).
  struct KeyWrites {
    int signalling = 0;  // signal writes
    int clears = 0;      // an open's removal or emptying
    int rewrites = 0;    // writes of a signal's value again
    bool taken = false;
    // A signal wrote the key since the take began.
    bool written = false;
    // A clear may have landed after a signal's write: the last value is to
    // be written again once nothing is in flight.
    bool stale = false;
    // The value of the latest signal (by start) that wrote the key.
    std::optional<std::string> value;
    unsigned long long valueOrder = 0;
  };
  using WritesAt = std::map<std::string, KeyWrites>::iterator;

public:
  // An open's handling of a key left, from before it looks the key up until
  // it has removed, emptied or kept it. Not nested for one key; one thread
  // at a time.
  class Take {
  public:
    // `rewrite` writes a signal's value back should a clear have taken it.
    Take(LeftoverKeys& keys, const QString& key, Writer rewrite);
    ~Take();
    Take(const Take&) = delete;
    Take& operator=(const Take&) = delete;
    // Runs `clear` (the open's removal or emptying of the key, a memory
    // call), no lock held. Where a signal wrote the key since the take
    // began, or writes it meanwhile, its last value is written again once
    // both are done. The exception of `clear` reaches the caller after that.
    void clear(const std::function<void()>& clear);
    // Keeps the key as left, unless a signal wrote it since the take began.
    void keep(const Left& left);
    // True when a signal wrote the key since the take began: the key is
    // the coming session's.
    bool written() const;

  private:
    LeftoverKeys& keys_;
    Writer rewrite_;
    WritesAt at_;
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

  // Under the lock, as `keep` and `forget` (a "user/" key).
  void xKeep(const std::string& name, const Left& left);
  void xForget(const std::string& name, bool written);
  // Under the lock: once nothing is in flight, the value to write again if
  // a clear may have taken it, else the key's record goes (held by no take).
  std::optional<std::string> xSettle(WritesAt at);
  // Writes a signal's value again, as long as the key's writes ask for it.
  void xRewrite(WritesAt at, std::optional<std::string> value, const Writer& write);

  std::map<std::string, KeyWrites> writes_;
  unsigned long long writeOrder_ = 0;
};

}  // namespace Dialog
}  // namespace ZE
