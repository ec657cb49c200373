/*
 * Implements the data manager: robot-memory reads and writes checked against the shared leftover
 * keys, per-name binding stacks, alias resolution, counted event subscriptions, service-signal
 * connections, routing of user variables between robot memory and long-term memory, and forwarding
 * to the long-term memory and the log manager. Value reads here go through xReadOwn, which looks
 * the key up among the leftover keys before reading and blanks a value that still equals what was
 * left. The write paths in this file tell the leftover keys that the key is written anew or gone.
 * Subscriptions keep two maps in step: a count per resolved key and the keys each (event, scope)
 * pair took, so the memory is subscribed on a count's 0→1 step and unsubscribed on 1→0. The
 * long-term memory is opened once, under a once_flag, by xStore, which also attaches it to the
 * leftover keys.
 */
#include "runtime/datamanager.h"

#include <QTextStream>
#include <boost/make_shared.hpp>
#include <exception>
#include <functional>

#include "runtime/longtermmemory.h"
#include "xu/logstream.h"
#include "xu/session.h"
#include "zecommon/zebroker.h"

namespace ZE {
namespace Dialog {

namespace {

xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.DataManager");
xu::log::CategoryHandle kDialogLog = xu::log::addCategory("Dialog");

const char* const kModule = "ZEDialog";
const char* const kEventCallback = "_eventReceived";

// The memory, preference and long-term interfaces take std::string, so QString keys and texts
// cross over as UTF-8 through this helper.
std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Used in getUserVariableNames to keep only listed keys that start with "user/".
const QString kUserPrefix = QStringLiteral("user/");

// What a service-signal callback does, as `insertData` then `raiseEvent`:
// store the text under the key (written anew, the key is no longer what an
// earlier session left; where an open removing it meanwhile took the value,
// it is written back), then
// raise the key's event. It holds the memory and the leftover keys, never
// the data manager.
void storeAndRaise(const MemoryProxyPtr& memory, const boost::shared_ptr<LeftoverKeys>& leftovers,
                   const std::string& key, const std::string& text) {
  // The callbacks capture the memory pointer when they are connected, so a data manager without a
  // memory drops every signal value and logs a warning each time.
  if (!memory) {
    XU_LOG_WARNING(kLog) << "No robot memory: the signal value of " << key << " is dropped";
    return;
  }
  // The write is handed to the leftover keys as a callback rather than made here; the lambda
  // captures key and memory by reference, so it is only valid during this writeThrough call.
  leftovers->writeThrough(QString::fromStdString(key), text,
                          [&](const std::string& value) { memory->write(key, ZEValue(value)); });
  // Raised after the write, so a subscriber that reads the key on the event finds the new text.
  memory->raise(key, ZEValue(text));
}

}  // namespace

QString formatSignedNumber(double value) {
  QString text;
  QTextStream(&text) << value;
  // The plus sign is added for zero and above: 2.5 gives "+2.5", 0 gives "+0", -1 gives "-1"; NaN
  // fails the comparison and gets no sign.
  return value >= 0 ? QLatin1Char('+') + text : text;
}

DataManager::DataManager() = default;

DataManager::DataManager(MemoryProxyPtr memory, PreferenceProviderPtr preferences, LongTermMemoryPtr longTermMemory)
    : memory_(std::move(memory)), preferences_(std::move(preferences)), longTermMemory_(std::move(longTermMemory)) {
  // What an earlier data manager's sessions left is known from the start,
  // before any read; a store that is not there yet holds nothing left, and
  // is made at its first use.
  if (longTermMemory_ || (memory_ && LongTermMemory::holdsUserDatabase(LongTermMemory::defaultFolder()))) xStore();
}

DataManager::~DataManager() {
  for (const auto& link : signalLinks_) {
    try {
      // Each link is disconnected and waited for; the catch is per link, so one vanished service
      // does not stop the remaining links from being disconnected.
      link.first->disconnect(link.second).wait();
    } catch (const std::exception&) {
      // The service may already be gone; nothing is left to undo then.
    }
  }
  // A key written anew since the last open or close is no longer left: a
  // data manager made anew over the store must not learn it as left.
  if (leftovers_->mayNeedSync()) leftovers_->sync();
}

// ---- robot memory ---------------------------------------------------------

bool DataManager::xHasMemory(const char* operation) const {
  if (memory_) return true;
  // Warns once per data manager; the flag is mutable so const reads can set it.
  if (!warnedNoMemory_) {
    warnedNoMemory_ = true;
    XU_LOG_WARNING(kLog) << "No robot memory is attached: " << operation
                         << " and every later memory access answer empty or do nothing";
  }
  return false;
}

QString DataManager::xReadText(const std::string& key) const {
  const ZEValue value = memory_->read(key);
  switch (value.getType()) {
    // A key never written reads as Invalid, hence the empty text rather than an error.
    case ZEValue::TypeInvalid:
      return QString();
    case ZEValue::TypeString:
      return QString::fromStdString(static_cast<const std::string&>(value));
    case ZEValue::TypeInt:
    case ZEValue::TypeFloat:
    case ZEValue::TypeBool:
      // Numbers and booleans are turned into text by the value library's toString.
      return QString::fromStdString(value.toString(1));
    default:
      // Other types, such as the Array of arrays insertDataTable writes, reach this assertion, so
      // reading such a key as text throws.
      value.xAssertType(ZEValue::TypeString);  // throws the type error
      return QString();
  }
}

bool DataManager::xReadOwn(const QString& key, QString& value) const {
  // Looked up before the read: a signal that writes the key meanwhile
  // forgets it only once its value is there.
  const std::optional<LeftoverKeys::Left> left = leftovers_->find(key);
  // Example: "user/name" left holding "Ann". A read of "Ann" clears the value and answers false; a
  // read of "Bob" means the key was written past the data manager, so it is forgotten and "Bob" is
  // answered as the session's.
  value = xReadText(utf8(key));
  // Not left: the value read is the session's as it stands.
  if (!left) return true;
  if (left->holds(value)) {
    value.clear();
    return false;
  }
  leftovers_->forgetIf(key, *left);  // written anew since, past the data manager
  return true;
}

std::optional<bool> DataManager::xTryReadOwn(const QString& key, QString& value) const {
  try {
    return xReadOwn(key, value);
  } catch (const std::exception& e) {
    // Only logged at verbose level; callers learn of the failure from the empty optional.
    XU_LOG_VERBOSE(kLog) << "Cannot read " << key << ": " << e.what();
    return std::nullopt;
  }
}

bool DataManager::xWithholds(const QString& key) const {
  // Cheap exits first: with no memory or a key that is not left, nothing is read.
  if (!memory_ || !leftovers_->find(key)) return false;
  QString value;
  // A read that fails tells nothing of what the key holds.
  return !xTryReadOwn(key, value).value_or(false);
}

QString DataManager::getMemoryData(const QString& key) const {
  if (!xHasMemory("getMemoryData")) return QString();
  QString value;
  // The result is not needed: xReadOwn already empties the value when the key is withheld.
  xReadOwn(key, value);
  return value;
}

void DataManager::xWriteText(const QString& key, const QString& text) {
  // Stored as String whatever the caller's type.
  if (xHasMemory("write")) memory_->write(utf8(key), ZEValue(utf8(text)));
  // The key is forgotten as left even when no memory is attached and nothing was written.
  leftovers_->forget(key);  // written anew: no longer what a session left
}

// QVariant::toString gives the text form, so an int 3 stores "3"; a variant with no text
// conversion stores the empty text.
void DataManager::insertData(const QString& key, const QVariant& value) { xWriteText(key, value.toString()); }

void DataManager::raiseEvent(const QString& key, const QVariant& value) {
  if (xHasMemory("raiseEvent")) memory_->raise(utf8(key), ZEValue(utf8(value.toString())));
  leftovers_->forget(key);
}

ZEValue DataManager::toMemoryValue(const QVariant& value) {
  // QVariant's type id is compared with QMetaType ids, which coincide for Int, Double and Float; a
  // bool or a qint64 falls to the default and is stored as its text, e.g. "true".
  switch (static_cast<int>(value.type())) {
    case QMetaType::Int:
      return ZEValue(value.toInt());
    case QMetaType::Double:
      return ZEValue(value.toDouble());
    case QMetaType::Float:
      return ZEValue(value.toFloat());
    default:
      return ZEValue(utf8(value.toString()));
  }
}

void DataManager::insertDataTable(const QString& key, const QList<QVector<QVariant>>& rows) {
  if (!xHasMemory("insertDataTable")) return;
  ZEValue table;
  for (const QVector<QVariant>& row : rows) {
    ZEValue cells;
    // Sizing the row to zero makes an empty row an empty Array rather than an Invalid value; the
    // table itself is not sized, so no rows leave it Invalid.
    cells.arraySetSize(0);
    for (const QVariant& cell : row) cells.appendElement(toMemoryValue(cell));
    table.appendElement(cells);
  }
  memory_->write(utf8(key), table);
  leftovers_->forget(key);
}

QStringList DataManager::getDataList(const QString& prefix) const {
  QStringList keys;
  // Without a memory the list is empty, with no warning; withheld keys are still listed here.
  if (!memory_) return keys;
  for (const std::string& key : memory_->listKeys(utf8(prefix))) keys.append(QString::fromStdString(key));
  return keys;
}

void DataManager::removeData(const QString& key) {
  if (memory_) memory_->remove(utf8(key));
  leftovers_->forget(key, false);  // gone: nothing is left of it
}

// ---- binding stacks ----------------------------------------------------------

void DataManager::pushMemoryVariable(const QString& name, const QString& value) {
  // The innermost binding is the last element; pushing the empty text is allowed and shadows
  // nothing (see getMemoryVariable).
  memoryBindings_[name].append(value);
}

void DataManager::popMemoryVariable(const QString& name) {
  auto it = memoryBindings_.find(name);
  // Popping an unknown name or an empty stack does nothing; an emptied stack stays as an empty
  // entry.
  if (it != memoryBindings_.end() && !it->isEmpty()) it->removeLast();
}

void DataManager::clearMemoryVariables() { memoryBindings_.clear(); }

void DataManager::pushPreference(const QString& name, const QString& value) {
  preferenceBindings_[name].append(value);
}

void DataManager::popPreference(const QString& name) {
  auto it = preferenceBindings_.find(name);
  if (it != preferenceBindings_.end() && !it->isEmpty()) it->removeLast();
}

QString DataManager::getMemoryVariable(const QString& name) const {
  const auto it = memoryBindings_.constFind(name);
  // Only the last binding is looked at: with the stack ["a", ""] the last is empty, so the stored
  // value is answered, not "a".
  if (it != memoryBindings_.constEnd() && !it->isEmpty() && !it->last().isEmpty()) return it->last();
  return getMemoryData(name);
}

QString DataManager::getResolvedMemoryVariable(const QString& name, const QString& scope) const {
  // An empty scope skips alias lookup; with a scope and no alias, resolveAlias answers the name
  // itself.
  return getMemoryVariable(scope.isEmpty() ? name : resolveAlias(name, scope));
}

QString DataManager::getPreference(const QString& domain, const QString& name) const {
  // Bindings are keyed by name alone, so a pushed preference shadows that name in every domain.
  const auto it = preferenceBindings_.constFind(name);
  if (it != preferenceBindings_.constEnd() && !it->isEmpty() && !it->last().isEmpty()) return it->last();
  if (!preferences_) return QString();
  return QString::fromStdString(preferences_->value(utf8(domain), utf8(name)));
}

QString DataManager::getResolvedPreference(const QString& domain, const QString& name, const QString& scope) const {
  return getPreference(domain, scope.isEmpty() ? name : resolveAlias(name, scope));
}

void DataManager::setPreference(const QString& domain, const QString& name, const QString& value) {
  if (preferences_) preferences_->setValue(utf8(domain), utf8(name), utf8(value));
}

// ---- aliases -------------------------------------------------------------------

void DataManager::addAlias(const QString& scope, const QString& name, const QString& prefix) {
  // Example: scope "s", name "x", prefix "p_" maps ("x", "s") to "p_x", and "p_x" back to ("x",
  // "s"). Adding the pair again overwrites its alias, but the earlier alias keeps its reverse
  // entry.
  const QString alias = prefix + name;
  aliases_.insert(NamePair(name, scope), alias);
  aliasOrigins_.insert(alias, NamePair(name, scope));
}

QString DataManager::resolveAlias(const QString& name, const QString& scope) const {
  return aliases_.value(NamePair(name, scope), name);
}

QPair<QString, QString> DataManager::resolveAliasOrigin(const QString& alias) const {
  // An unknown alias answers itself with an empty scope.
  return aliasOrigins_.value(alias, NamePair(alias, QString()));
}

// ---- events ----------------------------------------------------------------------

QString DataManager::subscribeToEvent(const QString& event, const QString& scope) {
  // The signal is connected under the event as written, not its alias; the memory subscription
  // below uses the resolved key.
  if (broker_ && event.contains(QLatin1Char('.'))) xConnectSignal(event);
  const QString key = resolveAlias(event, scope);
  int& count = subscriptionCounts_[key];
  // Example: two scopes resolving to "k": the first subscription takes the count 0→1 and
  // subscribes the memory, the second only takes it to 2. The count rises even without a memory.
  if (count == 0 && memory_) memory_->subscribe(utf8(key), kModule, utf8(key), kEventCallback);
  ++count;
  subscribedKeys_[NamePair(event, scope)].append(key);
  return key;
}

void DataManager::unsubscribeToEvent(const QString& event, const QString& scope, const QString& key) {
  xReleaseKey(NamePair(event, scope), key);
}

void DataManager::unsubscribeToEvent(const QString& event, const QString& scope) {
  // The key a subscription took, not the one the pair resolves to now: an
  // alias added since would release a key the pair does not hold.
  const auto held = subscribedKeys_.constFind(NamePair(event, scope));
  if (held == subscribedKeys_.constEnd()) {
    // The resolved name appears only in the warning; no count changes.
    XU_LOG_WARNING(kLog) << "Unsubscribing from " << resolveAlias(event, scope) << ", which has no subscription";
    return;
  }
  // Copies: the release may drop the entry.
  const NamePair pair = held.key();
  const QString key = held->last();
  xReleaseKey(pair, key);
}

void DataManager::xReleaseKey(const NamePair& pair, const QString& key) {
  const auto held = subscribedKeys_.find(pair);
  // lastIndexOf releases the latest matching entry, so a pair that took the same key twice keeps
  // one.
  const int index = held == subscribedKeys_.end() ? -1 : held->lastIndexOf(key);
  if (index < 0) {
    XU_LOG_WARNING(kLog) << "Unsubscribing " << pair.first << " in \"" << pair.second << "\" from " << key
                         << ", which it has not subscribed to";
    return;
  }
  held->remove(index);
  // The empty entry is erased so that a release without a key finds no subscription for the pair.
  if (held->isEmpty()) subscribedKeys_.erase(held);
  int& count = subscriptionCounts_[key];  // counts the pairs' held keys, so above zero here
  // The count entry stays in the hash at zero after the last release.
  if (--count == 0 && memory_) memory_->unsubscribe(utf8(key), kModule);
}

void DataManager::xConnectSignal(const QString& event) {
  // Cached below even when the service is invalid, so a missing service is not looked up again; a
  // null session or a throwing lookup returns before caching, and a later subscription tries
  // again.
  if (serviceCache_.count(event)) return;  // looked up and connected once already
  try {
    const boost::shared_ptr<xu::Session> session = broker_->session();
    if (!session) return;
    // The first part names the service and the last the signal: "a.b.c" gives service "a" and
    // signal "c".
    const QStringList parts = event.split(QLatin1Char('.'));
    const xu::AnyObject service = session->service(utf8(parts.first())).value();
    serviceCache_[event] = service;
    if (!service.isValid()) return;
    const std::string signal = utf8(parts.last());
    const std::string key = utf8(event);
    // Copies captured by value in the callbacks, so they keep the memory and leftover keys alive
    // without holding this.
    const MemoryProxyPtr memory = memory_;
    const boost::shared_ptr<LeftoverKeys> leftovers = leftovers_;
    const auto connect = [&](const xu::SignalSubscriber& subscriber) {
      try {
        // Each accepted connection is recorded with its service so the destructor can disconnect
        // it.
        signalLinks_.emplace_back(service, service.connect(signal, subscriber).value());
      } catch (const std::exception&) {
        // The signal has another signature: the next callback may fit.
      }
    };
    connect(std::function<void(int)>(
        [memory, leftovers, key](int value) { storeAndRaise(memory, leftovers, key, std::to_string(value)); }));
    connect(std::function<void(std::string)>([memory, leftovers, key](const std::string& value) {
      storeAndRaise(memory, leftovers, key, value);
    }));
    connect(std::function<void(std::string, std::string, std::string, std::string)>(
        [memory, leftovers, key](const std::string& a, const std::string& b, const std::string& c,
                                 const std::string& d) { storeAndRaise(memory, leftovers, key, a + b + c + d); }));
  } catch (const std::exception&) {
    // A missing service: the event still works through the robot memory.
  }
}

// They run on the middleware's threads: the memory interface and the
// leftover keys alone.
void DataManager::onIntSignal(int value, const QString& key) {
  // The int is stored as its decimal text: 42 becomes "42".
  storeAndRaise(memory_, leftovers_, utf8(key), std::to_string(value));
}

void DataManager::onStringSignal(const std::string& value, const QString& key) {
  storeAndRaise(memory_, leftovers_, utf8(key), value);
}

void DataManager::onStringsSignal(const std::string& a, const std::string& b, const std::string& c,
                                  const std::string& d, const QString& key) {
  // Joined the same way as the service callbacks: no separator between the four parts.
  onStringSignal(a + b + c + d, key);
}

// ---- user variables ----------------------------------------------------------------

bool DataManager::xIsSessionUser(int userId) const {
  // A closed session keeps its user's id, but the robot memory no longer
  // holds that user's variables: what is written there now would reach the
  // next session's user.
  return session_.isOpen() && userId == session_.getUserId();
}

bool DataManager::xIsGuest(int userId) const {
  // A negative id is always a guest; a non-negative id only while it is the user of the open guest
  // session.
  return userId < 0 || (session_.isOpen() && session_.isGuest() && userId == session_.getUserId());
}

bool DataManager::xRefusesGuest(int userId, const QString& name) const {
  if (!xIsGuest(userId)) return false;
  // Stored under a guest's id, a value would reach the next guest given it.
  XU_LOG_VERBOSE(kLog) << "Nothing of a guest is kept: " << name << " of user " << userId;
  // Logged at verbose level only; callers answer empty or false.
  return true;
}

QString DataManager::getUserVariable(const QString& name, int userId, bool fromDatabase) {
  // The session-user test comes first, so the user of an open guest session reads the robot
  // memory; only other users, and the database path, are checked for a guest.
  if (xIsSessionUser(userId) && !fromDatabase) return getMemoryData(name);
  if (xRefusesGuest(userId, name)) return QString();
  return getLongTermMemory()->getData(name, userId);
}

bool DataManager::setUserVariable(const QString& name, const QString& value, int userId, bool toDatabase) {
  if (xIsSessionUser(userId) && !toDatabase) {
    xWriteText(name, value);
    // xWriteText writes nothing without a memory, so the answer is false then although the key was
    // still forgotten as left.
    return memory_ != nullptr;
  }
  if (xRefusesGuest(userId, name)) return false;
  return getLongTermMemory()->insertRow(name, value, userId);
}

QStringList DataManager::getUserVariableNames(int userId) {
  if (!xIsSessionUser(userId)) {
    if (xRefusesGuest(userId, QStringLiteral("user/"))) return QStringList();
    // A user other than the open session's is listed from the long-term memory.
    return getLongTermMemory()->getUserVariables(userId);
  }
  QStringList names;
  for (const QString& key : getDataList(QStringLiteral("user/")))
    if (key.startsWith(kUserPrefix) && !xWithholds(key)) names.append(key);
  return names;
}

// ---- long-term memory ------------------------------------------------------------------

LongTermMemoryPtr DataManager::getLongTermMemory() { return xStore(); }

const LongTermMemoryPtr& DataManager::xStore() const {
  // call_once makes the constructor's early call and later callers share one opening and one
  // attach; a store given to the constructor is kept, not replaced.
  std::call_once(longTermMemoryOnce_, [this] {
    if (!longTermMemory_) longTermMemory_ = boost::make_shared<LongTermMemory>();
    leftovers_->attach(longTermMemory_);
  });
  return longTermMemory_;
}

void DataManager::clearConcept(const QString& conceptName, const QString& language) {
  getLongTermMemory()->clearConcept(conceptName, language);
}

void DataManager::clearConcepts() { getLongTermMemory()->clearConcepts(); }

bool DataManager::createTable(const std::string& database, const std::string& table, const std::string& columns) {
  return getLongTermMemory()->createTable(database, table, columns);
}

std::vector<std::string> DataManager::getTableNames(const std::string& database) {
  return getLongTermMemory()->getTableNames(database);
}

QSet<int> DataManager::getUserList() { return getLongTermMemory()->getUserList(); }

bool DataManager::insertRow(const std::string& database, const std::string& table, const ZEValue& values) {
  return getLongTermMemory()->insertRow(database, table, values);
}

bool DataManager::insertRow(const QString& variableName, const QString& value, int userId) {
  if (xRefusesGuest(userId, variableName)) return false;
  return getLongTermMemory()->insertRow(variableName, value, userId);
}

QHash<QString, QStringList> DataManager::getConcepts(const QString& language) {
  return getLongTermMemory()->getConcepts(language);
}

void DataManager::removeUserData(int userId) {
  if (xRefusesGuest(userId, QStringLiteral("user/"))) return;
  getLongTermMemory()->removeUserData(userId);
}

bool DataManager::resetDatabase(const std::string& database) {
  // The reset's result is answered as is; the resync below runs for the "user" database whatever
  // that result.
  const bool reset = getLongTermMemory()->resetDatabase(database);
  if (database == "user") {
    // The reset keeps the "leftover" table, but of one that did not read
    // the mark alone: what is known here is written there again.
    XU_LOG_INFO(kLog) << "The user database was reset: the robot-memory keys earlier sessions left are kept there anew";
    leftovers_->sync();
  }
  return reset;
}

ZEValue DataManager::select(const std::string& database, const std::string& table, const std::string& condition,
                            const std::string& column, const ZEValue& parameters) {
  return getLongTermMemory()->select(database, table, condition, column, parameters);
}

bool DataManager::learnConcept(const QString& conceptName, const QString& language, const QStringList& entries) {
  return getLongTermMemory()->learnConcept(conceptName, language, entries);
}

bool DataManager::updateRow(const std::string& database, const std::string& table, const ZEValue& values,
                            const std::string& condition, const ZEValue& parameters) {
  return getLongTermMemory()->updateRow(database, table, values, condition, parameters);
}

// ---- timings, languages ------------------------------------------------------------------

void DataManager::setTimingMode(bool enabled, const QString& label) {
  timingEnabled_ = enabled;
  timingLabel_ = label;
}

void DataManager::addTiming(const QString& name, qint64 milliseconds) {
  if (!timingEnabled_) return;
  // A later timing of the same name replaces the earlier one.
  timings_[name] = milliseconds;
  const auto difference = [this](const char* result, const char* end, const char* begin) {
    // operator[] inserts a missing begin or end as 0, so an end without its begin records the end
    // time itself as the span and adds the begin key at 0.
    timings_[QLatin1String(result)] = timings_[QLatin1String(end)] - timings_[QLatin1String(begin)];
  };
  // Example: DialogBegin 100, DialogEnd 350 gives Dialog 250; DialogBegin also closes the Asr span
  // from AsrBegin.
  if (name == QLatin1String("DialogEnd")) difference("Dialog", "DialogEnd", "DialogBegin");
  if (name == QLatin1String("DialogBegin")) difference("Asr", "DialogBegin", "AsrBegin");
  if (name == QLatin1String("BNFEnd")) difference("BNF", "BNFEnd", "BNFBegin");
  if (name == QLatin1String("SLMEnd")) difference("SLM", "SLMEnd", "SLMBegin");
  // Recomputed on every timing once both spans exist, so Context follows the latest BNF and SLM.
  if (timings_.contains(QStringLiteral("SLM")) && timings_.contains(QStringLiteral("BNF")))
    timings_[QStringLiteral("Context")] = timings_[QStringLiteral("BNF")] + timings_[QStringLiteral("SLM")];
  timings_[QStringLiteral("Listen")] = 10;
}

void DataManager::setAvailableLanguage(QStringList& languages) {
  // The list is taken by reference, so the appended entry also lands in the caller's list; each
  // call appends it again.
  languages.append(QStringLiteral("jpj"));
  for (const QString& language : languages) XU_LOG_INFO(kDialogLog) << "Available language set to: " << language;
  availableLanguages_ = languages;
}

// ---- interaction log -----------------------------------------------------------------------

void DataManager::addLog(int type, const std::string& key, const std::string& value) {
  logManager_.addLog(type, key, value);
}

void DataManager::addStatistics(int kind, const std::map<std::string, std::string>& values) {
  logManager_.addStatistics(kind, values);
}

void DataManager::addProfiles(int kind, const std::vector<std::string>& names) { logManager_.addProfiles(kind, names); }

void DataManager::addSpeechRecognition(const std::string& text, float confidence, const std::string& grammar,
                                       int utteranceSize) {
  logManager_.addSpeechRecognition(text, confidence, grammar, utteranceSize);
}

std::string DataManager::nextAudioFile() { return logManager_.nextAudioFile(); }

void DataManager::setRecognitionValue(const std::string& grammar, const std::string& key, const std::string& value) {
  logManager_.setRecognitionValue(grammar, key, value);
}

// The log manager receives the current session's type as UTF-8.
void DataManager::sendInteractionLogs() { logManager_.sendInteractionLogs(utf8(session_.getSessionType())); }

void DataManager::setClock(RuntimeClock clock) {
  // Kept here for xNow, which falls back to the system time while no clock is set.
  clock_ = clock;
  logManager_.setClock(std::move(clock));
}

}  // namespace Dialog
}  // namespace ZE
