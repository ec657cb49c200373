#include "runtime/logmanager.h"

#include <QUrl>
#include <algorithm>
#include <boost/property_tree/json_parser.hpp>
#include <dirent.h>
#include <exception>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "xu/eventloop.h"
#include "xu/logstream.h"
#include "xu/path.h"

namespace ZE {
namespace Dialog {

namespace {

xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.LogManager");
xu::log::CategoryHandle kApiLog = xu::log::addCategory("Dialog.LogManager.api");
xu::log::CategoryHandle kMessageLog = xu::log::addCategory("Dialog.LogManager.msg");
xu::log::CategoryHandle kClientLog = xu::log::addCategory("Dialog.TrekmoraClient");

const char* const kInteractionsPath = "/trekmora/api/1/interactions";
const char* const kSessionsPath = "/trekmora/api/1/sessions";
const char* const kTimeFormat = "yyyy-MM-ddThh:mm:ss.zzzzzz";

using Tree = LogManager::Tree;

// A child under a literal key (map keys may hold dots).
void putLiteral(Tree& tree, const std::string& key, const std::string& value) {
  tree.put(Tree::path_type(key, '\0'), value);
}

Tree stringArray(const std::vector<std::string>& texts) {
  Tree array;
  for (const std::string& text : texts) array.push_back(Tree::value_type("", Tree(text)));
  return array;
}

std::string formEncoded(const std::string& text) {
  return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

// The form body of one upload: "message=<json>&type=<type>", each value
// percent-encoded so that the record's text cannot add or change a field.
void sendLogs(const TrekmoraClientPtr& client, const std::string& servicePath, const Tree& tree,
              const std::string& sessionType) {
  const std::string body =
      "message=" + formEncoded(LogManager::toJsonText(tree).toStdString()) + "&type=" + formEncoded(sessionType);
  XU_LOG_VERBOSE(kApiLog) << servicePath;
  XU_LOG_VERBOSE(kMessageLog) << body;
  client->post(servicePath, body);
}

// Runs an upload task; whatever goes wrong stays inside it.
template <typename Task>
void runGuarded(Task&& task) {
  try {
    task();
  } catch (const std::exception& e) {
    XU_LOG_ERROR(kLog) << "Log upload failed: " << e.what();
  } catch (...) {
    XU_LOG_ERROR(kLog) << "Log upload failed";
  }
}

// The uploads of every log manager wait in the one blocking lane of the
// event loop, and outlive the log manager that scheduled them: one count for
// the process bounds them, however many log managers came and went. Tasks
// hold it too, so it outlasts whichever static goes first at exit.
std::shared_ptr<std::atomic<int>> processPendingUploads() {
  static const auto pending = std::make_shared<std::atomic<int>>(0);
  return pending;
}

// A place among the pending uploads of the process, taken when the upload is
// scheduled and given back when the task holding it is destroyed: after it
// ran, or unrun when its loop stopped.
class UploadSlot {
public:
  explicit UploadSlot(std::shared_ptr<std::atomic<int>> pending) : pending_(std::move(pending)) {}
  UploadSlot(const UploadSlot&) = delete;
  UploadSlot& operator=(const UploadSlot&) = delete;
  ~UploadSlot() { pending_->fetch_sub(1); }

  // A slot, or null when the limit is reached.
  static std::shared_ptr<UploadSlot> take(const std::shared_ptr<std::atomic<int>>& pending, int limit) {
    int count = pending->load();
    do {
      if (count >= limit) return nullptr;
    } while (!pending->compare_exchange_weak(count, count + 1));
    return std::make_shared<UploadSlot>(pending);
  }

private:
  std::shared_ptr<std::atomic<int>> pending_;
};

// The absolute path of the newest finished recording ("*.wav.ok", any case,
// not hidden; a file or a link to one) in `folder`, by modification time to
// the millisecond, then by name; empty when there is none. The folder is
// reached by its bytes: its name need not be text, and no decoding into a
// QString gives such bytes back.
std::string newestRecording(const std::string& folder) {
  static const std::string kSuffix = ".wav.ok";
  // ASCII letters only, whatever the locale (the suffix is ASCII).
  const auto sameLetter = [](char lower, char c) {
    return c == lower || (c >= 'A' && c <= 'Z' && c - 'A' + 'a' == lower);
  };
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return std::string();
  std::string newest;
  long long newestTime = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.front() == '.' || name.size() < kSuffix.size() ||
        !std::equal(kSuffix.rbegin(), kSuffix.rend(), name.rbegin(), sameLetter))
      continue;
    struct stat status {};
    if (::stat((folder + "/" + name).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    const long long time = static_cast<long long>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    if (newest.empty() || time > newestTime || (time == newestTime && name < newest)) {
      newest = name;
      newestTime = time;
    }
  }
  ::closedir(listing);
  if (newest.empty()) return std::string();
  std::error_code ignored;
  const std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(folder) / newest, ignored);
  return path.lexically_normal().string();
}

}  // namespace

QString escapeJsonText(const QString& text) {
  QString source = text;
  source.replace(QStringLiteral("\\/"), QStringLiteral("/"));
  QString out;
  out.reserve(source.size() * 2);
  for (const QChar c : source) {
    switch (c.unicode()) {
      case '\b': out += QStringLiteral("\\b"); break;
      case '\t': out += QStringLiteral("\\t"); break;
      case '\n': out += QStringLiteral("\\n"); break;
      case '\f': out += QStringLiteral("\\f"); break;
      case '\r': out += QStringLiteral("\\r"); break;
      case '"': out += QStringLiteral("\\\""); break;
      case '/': out += QStringLiteral("\\/"); break;
      case '\\': out += QStringLiteral("\\\\\\\\"); break;
      default: out += c;
    }
  }
  return out;
}

LogManager::LogManager()
    : client_(std::make_shared<TrekmoraClient>()),
      pendingUploads_(processPendingUploads()),
      audioFolder_(xu::path::userWritableDataPath("recordings", "audioLogs")) {}

LogManager::~LogManager() {
  xReportDroppedRecognitions();
  xReportDroppedUploads();
}

void LogManager::setClient(TrekmoraClientPtr client) {
  if (client) client_ = std::move(client);
}

std::string LogManager::xNow() const {
  return (clock_ ? clock_() : systemNow()).toString(QLatin1String(kTimeFormat)).toStdString();
}

void LogManager::addLog(int type, const std::string& key, const std::string& value) {
  if (!enabled_) return;
  switch (type) {
    case 0:
    case 11:
      sessionLog_.put(key, value);
      break;
    case 1:
      sessionLog_.put_child("interactions", stringArray(interactionIds_));
      sessionLog_.put(key, value);
      break;
    case 2: {
      Tree answer;
      answer.put(key, xHide(value));
      answer.put("timestamp", xNow());
      answer.put("type", "answer");
      interaction_.put_child("answer", answer);
      break;
    }
    case 3:
      input_.put(key, xHide(value));
      break;
    case 4:
      input_.put("timestamp", xNow());
      if (recognitions_.empty()) xAddRecognition({{"speech_recognition_grammar", "ForceInput"}});
      input_.put_child("recognitions", recognitions_);
      input_.put(key, value);
      interaction_.put_child("input", input_);
      recognitions_.clear();
      xReportDroppedRecognitions();
      break;
    case 6:
      sessionLog_.put("robot." + key, value);
      break;
    default:
      break;
  }
}

void LogManager::xAddRecognition(const std::map<std::string, std::string>& values) {
  if (recognitions_.size() >= static_cast<std::size_t>(kMaxKeptRecognitions)) {
    recognitions_.pop_front();
    ++droppedRecognitions_;
  }
  Tree recognition;
  for (const auto& entry : values) putLiteral(recognition, entry.first, entry.second);
  recognitions_.push_back(Tree::value_type("", recognition));
}

void LogManager::addStatistics(int kind, const std::map<std::string, std::string>& values) {
  if (!enabled_) return;
  if (kind == 5) {
    xAddRecognition(values);
  } else if ((kind == 9 || kind == 10) && !values.empty()) {
    Tree statistics;
    for (const auto& entry : values) putLiteral(statistics, entry.first, entry.second);
    sessionLog_.put_child(kind == 9 ? "topic_statistics" : "languages", statistics);
  }
}

void LogManager::addProfiles(int kind, const std::vector<std::string>& names) {
  if (!enabled_ || kind != 7) return;
  sessionLog_.add_child("profiles", stringArray(names));
}

void LogManager::addSpeechRecognition(const std::string& text, float confidence, const std::string& grammar,
                                      int utteranceSize) {
  if (!enabled_) return;
  std::ostringstream number;
  number << confidence;
  addStatistics(5, {{"speech_recognition", xHide(text)},
                    {"speech_recognition_grammar", grammar},
                    {"raw_input_confidence", number.str()},
                    {"speech_recognition_confidence", number.str()},
                    {"update_last_misunderstood_confidence", "0"},
                    {"update_classifier_confidence", "0"},
                    {"update_sentence_prediction_confidence", "0"},
                    {"speech_recognition_utterance_size", std::to_string(utteranceSize)}});
}

void LogManager::setRecognitionValue(const std::string& grammar, const std::string& key, const std::string& value) {
  for (auto& recognition : recognitions_) {
    // A recognition added from outside may lack its grammar: it matches nothing.
    const auto own = recognition.second.get_optional<std::string>("speech_recognition_grammar");
    if (own && *own == grammar) {
      putLiteral(recognition.second, key, value);
      return;
    }
  }
}

std::string LogManager::nextAudioFile() {
  const std::string name = sessionId_ + "/" + std::to_string(audioCounter_) + ".wav";
  addLog(3, "audio_url", name);
  ++audioCounter_;
  return name;
}

void LogManager::reset(const std::string& sessionId) {
  sessionId_ = sessionId;
  audioCounter_ = 0;
  sessionLog_.clear();
  input_.clear();
  interaction_.clear();
  interactionIds_.clear();
  // Recognitions still pending belong to the session that ended.
  recognitions_.clear();
  xReportDroppedRecognitions();
  xReportDroppedUploads();
}

std::string LogManager::nextInteractionId() const {
  return sessionId_ + "_" + std::to_string(interactionIds_.size());
}

template <typename Upload>
void LogManager::xScheduleUpload(Upload upload) {
  // Reported once the service has caught up, not at each upload that gets
  // a place back while it is still behind.
  const bool caughtUp = pendingUploads_->load() == 0;
  std::shared_ptr<UploadSlot> slot = UploadSlot::take(pendingUploads_, kMaxPendingUploads);
  if (!slot) {
    ++droppedUploads_;
    return;
  }
  if (caughtUp) xReportDroppedUploads();
  xu::getEventLoop()->asyncBlocking([slot = std::move(slot), upload = std::move(upload)] { upload(); });
}

void LogManager::xReportDroppedUploads() {
  if (droppedUploads_ == 0) return;
  XU_LOG_WARNING(kLog) << "Dropped log uploads: " << droppedUploads_ << "; at most " << kMaxPendingUploads
                       << " may wait for the logging service";
  droppedUploads_ = 0;
}

void LogManager::xReportDroppedRecognitions() {
  if (droppedRecognitions_ == 0) return;
  XU_LOG_WARNING(kLog) << "Dropped speech recognitions: " << droppedRecognitions_ << "; at most "
                       << kMaxKeptRecognitions << " are kept for the next input";
  droppedRecognitions_ = 0;
}

void LogManager::sendInteractionLogs(const std::string& sessionType) {
  if (!enabled_) return;
  if (!interaction_.empty()) {
    const std::string id = nextInteractionId();
    interaction_.put("id", id);
    interactionIds_.push_back(id);
    xScheduleUpload([client = client_, record = interaction_, sessionType] {
      runGuarded([&] { sendLogs(client, kInteractionsPath, record, sessionType); });
    });
  }
  interaction_.clear();
  input_.clear();
}

void LogManager::sendSessionLogs(const std::string& sessionType) {
  if (!enabled_ || interactionIds_.empty()) return;
  xScheduleUpload([client = client_, record = sessionLog_, sessionType] {
    runGuarded([&] {
      XU_LOG_INFO(kLog) << "Send " << sessionType << " session logs";
      sendLogs(client, kSessionsPath, record, sessionType);
    });
  });
}

void LogManager::xSendAudio(const std::string& servicePath, const std::string& interactionId) {
  if (audioFolder_.empty()) {
    // Not the working folder: there is no user data folder (no home folder).
    XU_LOG_WARNING(kLog) << "No log audio folder: there is no user data folder";
    return;
  }
  const std::string filePath = newestRecording(audioFolder_);
  if (filePath.empty()) {
    XU_LOG_WARNING(kLog) << "No log audio file found";
    return;
  }
  std::string uploadAddress;
  if (!client_->requestAudioUpload(filePath, servicePath, interactionId, uploadAddress)) {
    XU_LOG_ERROR(kLog) << "trekmora data store error for file " << filePath;
    XU_LOG_ERROR(kLog) << "api: " << servicePath;
    XU_LOG_ERROR(kLog) << "url: " << uploadAddress;
    XU_LOG_ERROR(kLog) << "id : " << interactionId;
    return;
  }
  if (!client_->uploadAudio(uploadAddress, filePath, interactionId)) {
    XU_LOG_ERROR(kLog) << "audio data upload failed";
    XU_LOG_ERROR(kLog) << "url: " << uploadAddress;
    XU_LOG_ERROR(kLog) << "id : " << interactionId;
    return;
  }
  if (!client_->confirmAudio(interactionId)) {
    XU_LOG_ERROR(kLog) << "status confirmation  failed";
    XU_LOG_ERROR(kLog) << "id : " << interactionId;
    return;
  }
  ::unlink(filePath.c_str());
}

QString LogManager::toJsonText(const Tree& tree) {
  std::ostringstream out;
  boost::property_tree::write_json(out, tree, false);
  std::string text = out.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();  // the writer ends every text with one
  return QString::fromStdString(text);
}

}  // namespace Dialog
}  // namespace ZE
