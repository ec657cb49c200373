#pragma once
// LogManager: the JSON log of one dialog session (session fields, one record
// per interaction with its input, recognitions and answer, statistics) and
// its hand-over to the interaction-logging service client.
//
// Contract:
// - Off by default: while off, `addLog`, `addStatistics`, `addProfiles`,
//   `addSpeechRecognition` and both send operations change nothing and
//   schedule nothing; `setRecognitionValue`, `reset` and `nextAudioFile` work
//   regardless.
// - Trees are Boost property trees whose values are all strings, written as
//   compact JSON; with the hide switch on, input, answer and recognition texts
//   are written as "<...>".
// - Sends are scheduled on the process event loop and not waited for, as
//   tasks that may block (`asyncBlocking`): a slow or silent logging service
//   holds up later uploads, never the loop's other work. A task holds copies
//   of what it sends and a shared handle on the client, never a reference to
//   this object, so the log manager may go first; an exception inside a task
//   is caught and logged.
// - At most `kMaxPendingUploads` uploads are pending, scheduled and not yet
//   finished, in the whole process: every log manager's uploads wait in the
//   one blocking lane of the event loop, those of log managers already gone
//   included. A send beyond that is dropped (its interaction keeps its id);
//   the drops are counted and reported in one warning once the service has
//   caught up (a send finds no upload pending), when the log is reset for a
//   new session, or when the log manager goes.
// - At most `kMaxKeptRecognitions` recognitions wait for the next input (or
//   reset), the newest: one added beyond that drops the oldest. The drops are
//   counted and reported in one warning when an input takes the
//   recognitions, when the log is reset, or when the log manager goes.
// - The audio folder (listed, uploaded, deleted by `xSendAudio`) is a setting;
//   by default "recordings/audioLogs" in the user-writable data folder.
// - Used from the thread that drives the dialog; no lock.
#include <QString>
#include <QStringList>
#include <atomic>
#include <boost/property_tree/ptree.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/runtimeclock.h"
#include "runtime/trekmoraclient.h"

namespace ZE {
namespace Dialog {

// An escaped copy of the text: "\/" first becomes "/", then backspace, tab,
// line feed, form feed, carriage return, '"' and '/' take a backslash escape
// and a backslash becomes four.
QString escapeJsonText(const QString& text);

class LogManager {
public:
  using Tree = boost::property_tree::ptree;

  // Interaction and session uploads of all log managers together.
  static constexpr int kMaxPendingUploads = 64;
  // Recognitions heard and rejected, with no input to take them, would
  // otherwise pile up until the next one.
  static constexpr int kMaxKeptRecognitions = 32;

  LogManager();
  LogManager(const LogManager&) = default;
  LogManager& operator=(const LogManager&) = default;
  ~LogManager();

  void addLog(int type, const std::string& key, const std::string& value);
  void addStatistics(int kind, const std::map<std::string, std::string>& values);
  void addProfiles(int kind, const std::vector<std::string>& names);
  void addSpeechRecognition(const std::string& text, float confidence, const std::string& grammar,
                            int utteranceSize);
  void setRecognitionValue(const std::string& grammar, const std::string& key, const std::string& value);
  std::string nextAudioFile();
  void reset(const std::string& sessionId);
  std::string nextInteractionId() const;

  void sendInteractionLogs(const std::string& sessionType);
  void sendSessionLogs(const std::string& sessionType);
  // Uploads the first finished recording ("*.wav.ok") of the audio folder in
  // modification-time order (newest first).
  void xSendAudio(const std::string& servicePath, const std::string& interactionId);

  static QString toJsonText(const Tree& tree);

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  bool getSwitch() const { return switch_; }
  void setSwitch(bool value) { switch_ = value; }

  void setServerAddress(const std::string& address) { client_->setAddress(address); }
  const TrekmoraClientPtr& getClient() const { return client_; }
  void setClient(TrekmoraClientPtr client);
  void setClock(RuntimeClock clock) { clock_ = std::move(clock); }
  // In the file system's encoding: a folder's name need not be text.
  void setAudioFolder(const std::string& folder) { audioFolder_ = folder; }
  const std::string& getAudioFolder() const { return audioFolder_; }

  // Read access for the embedding application and tests.
  const Tree& getSessionLog() const { return sessionLog_; }
  const Tree& getInputRecord() const { return input_; }
  const Tree& getInteractionRecord() const { return interaction_; }
  const Tree& getRecognitions() const { return recognitions_; }
  const std::vector<std::string>& getInteractionIds() const { return interactionIds_; }
  const std::string& getSessionId() const { return sessionId_; }

private:
  std::string xNow() const;
  std::string xHide(const std::string& text) const { return hidden_ ? std::string("<...>") : text; }
  void xAddRecognition(const std::map<std::string, std::string>& values);
  // Schedules the upload unless kMaxPendingUploads are pending; counts it
  // dropped otherwise.
  template <typename Upload>
  void xScheduleUpload(Upload upload);
  void xReportDroppedUploads();
  void xReportDroppedRecognitions();

  Tree sessionLog_;
  Tree input_;
  Tree interaction_;
  Tree recognitions_;
  std::vector<std::string> interactionIds_;
  std::string sessionId_;
  int audioCounter_ = 0;
  TrekmoraClientPtr client_;
  // The process's count, shared by every log manager; counted down by the
  // tasks on the event loop's thread.
  std::shared_ptr<std::atomic<int>> pendingUploads_;
  int droppedUploads_ = 0;
  int droppedRecognitions_ = 0;
  bool enabled_ = false;
  bool hidden_ = false;
  bool switch_ = false;
  RuntimeClock clock_;
  std::string audioFolder_;
};

}  // namespace Dialog
}  // namespace ZE
