/*
 * Implements the session record. `open` and `close` stamp UTC times formatted from the caller's
 * local time, and `toJson` flattens the record into one line of JSON with its quotes
 * backslash-escaped. `open` clears the user name and close time, so a reused record keeps nothing
 * of the previous session.
 */
#include "runtime/sessioninfo.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

namespace ZE {
namespace Dialog {

namespace {
QString utcStamp(const QDateTime& now) {
  return now.toUTC().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss.zzz"));
}
}  // namespace

void SessionInfo::open(int userId, bool guest, const QString& sessionType, const QDateTime& now) {
  userId_ = userId;
  userName_.clear();  // the earlier user's, until the open sets this one's
  open_ = true;
  openTime_ = utcStamp(now);
  closeTime_.clear();
  guest_ = guest;
  sessionType_ = sessionType;
}

void SessionInfo::close(const QDateTime& now) {
  closeTime_ = utcStamp(now);
  open_ = false;
}

QString SessionInfo::toJson() const {
  boost::property_tree::ptree tree;
  // Every field is put as text, so the JSON holds numbers as strings, e.g. "DialogSessionID":"7".
  tree.put("DialogSessionID", std::to_string(userId_));
  tree.put("DialogSessionName", userName_.toStdString());
  tree.put("DialogSessionLanguage", language_.toStdString());
  tree.put("DialogRobotModel", robotModel_.toStdString());
  tree.put("DialogOpenSessionTime", openTime_.toStdString());
  tree.put("DialogCloseSessionTime", closeTime_.toStdString());
  tree.put("DialogSessionInputSum", std::to_string(inputCount_));
  std::ostringstream out;
  // false selects compact output: no indentation or line breaks inside.
  boost::property_tree::write_json(out, tree, false);
  std::string json = out.str();
  if (!json.empty() && json.back() == '\n') json.pop_back();  // the writer ends every text with one
  QString text = QString::fromStdString(json);
  // Each quote gains a backslash, so {"a":"b"} becomes {\"a\":\"b\"}.
  text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return text;
}

}  // namespace Dialog
}  // namespace ZE
