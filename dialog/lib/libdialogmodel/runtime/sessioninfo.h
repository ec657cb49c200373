#pragma once
// SessionInfo: the record of the current dialog session (one user's stretch
// of dialog). A new record is a closed guest record. `open` and `close` stamp
// the UTC time as "dd/MM/yyyy hh:mm:ss.zzz" (taken from the given local
// time); the close time is empty while the session is open. `open` empties
// the user name: an open that fails before it sets the name shows no
// earlier user's.
#include <QDateTime>
#include <QString>

namespace ZE {
namespace Dialog {

class SessionInfo {
public:
  void open(int userId, bool guest, const QString& sessionType, const QDateTime& now);
  void close(const QDateTime& now);
  bool isTest() const { return sessionType_ == QLatin1String("test"); }
  // The record as compact JSON with every double quote escaped by a backslash.
  QString toJson() const;

  bool isGuest() const { return guest_; }
  bool isOpen() const { return open_; }
  int getUserId() const { return userId_; }
  const QString& getUserName() const { return userName_; }
  void setUserName(const QString& name) { userName_ = name; }
  const QString& getLanguage() const { return language_; }
  void setLanguage(const QString& language) { language_ = language; }
  const QString& getRobotModel() const { return robotModel_; }
  void setRobotModel(const QString& model) { robotModel_ = model; }
  int getInputCount() const { return inputCount_; }
  void setInputCount(int count) { inputCount_ = count; }
  const QString& getOpenTime() const { return openTime_; }
  const QString& getCloseTime() const { return closeTime_; }
  const QString& getSessionType() const { return sessionType_; }

private:
  bool guest_ = true;
  bool open_ = false;
  int userId_ = 0;
  QString userName_;
  QString language_;
  QString robotModel_;
  int inputCount_ = 0;
  QString openTime_;
  QString closeTime_;
  QString sessionType_;
};

}  // namespace Dialog
}  // namespace ZE
