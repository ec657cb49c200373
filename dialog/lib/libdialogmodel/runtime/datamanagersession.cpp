// The session operations of DataManager: moving a user's "user/" variables
// between the long-term memory and the robot memory, the connection keys and
// the session part of the interaction log.
#include <QSet>
#include <exception>
#include <optional>
#include <string>

#include "runtime/datamanager.h"
#include "runtime/longtermmemory.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

namespace {

xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.DataManager");
xu::log::CategoryHandle kDialogLog = xu::log::addCategory("Dialog");
xu::log::CategoryHandle kSessionLog = xu::log::addCategory("Dialog.Session");

const QString kUserPrefix = QStringLiteral("user/");
const char* const kAnswerKeys[] = {"Dialog/Answered",   "Dialog/LastAnswer",       "Dialog/MatchedInput",
                                   "Dialog/MatchedTopic", "Dialog/MatchedLine",    "Dialog/MatchedApp",
                                   "Dialog/MatchedAppVersion", "Dialog/UsedGrammar"};
const char* const kLogTimeFormat = "yyyy-MM-ddThh:mm:ss.zzzzzz";
const char* const kConnectionFormat = "ddMMyyyyhhmm";

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// A read the memory refuses is tried this many times within a close.
const int kCloseReadAttempts = 3;

// The robot-memory keys of user variables.
QStringList userKeys(const DataManager& data) {
  QStringList keys;
  for (const QString& key : data.getDataList(kUserPrefix))
    if (key.startsWith(kUserPrefix)) keys.append(key);
  return keys;
}

}  // namespace

QString DataManager::xReadOptional(const QString& key) const {
  try {
    return getMemoryData(key);
  } catch (const std::exception& e) {
    XU_LOG_VERBOSE(kSessionLog) << "No value for " << key << ": " << e.what();
    return QString();
  }
}

std::optional<QString> DataManager::xTryReadText(const QString& key) const {
  try {
    return xReadText(utf8(key));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool DataManager::xCloseBeforeOpening(int userId, bool guest) {
  if (!session_.isOpen()) return true;
  // A memory that no longer reads a key of that session must not lock the
  // engine to its user: another user's open ends it all the same.
  const bool ending = guest || userId != session_.getUserId();
  if (closeSession(ending)) return true;
  // The variables in the robot memory belong to its user: while they cannot
  // be stored, no other session may take the memory over.
  XU_LOG_ERROR(kLog) << "Cannot open a session for user " << userId << ": the session of user "
                     << session_.getUserId() << " stays open, its variables could not be stored";
  return false;
}

void DataManager::xKeepLeftover(const QString& key, const std::optional<LeftoverKeys::Left>& known,
                                LeftoverKeys::Take* take) {
  std::optional<QString> held = xTryReadText(key);
  if (!held || !held->isEmpty()) {
    // Emptied, the key no longer shows the value to what reads the robot
    // memory past this data manager (and to a data manager made anew over
    // a store that lost the key).
    const auto empty = [&] { memory_->write(utf8(key), ZEValue(std::string())); };
    try {
      if (take) {
        take->clear(empty);
      } else {
        empty();
      }
    } catch (const std::exception& e) {
      XU_LOG_VERBOSE(kSessionLog) << "Cannot empty " << key << ": " << e.what();
    }
    held = xTryReadText(key);
  }
  // Unread, the key keeps what the caller read there a moment before, if it
  // could; else what it holds is unknown (never what was last written
  // there: the application may have written past this data manager since),
  // and whatever it holds is withheld.
  const LeftoverKeys::Left left =
      held ? LeftoverKeys::Left::of(*held) : known.value_or(LeftoverKeys::Left::unknown());
  if (take) {
    take->keep(left);
  } else {
    leftovers_->keep(key, left);
  }
}

void DataManager::xRetryLeftovers() {
  xStore();  // what an earlier data manager over the store left
  if (memory_ && leftovers_->cannotKnow()) {
    // What earlier sessions left cannot be known: every key the memory
    // holds but those written through this data manager since may be it.
    try {
      leftovers_->takeAsLeft(userKeys(*this));
    } catch (const std::exception& e) {
      XU_LOG_WARNING(kLog) << "The robot memory's keys cannot be listed (" << e.what()
                           << "): every \"user/\" key but those written through the data manager stays withheld";
    }
  }
  for (const QString& key : leftovers_->keys()) {
    // A signal on another thread may write the key for the coming session
    // at any point while the open handles it: the take sees that no removal
    // or emptying of the open's takes that value, and keeps no key it wrote.
    LeftoverKeys::Take take(*leftovers_, key,
                            [this, &key](const std::string& value) { memory_->write(utf8(key), ZEValue(value)); });
    // Looked up before the read, as `xReadOwn` does.
    const std::optional<LeftoverKeys::Left> left = leftovers_->find(key);
    if (!left) continue;
    // Unread, the key may hold a value set for the coming session: it stays
    // withheld, and is tried again at the next close or open.
    const std::optional<QString> held = xTryReadText(key);
    if (!held) continue;
    if (!left->holds(*held)) {  // written anew since: the coming session's
      leftovers_->forgetIf(key, *left);
      continue;
    }
    std::optional<std::string> refused;  // why the memory kept the key
    try {
      take.clear([&] { removeData(key); });
    } catch (const std::exception& e) {
      refused = e.what();
    }
    if (take.written()) continue;  // the coming session's
    if (!left->isKnown() && !held->isEmpty()) {
      XU_LOG_WARNING(kLog) << "The robot memory holds a value under " << key
                           << ", whose value an earlier session left unknown: it cannot be told from what was "
                              "left, so it is withheld and removed (values for the coming user go through "
                              "insertData or a signal)";
    }
    if (!refused) continue;
    xKeepLeftover(key, left, &take);
    if (take.written()) continue;  // a signal's meanwhile: not kept
    XU_LOG_WARNING(kLog) << "The robot memory still keeps " << key << " of an earlier session (" << *refused
                         << "): the next session does not take it";
  }
}

QString DataManager::openSession(int userId, const QString& language, bool guest, const QString& sessionType) {
  if (!xCloseBeforeOpening(userId, guest || userId < 0)) return QString();
  // Guests have negative ids: what such a session stored would be served to
  // the next guest given the same id.
  guest = guest || userId < 0;
  // Read before the record changes: a session without the user's variables
  // would greet the user as a stranger on a first connection.
  QList<QPair<QString, QString>> variables;
  if (!guest && !getLongTermMemory()->readUserVariables(userId, variables)) {
    XU_LOG_ERROR(kLog) << "Cannot open a session for user " << userId << ": the stored variables cannot be read";
    return QString();
  }
  // What an earlier close could not remove is another user's (or a guest's):
  // its removal is tried again, and what still holds that value stays out of
  // this session.
  xRetryLeftovers();
  leftovers_->sync();
  const QDateTime now = xNow();
  session_.open(userId, guest, sessionType, now);
  // What the application put under "user/" before the open (a name from a
  // face or a badge) stays and belongs to this session; the stored variables
  // are written over it. The record then gets the name the session holds.
  for (const auto& variable : variables) xWriteText(variable.first, variable.second);
  session_.setUserName(xReadOptional(QStringLiteral("user/name")));
  session_.setLanguage(language);
  session_.setRobotModel(xReadOptional(QStringLiteral("Dialog/RobotModel")));
  raiseEvent(QStringLiteral("Dialog/OpenSession"), userId);

  // A robot memory that holds no previous connection either throws or
  // answers nothing: both mean a first connection, as does one that an
  // earlier session left (withheld, it reads empty).
  QString previous;
  try {
    previous = getMemoryData(QStringLiteral("user/lastconnection"));
    if (!previous.isEmpty()) insertData(QStringLiteral("user/previousconnection"), previous);
  } catch (const std::exception&) {
    previous.clear();
  }
  const bool firstConnection = previous.isEmpty();
  if (firstConnection) {
    XU_LOG_INFO(kDialogLog) << "First connection";
  }

  insertData(QStringLiteral("user/lastconnection"), now.toString(QLatin1String(kConnectionFormat)));
  insertData(QStringLiteral("user/lastconnectiondate"), now.toString(QStringLiteral("dd/MM/yyyy")));
  insertData(QStringLiteral("user/lastconnectiontime"), now.toString(QStringLiteral("hh:mm")));
  if (!firstConnection) {
    const QDateTime then = QDateTime::fromString(previous, QLatin1String(kConnectionFormat));
    if (then.isValid()) insertData(QStringLiteral("user/lastconnectionsecond"), then.secsTo(now));
  }

  insertData(QStringLiteral("Dialog/SameUser"), 0);
  if (xReadOptional(QStringLiteral("DialogOpenSessionID")) == QString::number(userId))
    insertData(QStringLiteral("Dialog/SameUser"), 1);

  const QString sessionId = now.toString(QStringLiteral("yyyyMMddhhmmsszzzzzz")) +
                            xReadOptional(QStringLiteral("RobotConfig/Head/FullHeadId"));

  logManager_.reset(utf8(sessionId));
  logManager_.addLog(0, "session_id", utf8(sessionId));
  logManager_.addLog(0, "user_satisfaction", "0");
  logManager_.addLog(0, "open_time", utf8(now.toString(QLatin1String(kLogTimeFormat))));
  std::vector<std::string> profiles;
  for (const QString& profile : profiles_) profiles.push_back(utf8(profile));
  logManager_.addProfiles(7, profiles);

  if (timingEnabled_) timings_.clear();
  return sessionId;
}

bool DataManager::closeSession() { return closeSession(false); }

bool DataManager::closeSession(bool ending) {
  if (!session_.isOpen()) {
    XU_LOG_ERROR(kLog) << "DataManager: No session was open";
    return false;
  }
  const QStringList keys = userKeys(*this);
  // The session's own keys: not those an earlier close left. Every value is
  // read before anything is stored or removed, and all are stored in one
  // transaction: a failure leaves the session open with its variables still
  // in the robot memory.
  QSet<QString> own;
  // What the close read in each key, kept should its removal fail.
  QHash<QString, LeftoverKeys::Left> read;
  // Keys no read could show: neither stored, removed nor emptied.
  QStringList unread;
  QList<QPair<QString, QString>> variables;
  for (const QString& key : keys) {
    const std::optional<LeftoverKeys::Left> left = leftovers_->find(key);
    QString value;
    if (session_.isGuest()) {
      // Nothing of a guest is stored: its values are not read, but for a
      // key left, which may hold what was left.
      const std::optional<bool> mine = left ? xTryReadOwn(key, value) : std::optional<bool>(true);
      if (mine.value_or(false)) {
        own.insert(key);
        if (left) read.insert(key, LeftoverKeys::Left::of(value));
      } else if (mine) {
        read.insert(key, left.value_or(LeftoverKeys::Left::unknown()));
      }
      continue;
    }
    std::optional<bool> mine;
    std::exception_ptr failure;
    for (int attempt = 0; attempt < kCloseReadAttempts && !mine; ++attempt) {
      try {
        mine = xReadOwn(key, value);
      } catch (const std::exception&) {
        failure = std::current_exception();
      }
    }
    if (!mine) {
      // A key left before the session and never written anew in it cannot
      // show a value of the session; nor can any key once another session
      // takes the memory over. Else the session stays open (the exception).
      if (!left && !ending) std::rethrow_exception(failure);
      XU_LOG_ERROR(kLog) << "The value of " << key << " cannot be read: it is not stored for user "
                         << session_.getUserId() << ", and the next sessions do not take it (withheld as left)";
      unread.append(key);
      continue;
    }
    read.insert(key, *mine ? LeftoverKeys::Left::of(value) : left.value_or(LeftoverKeys::Left::unknown()));
    if (!*mine) continue;
    own.insert(key);
    variables.append(qMakePair(key, value));
  }
  if (!session_.isGuest()) {
    if (!getLongTermMemory()->insertRows(variables, session_.getUserId())) {
      XU_LOG_ERROR(kLog) << "The " << variables.size() << " variables of user " << session_.getUserId()
                         << " could not be stored: the session stays open";
      return false;
    }
  }
  for (const QString& key : unread) leftovers_->keep(key, LeftoverKeys::Left::unknown());
  for (const QString& key : keys) {
    if (unread.contains(key)) continue;
    try {
      removeData(key);
    } catch (const std::exception& e) {
      // The close goes on; the key, with what this session (or an earlier
      // one) left there, is kept from the next sessions until it is
      // removed or written anew.
      const auto seen = read.constFind(key);
      xKeepLeftover(key, seen == read.constEnd() ? std::nullopt : std::optional<LeftoverKeys::Left>(*seen));
      if (!own.contains(key)) continue;  // an earlier session's, told already
      XU_LOG_WARNING(kLog) << "The robot memory keeps " << key << " of user " << session_.getUserId()
                           << " (" << e.what() << "): no other session takes it";
    }
  }
  for (const char* key : kAnswerKeys) insertData(QLatin1String(key), QString());

  // Log-only fields: a robot that lacks one still closes its session.
  const QString headId = xReadOptional(QStringLiteral("RobotConfig/Head/FullHeadId"));
  const QString bodyId = xReadOptional(QStringLiteral("Device/DeviceList/ChestBoard/BodyId"));
  const std::string type = utf8(session_.getSessionType());
  logManager_.addLog(6, "name", utf8(xReadOptional(QStringLiteral("Dialog/RobotName"))));
  logManager_.addLog(6, "head_id", utf8(headId));
  logManager_.addLog(6, "rhm_id", utf8(headId + QLatin1Char('-') + bodyId));
  logManager_.addLog(6, "model", utf8(xReadOptional(QStringLiteral("Dialog/RobotModel"))));
  logManager_.addLog(6, "name", utf8(xReadOptional(QStringLiteral("Dialog/MyRobotName"))));
  logManager_.addLog(0, "session_type", type);
  const QDateTime now = xNow();
  logManager_.addLog(1, "close_time", utf8(now.toString(QLatin1String(kLogTimeFormat))));
  logManager_.sendSessionLogs(type);

  leftovers_->sync();  // the open attached the store
  sessionTables_.clear();
  session_.close(now);
  return true;
}

void DataManager::openGuestSession(const QString& language) {
  if (!session_.isGuest()) return;
  ++guestCounter_;
  openSession(-guestCounter_, language, true, QStringLiteral("real"));
}

QString DataManager::openTestSession(int userId, const QString& language, const QString& serverAddress) {
  // The switches would reach the session that stays open.
  if (!xCloseBeforeOpening(userId, false)) return QString();
  // Left on by a session that did not open, they would send the next
  // session's inputs, unhidden, to the test server.
  const bool enabled = logManager_.isEnabled();
  const bool hidden = logManager_.isHidden();
  const bool timing = timingEnabled_;
  const std::string address = logManager_.getClient()->address();
  const auto restore = [&] {
    logManager_.setEnabled(enabled);
    logManager_.setHidden(hidden);
    timingEnabled_ = timing;
    logManager_.setServerAddress(address);
  };
  logManager_.setEnabled(true);
  logManager_.setHidden(false);
  timingEnabled_ = true;
  logManager_.setServerAddress(utf8(serverAddress));
  QString sessionId;
  try {
    sessionId = openSession(userId, language, false, QStringLiteral("test"));
  } catch (...) {
    restore();
    throw;
  }
  if (sessionId.isEmpty()) restore();
  return sessionId;
}

void DataManager::clearLastAnswer() {
  for (const char* key : {"Dialog/LastAnswer", "Dialog/Answered", "Dialog/MatchedInput", "Dialog/UsedGrammar"})
    insertData(QLatin1String(key), QString());
}

}  // namespace Dialog
}  // namespace ZE
