#pragma once
// DataManager: the model's runtime data store, shared (boost::shared_ptr) by
// the embedding application, the facade and the elements.
//
// Contract:
// - Robot memory and preferences come from the `MemoryProxy` and
//   `PreferenceProvider` given to the constructor (`LocalMemory` is an
//   in-process memory). Without a memory interface (a default-constructed
//   data manager, also the one a loaded model gets) memory reads answer the
//   empty text and writes do nothing; the first such call logs a warning.
//   Exceptions of the interfaces reach the caller.
// - A memory value of type String, Int, Float or Bool reads as its text; an
//   Invalid value as the empty text; other types raise the value library's
//   type error. Written values are stored as String (`insertData` of 3 stores
//   "3").
// - Per name, a stack of memory-variable bindings and a stack of preference
//   bindings; the innermost non-empty binding shadows the stored value.
// - Aliases rename a (name, scope) pair for reads and event subscriptions.
// - Event subscription counts never go below zero; the memory is subscribed
//   when a key's count leaves zero and unsubscribed when it returns to zero.
//   A subscription counts on the key its (event, scope) resolved to then,
//   which `subscribeToEvent` answers; a release names that key and lets go
//   of it, even when an alias changed in between (a release without a key
//   lets go of the latest the pair took); a pair that does not hold the key
//   releases nothing.
//   A "service.signal" event is connected once per event name, through the
//   broker's session, and disconnected when the data manager goes away; the
//   callbacks hold the memory interface and the leftover keys, not the data
//   manager.
// - The long-term memory (per-user variables, learned concepts, the keys
//   earlier sessions left) is opened on first use in the user-writable
//   "databases" folder, unless one was given. A data manager over a robot
//   memory opens it at construction when it was given or its "user"
//   database is there already, to learn the keys left before any read; no
//   read opens it, so no read makes a file.
// - Sessions, timings and the interaction log: see the session section.
// - A value an earlier session left (a "user/" key its close could not
//   remove) reaches no read of a later one: see the robot memory section.
// - No lock: used from the thread that drives the model. The signal
//   callbacks (`onIntSignal` and the like) and `getMemoryData` may run on
//   other threads: they touch only the memory interface and the leftover
//   keys, which take their own lock (never held across a call into the
//   memory, which may call back, lock, wait or throw) and share no data
//   with their callers.
//   No read and no signal callback reaches the long-term memory for the
//   keys left: their table is written at opens and closes alone (and by the
//   destructor, when keys are kept or were forgotten since), so a store
//   another process holds delays each of those once (up to its busy
//   timeout, whatever the number of keys), never a read or a signal.
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/leftoverkeys.h"
#include "runtime/logmanager.h"
#include "runtime/memoryproxy.h"
#include "runtime/preferenceprovider.h"
#include "runtime/runtimeclock.h"
#include "runtime/sessioninfo.h"
#include "xu/object.h"
#include "zevalue.h"

namespace ZE {
class ZEBroker;

namespace Dialog {

class LongTermMemory;
using LongTermMemoryPtr = boost::shared_ptr<LongTermMemory>;

// One row of a session table.
struct SessionTableRecord {
  QString text;
  double value = 0.0;
  int count = 0;
};
using SessionTables = QHash<QString, QList<SessionTableRecord>>;

// "+" before a value of zero or more, then the value as a text stream writes it.
QString formatSignedNumber(double value);

class DataManager {
public:
  DataManager();
  // The long-term memory is opened on first use unless one is given (an
  // application may share one between data managers; tests give one over a
  // scratch folder).
  DataManager(MemoryProxyPtr memory, PreferenceProviderPtr preferences,
              LongTermMemoryPtr longTermMemory = LongTermMemoryPtr());
  ~DataManager();
  DataManager(const DataManager&) = delete;
  DataManager& operator=(const DataManager&) = delete;

  const MemoryProxyPtr& getMemory() const { return memory_; }
  const PreferenceProviderPtr& getPreferenceProvider() const { return preferences_; }

  // ---- robot memory -------------------------------------------------------
  // A "user/" key a session's close could not remove is left: the close
  // writes it empty when the memory lets it, and keeps the key with what it
  // then holds, here and (as a digest, never the value) in the long-term
  // memory, so a data manager made anew over the same store knows it. Until
  // the key is removed (`removeData`; the close and every open try again)
  // or written anew through the data manager (`insertData`, `raiseEvent`,
  // `insertDataTable`, `setUserVariable`, a signal callback, the user's
  // stored variables at an open), every read of its value answers the empty
  // text while it holds what was left: `getMemoryData`, `getMemoryVariable`
  // and `getResolvedMemoryVariable` (the variables and conditions of rules,
  // an event's variable raised empty), `getUserVariable`, the session
  // record's user name and what a close stores; `getUserVariableNames`
  // leaves it out. A read that fails keeps it withheld, and neither removes
  // nor empties it: the retry at an open removes (or empties) a key only
  // once a read shows it still holds what was left, so a value set for the
  // coming session is that session's as soon as it can be read. When what
  // a close left could not be read, the key is left with its value unknown
  // (never with what was last written there), unless that close read it a
  // moment before; whatever it holds is then withheld. Written anew it
  // belongs to the session then open or coming, even with the very value
  // left; written past the data manager, when it holds another value than
  // was left. The rule kept: a value the application writes straight into
  // the memory (past the data manager) over a key left with its value
  // unknown cannot be told from what was left: it is withheld, and removed
  // at the next open with a warning logged (or with the other keys by the
  // close of a session open then). Values for the coming user go through
  // `insertData` or a signal when the memory has failed. Each open and
  // close brings the store's table up to what is kept here, read from the
  // table: a row another data manager over the store dropped is written
  // again. A reset of the user store (`resetDatabase("user")`, here, past
  // the data manager through `getLongTermMemory()`, or by another process)
  // keeps the table, rows and mark, in its own transaction (of a table that
  // does not read, the mark alone); what was forgotten leaves the
  // table then, and at the latest when the data manager is destroyed, so
  // one made anew over the same store knows what this one last knew. A
  // binding (an event's value, a capture) is the caller's value, not a
  // read. Still exposed: the key's name (`getDataList`), and, when the
  // memory can neither remove nor write it, its value to whatever reads
  // the robot memory past the data manager, and to a data manager over
  // another store, or over one that could not keep it (logged). A data
  // manager over another robot memory that shares the store takes the keys
  // as left in its memory too (withheld while they hold the value left).
  // Where the store cannot tell what was left when this data manager first
  // reaches it (the table does not read; the store is busy past its
  // timeout, out of reach or no database; or the file that held it was set
  // aside as damaged), every "user/" key the memory holds at the next open,
  // but those written through this data manager since (a value for the
  // coming user), is left with its value unknown: withheld from then (and
  // from every read before that open), and removed with a warning. Until
  // that open the store's table stays marked so (a reset keeps the mark),
  // so a data manager made anew over it withholds alike.
  // A value a signal callback writes while an open handles a key left
  // (looks it up, removes, empties or keeps it) is the session's: where the
  // open's removal or emptying may have taken it, it is written back.
  QString getMemoryData(const QString& key) const;
  void insertData(const QString& key, const QVariant& value);
  void raiseEvent(const QString& key, const QVariant& value);
  // One Array value of one three-element Array per row (`toMemoryValue`);
  // no rows write an Invalid value.
  void insertDataTable(const QString& key, const QList<QVector<QVariant>>& rows);
  QStringList getDataList(const QString& prefix) const;
  void removeData(const QString& key);
  // int -> Int, double -> Float (narrowed), float -> Float, else String of the text form.
  static ZEValue toMemoryValue(const QVariant& value);

  // ---- binding stacks -----------------------------------------------------
  void pushMemoryVariable(const QString& name, const QString& value);
  void popMemoryVariable(const QString& name);
  void clearMemoryVariables();
  void pushPreference(const QString& name, const QString& value);
  void popPreference(const QString& name);

  // The innermost non-empty binding, else the stored value.
  QString getMemoryVariable(const QString& name) const;
  QString getResolvedMemoryVariable(const QString& name, const QString& scope) const;
  // The innermost non-empty binding, else the provider's value (empty while
  // no provider is set). The name is the element's whole text (domain/key).
  QString getPreference(const QString& domain, const QString& name) const;
  QString getResolvedPreference(const QString& domain, const QString& name, const QString& scope) const;
  // Forwarded to the provider's `setValue`; nothing without a provider.
  void setPreference(const QString& domain, const QString& name, const QString& value);

  // ---- aliases: (name, scope) -> prefix + name ----------------------------
  void addAlias(const QString& scope, const QString& name, const QString& prefix);
  QString resolveAlias(const QString& name, const QString& scope) const;
  QPair<QString, QString> resolveAliasOrigin(const QString& alias) const;

  // ---- events -------------------------------------------------------------
  // Answers the key counted: the holder of the subscription names it to
  // release it, so that another holder's key, taken under another alias,
  // stays subscribed.
  QString subscribeToEvent(const QString& event, const QString& scope);
  void unsubscribeToEvent(const QString& event, const QString& scope, const QString& key);
  void unsubscribeToEvent(const QString& event, const QString& scope);
  int getSubscriptionCount(const QString& key) const { return subscriptionCounts_.value(key); }
  void setBroker(const boost::shared_ptr<ZEBroker>& broker) { broker_ = broker; }
  // Callbacks of service signals: the value as text, stored then raised
  // under key, as `insertData` then `raiseEvent` (the value is the session's
  // then). Safe on other threads.
  void onIntSignal(int value, const QString& key);
  void onStringSignal(const std::string& value, const QString& key);
  void onStringsSignal(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                       const QString& key);

  // ---- user variables ("user/..." keys) -----------------------------------
  // The robot memory for the open session's user (unless the long-term
  // memory is asked for), else the long-term memory (no session open: every
  // user). A guest (a negative id, or the user of the open guest session)
  // is never a key in the long-term memory: what it would serve reads empty
  // (no names), and what it would store is dropped. `setUserVariable`
  // answers false when the value was not kept: the user is a guest, the
  // long-term memory could not store it, or no robot memory is attached.
  QString getUserVariable(const QString& name, int userId, bool fromDatabase);
  bool setUserVariable(const QString& name, const QString& value, int userId, bool toDatabase);
  QStringList getUserVariableNames(int userId);

  // ---- long-term memory (forwarded) ---------------------------------------
  // The condition texts of `select`, `updateRow` and `deleteRow` are SQL
  // fragments of the embedding application (trusted code), with `?` for the
  // bound parameters; values always travel as parameters. The writers of a
  // user variable and of a concept answer false when nothing was stored (a
  // guest's user variable never is); `removeUserData` of a guest touches
  // nothing stored.
  LongTermMemoryPtr getLongTermMemory();
  void clearConcept(const QString& conceptName, const QString& language);
  void clearConcepts();
  bool createTable(const std::string& database, const std::string& table, const std::string& columns);
  std::vector<std::string> getTableNames(const std::string& database);
  QSet<int> getUserList();
  bool insertRow(const std::string& database, const std::string& table, const ZEValue& values);
  bool insertRow(const QString& variableName, const QString& value, int userId);
  QHash<QString, QStringList> getConcepts(const QString& language);
  void removeUserData(int userId);
  bool resetDatabase(const std::string& database);
  ZEValue select(const std::string& database, const std::string& table, const std::string& condition,
                 const std::string& column, const ZEValue& parameters = ZEValue());
  bool learnConcept(const QString& conceptName, const QString& language, const QStringList& entries);
  bool updateRow(const std::string& database, const std::string& table, const ZEValue& values,
                 const std::string& condition, const ZEValue& parameters = ZEValue());

  // ---- sessions -----------------------------------------------------------
  // Opens a session and answers its id, never empty; a negative user id is
  // a guest's, so its session is a guest session.
  // - A session still open is closed first, as `closeSession` closes it:
  //   every "user/" key the robot memory holds then is stored under that
  //   session's user (a guest's are dropped), so a name the application
  //   set for the coming user while that session was open goes to the user
  //   of the session it closes; set it after the open, or close first, to
  //   give it to the coming user.
  // - The "user/" keys the robot memory holds at the open (set by the
  //   application for the coming user) stay and belong to the session, but
  //   for those an earlier close left (robot memory section): their removal
  //   is tried again, and one that still holds what that close left is not
  //   the session's. The record does not take it, no read gives it, and its
  //   close does not store it; it is tried again at every close and open
  //   until it goes.
  // - The user's stored variables are written over those keys, and the
  //   record takes the "user/name" the session then holds.
  // An open of another user or a guest ends the open session even when
  // the memory cannot read some of its keys: those are withheld as left,
  // their values unknown, with an error logged, and the rest are stored.
  // It answers the empty id, logs an error and changes nothing more when
  // the open session's variables cannot be stored (it stays open, with its
  // user's variables, until a `closeSession` can store them; so does a
  // session whose keys cannot be read, for an open of its own user), or
  // when the user's stored variables cannot be read (no session is open
  // then).
  // An exception of the memory part-way reaches the caller with the record
  // open for the user and without a name until one is read (never an
  // earlier user's).
  QString openSession(int userId, const QString& language, bool guest, const QString& sessionType);
  // Stores the user's "user/" variables (a guest's are dropped; the keys an
  // earlier session left are not the user's), removes them from the robot
  // memory and ends the session; true when it did. A key the memory cannot
  // remove does not stop the close: it is left (robot memory section). A
  // read that fails is tried again within the close. A key an earlier
  // session left, and this one did not write anew through the data manager,
  // whose read keeps failing cannot show a value of this session: it is
  // withheld as left, its value unknown, neither stored, removed nor
  // emptied, with an error logged, and the close goes on. False, with an
  // error logged, when no session is open or when the variables cannot be
  // stored: the session stays open with its variables in the memory. A read
  // of any other key that keeps failing throws, the session open alike (an
  // open of another user ends it, see `openSession`).
  bool closeSession();
  // Opens a guest session -1, -2, ... unless a non-guest session is current.
  void openGuestSession(const QString& language);
  // Switches the log on (not hidden), the timings on and the log server to
  // the address, then opens a "test" session; answers as `openSession`. A
  // session that does not open (no id, or an exception) leaves the four
  // settings as they were, as does an open session that cannot be closed.
  QString openTestSession(int userId, const QString& language, const QString& serverAddress);
  void clearLastAnswer();
  const SessionInfo& getSessionInfo() const { return session_; }
  int getCurrentUserId() const { return session_.getUserId(); }
  bool isGuestSession() const { return session_.isGuest(); }
  void setSessionInputCount(int count) { session_.setInputCount(count); }
  void setSessionTables(const SessionTables& tables) { sessionTables_ = tables; }
  SessionTables& getSessionTables() { return sessionTables_; }
  void setClock(RuntimeClock clock);

  // ---- timings, languages, profiles ---------------------------------------
  void setTimingMode(bool enabled, const QString& label);
  void addTiming(const QString& name, qint64 milliseconds);
  const QMap<QString, qint64>& getTimings() const { return timings_; }
  // Appends "jpj" to the caller's list, logs it and keeps a copy.
  void setAvailableLanguage(QStringList& languages);
  QStringList getAvailableLanguages() const { return availableLanguages_; }
  void addProfile(const QString& name) { profiles_.append(name); }
  QStringList getProfiles() const { return profiles_; }
  void setProfiles(const QStringList& names) { profiles_ = names; }

  // ---- interaction log (forwarded) ----------------------------------------
  LogManager& getLogManager() { return logManager_; }
  void addLog(int type, const std::string& key, const std::string& value);
  void addStatistics(int kind, const std::map<std::string, std::string>& values);
  void addProfiles(int kind, const std::vector<std::string>& names);
  void addSpeechRecognition(const std::string& text, float confidence, const std::string& grammar,
                            int utteranceSize);
  std::string nextAudioFile();
  void setRecognitionValue(const std::string& grammar, const std::string& key, const std::string& value);
  void setLogEnabled(bool enabled) { logManager_.setEnabled(enabled); }
  void setLogHidden(bool hidden) { logManager_.setHidden(hidden); }
  void setLogSwitch(bool value) { logManager_.setSwitch(value); }
  bool logSwitch() const { return logManager_.getSwitch(); }
  void sendInteractionLogs();
  void setLogServer(const std::string& address) { logManager_.setServerAddress(address); }

  template <class Archive>
  friend void serialize(Archive& ar, DataManager& dataManager, const unsigned int version);

private:
  using NamePair = QPair<QString, QString>;

  bool xHasMemory(const char* operation) const;
  bool xIsSessionUser(int userId) const;
  bool xIsGuest(int userId) const;
  bool xRefusesGuest(int userId, const QString& name) const;
  // Opens the long-term memory on first use, and learns the leftover keys it keeps.
  const LongTermMemoryPtr& xStore() const;
  // The raw read: only the guard and the leftover bookkeeping call it.
  QString xReadText(const std::string& key) const;
  std::optional<QString> xTryReadText(const QString& key) const;
  // The guard every read of a value goes through: false, with the value
  // empty, when the key holds what an earlier session left. Throws as the
  // memory does.
  bool xReadOwn(const QString& key, QString& value) const;
  // As `xReadOwn`; std::nullopt when the read fails.
  std::optional<bool> xTryReadOwn(const QString& key, QString& value) const;
  // True when the key holds what an earlier session left, or may (its read fails).
  bool xWithholds(const QString& key) const;
  QString xReadOptional(const QString& key) const;
  void xWriteText(const QString& key, const QString& text);
  // A key the memory would not remove: emptied if the memory lets it, and
  // kept with what it then holds; unread, with what the caller `known` it
  // to hold a moment before, else as unknown. Within an open's `take`, a
  // signal's value written meanwhile is not emptied, and the key not kept.
  void xKeepLeftover(const QString& key, const std::optional<LeftoverKeys::Left>& known,
                     LeftoverKeys::Take* take = nullptr);
  // As `closeSession`; `ending`: another session takes the memory over, so
  // a key no read can show is withheld as left rather than keeping the
  // session open. (One name: its messages tell the close.)
  bool closeSession(bool ending);
  // Closes the open session, if any, before a session of the user opens.
  bool xCloseBeforeOpening(int userId, bool guest);
  void xRetryLeftovers();
  void xConnectSignal(const QString& event);
  void xReleaseKey(const NamePair& pair, const QString& key);
  QDateTime xNow() const { return clock_ ? clock_() : systemNow(); }

  MemoryProxyPtr memory_;
  PreferenceProviderPtr preferences_;
  mutable LongTermMemoryPtr longTermMemory_;
  QHash<NamePair, QString> aliases_;
  QHash<QString, NamePair> aliasOrigins_;
  QHash<QString, int> subscriptionCounts_;
  // Per (event, scope), the keys its subscriptions took, latest last.
  QHash<NamePair, QVector<QString>> subscribedKeys_;
  QHash<QString, QVector<QString>> memoryBindings_;
  QHash<QString, QVector<QString>> preferenceBindings_;
  SessionInfo session_;
  int guestCounter_ = 0;
  bool timingEnabled_ = false;
  QString timingLabel_;
  LogManager logManager_;
  QMap<QString, qint64> timings_;
  QStringList profiles_;
  QStringList availableLanguages_;
  boost::shared_ptr<ZEBroker> broker_;
  // Service object per event name; an entry (even an empty one) means the
  // event's signal was looked up and connected once.
  std::map<QString, xu::AnyObject> serviceCache_;
  std::vector<std::pair<xu::AnyObject, xu::SignalLink>> signalLinks_;
  SessionTables sessionTables_;
  // The "user/" keys a close could not remove, with what each held then: an
  // earlier session's, until removed (`removeData`), or written anew
  // (through the data manager or its signal callbacks, which share it, or
  // past it with another value).
  const boost::shared_ptr<LeftoverKeys> leftovers_ = boost::make_shared<LeftoverKeys>();
  RuntimeClock clock_;
  mutable std::once_flag longTermMemoryOnce_;
  mutable bool warnedNoMemory_ = false;
};

}  // namespace Dialog
}  // namespace ZE
