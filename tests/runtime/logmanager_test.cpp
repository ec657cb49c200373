// The interaction log: what each operation adds, the hide switch, the
// interaction ids and the exact bodies handed to the service client.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>

#include "runtime/logmanager.h"
#include "runtime_support.h"
#include "xu/eventloop.h"
#include "xu/log.h"
#include "xu/object.h"

using namespace ZE::Dialog;

namespace {

struct LogManagerTest : ::testing::Test {
  xu::ManualEventLoop loop;
  std::shared_ptr<vxtest::RecordingClient> client = std::make_shared<vxtest::RecordingClient>();
  LogManager log;

  void SetUp() override {
    xu::setEventLoop(&loop);
    log.setClient(client);
    log.setClock(vxtest::fixedNow);
    log.setEnabled(true);
    log.reset("S");
  }
  void TearDown() override { xu::setEventLoop(nullptr); }

  static std::string json(const LogManager::Tree& tree) { return LogManager::toJsonText(tree).toStdString(); }
  // The JSON text inside an upload body "message=...&type=...".
  static std::string message(const std::string& body) {
    const std::string encoded = body.substr(8, body.find("&type=") - 8);
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(encoded)).toStdString();
  }
};

const char* const kNow = "2026-03-04T05:06:07.089089";

TEST_F(LogManagerTest, NothingIsLoggedOrSentWhileOff) {
  log.setEnabled(false);
  log.addLog(0, "k", "v");
  log.addLog(3, "text", "hello");
  log.addSpeechRecognition("hello", 0.5f, "g", 1);
  log.addStatistics(9, {{"a", "1"}});
  log.addProfiles(7, {"p"});
  log.sendInteractionLogs("real");
  log.sendSessionLogs("real");
  EXPECT_TRUE(log.getSessionLog().empty());
  EXPECT_TRUE(log.getInputRecord().empty());
  EXPECT_TRUE(log.getRecognitions().empty());
  EXPECT_EQ(loop.pendingCount(), 0u);
  // These work regardless of the switch.
  EXPECT_EQ(log.nextAudioFile(), "S/0.wav");
  EXPECT_EQ(log.nextAudioFile(), "S/1.wav");
  EXPECT_TRUE(log.getInputRecord().empty());
}

TEST_F(LogManagerTest, HiddenTextsAndTheClosingField) {
  log.setHidden(true);
  log.addLog(3, "text", "my secret");
  log.addSpeechRecognition("my secret", 0.25f, "grammar", 2);
  log.addLog(2, "answer_text", "the answer");
  log.addLog(4, "input_type", "speech");
  EXPECT_EQ(json(log.getInteractionRecord()),
            "{\"answer\":{\"answer_text\":\"<...>\",\"timestamp\":\"" + std::string(kNow) +
                "\",\"type\":\"answer\"},\"input\":{\"text\":\"<...>\",\"timestamp\":\"" + kNow +
                "\",\"recognitions\":[{\"raw_input_confidence\":\"0.25\",\"speech_recognition\":\"<...>\","
                "\"speech_recognition_confidence\":\"0.25\",\"speech_recognition_grammar\":\"grammar\","
                "\"speech_recognition_utterance_size\":\"2\",\"update_classifier_confidence\":\"0\","
                "\"update_last_misunderstood_confidence\":\"0\",\"update_sentence_prediction_confidence\":\"0\"}],"
                "\"input_type\":\"speech\"}}");
}

TEST_F(LogManagerTest, ForcedInputOnlyWithoutARecognition) {
  log.addLog(4, "end", "1");
  log.addLog(4, "end", "2");  // a second input right after: one forced recognition again
  const auto& recognitions = log.getInteractionRecord().get_child("input.recognitions");
  ASSERT_EQ(recognitions.size(), 1u);
  EXPECT_EQ(recognitions.front().second.get<std::string>("speech_recognition_grammar"), "ForceInput");
  log.addSpeechRecognition("hi", 1.0f, "g", 1);
  log.addLog(4, "end", "3");
  EXPECT_EQ(log.getInteractionRecord().get_child("input.recognitions").front().second.get<std::string>(
                "speech_recognition_grammar"),
            "g");
}

TEST_F(LogManagerTest, RecognitionValuesGoToTheFirstOfTheirGrammar) {
  log.addStatistics(5, {{"speech_recognition", "no grammar"}});  // skipped, not an error
  log.addSpeechRecognition("a", 1.0f, "g", 1);
  log.addSpeechRecognition("b", 1.0f, "g", 1);
  log.setEnabled(false);
  log.setRecognitionValue("g", "update_classifier_confidence", "0.9");
  log.setRecognitionValue("other", "update_classifier_confidence", "0.1");
  auto it = log.getRecognitions().begin();
  EXPECT_FALSE(it->second.get_optional<std::string>("update_classifier_confidence"));
  EXPECT_EQ((++it)->second.get<std::string>("update_classifier_confidence"), "0.9");
  EXPECT_EQ((++it)->second.get<std::string>("update_classifier_confidence"), "0");
  log.reset("T");  // pending recognitions belong to the old session
  EXPECT_TRUE(log.getRecognitions().empty());
}

TEST_F(LogManagerTest, InteractionsAndSessionAreSentAsExactBodies) {
  log.sendInteractionLogs("test");  // nothing to send yet
  log.sendSessionLogs("test");
  EXPECT_EQ(loop.pendingCount(), 0u);
  log.addLog(0, "session_id", "S");
  log.addProfiles(7, {"kid", "a/b"});
  for (const char* text : {"hello", "a&type=real"}) {
    log.addLog(3, "text", text);
    log.addLog(4, "end", "1");
    log.addLog(2, "answer_text", "hi");
    log.sendInteractionLogs("test");
  }
  EXPECT_EQ(log.getInteractionIds(), (std::vector<std::string>{"S_0", "S_1"}));
  EXPECT_TRUE(log.getInteractionRecord().empty());
  log.addStatistics(9, {{"topic.a", "2"}});
  log.addLog(1, "close_time", "later");
  log.sendSessionLogs("test");
  EXPECT_EQ(loop.runPending(), 3);

  const auto posts = client->posts();
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0].first, "/trekmora/api/1/interactions");
  EXPECT_EQ(posts[2].first, "/trekmora/api/1/sessions");
  const std::string recognition =
      "\"recognitions\":[{\"speech_recognition_grammar\":\"ForceInput\"}],\"end\":\"1\"}";
  EXPECT_EQ(message(posts[0].second), "{\"input\":{\"text\":\"hello\",\"timestamp\":\"" + std::string(kNow) +
                                          "\"," + recognition + ",\"answer\":{\"answer_text\":\"hi\",\"timestamp\":\"" +
                                          kNow + "\",\"type\":\"answer\"},\"id\":\"S_0\"}");
  // The record's text cannot add a field to the form body.
  EXPECT_EQ(posts[1].second.substr(posts[1].second.size() - 10), "&type=test");
  EXPECT_EQ(posts[1].second.find("&type=real"), std::string::npos);
  EXPECT_NE(message(posts[1].second).find("\"text\":\"a&type=real\""), std::string::npos);
  EXPECT_EQ(message(posts[2].second),
            "{\"session_id\":\"S\",\"profiles\":[\"kid\",\"a\\/b\"],\"topic_statistics\":{\"topic.a\":\"2\"},"
            "\"interactions\":[\"S_0\",\"S_1\"],\"close_time\":\"later\"}");
}

TEST_F(LogManagerTest, TasksOutliveTheirLogManagerAndKeepTheirFailures) {
  {
    LogManager shortLived;
    shortLived.setClient(client);
    shortLived.setEnabled(true);
    shortLived.reset("X");
    shortLived.addLog(2, "answer_text", "t");
    shortLived.sendInteractionLogs("real");
    shortLived.addLog(6, "name", "n");
    shortLived.addLog(0, "robot", "value and children");  // the JSON writer refuses such a node
    shortLived.sendSessionLogs("real");
  }
  xu::log::CapturingSink sink;
  EXPECT_EQ(loop.runPending(), 2);
  ASSERT_EQ(client->posts().size(), 1u);
  EXPECT_NE(message(client->posts()[0].second).find("\"answer_text\":\"t\""), std::string::npos);
  bool reported = false;
  for (const auto& record : sink.records()) reported |= record.text.find("Log upload failed") == 0;
  EXPECT_TRUE(reported);
}

// A logging service that does not keep up: the uploads past the bound are
// dropped and reported in one warning with their count once uploads are
// accepted again; those that go out are the first ones, unchanged.
TEST_F(LogManagerTest, PendingUploadsStayBoundedAndDropsAreReportedOnce) {
  const auto interact = [this](int n) {
    log.addLog(3, "text", "t" + std::to_string(n));
    log.addLog(4, "end", "1");
    log.sendInteractionLogs("real");
  };
  xu::log::CapturingSink sink;
  const int bound = LogManager::kMaxPendingUploads;
  for (int n = 0; n < bound + 100; ++n) interact(n);
  log.sendSessionLogs("real");  // dropped too
  EXPECT_EQ(loop.pendingCount(), static_cast<std::size_t>(bound));
  EXPECT_EQ(log.getInteractionIds().size(), static_cast<std::size_t>(bound + 100));
  EXPECT_EQ(loop.runPending(), bound);
  interact(bound + 100);  // the service caught up
  EXPECT_EQ(loop.runPending(), 1);

  std::vector<std::string> warnings;
  for (const auto& record : sink.records())
    if (record.category == "Dialog.LogManager") warnings.push_back(record.text);
  EXPECT_EQ(warnings, std::vector<std::string>{"Dropped log uploads: 101; at most " + std::to_string(bound) +
                                               " may wait for the logging service"});
  const auto posts = client->posts();
  ASSERT_EQ(posts.size(), static_cast<std::size_t>(bound + 1));
  for (int n = 0; n <= bound; ++n) {
    const int sent = n < bound ? n : bound + 100;
    EXPECT_EQ(message(posts[n].second),
              "{\"input\":{\"text\":\"t" + std::to_string(sent) + "\",\"timestamp\":\"" + kNow +
                  "\",\"recognitions\":[{\"speech_recognition_grammar\":\"ForceInput\"}],\"end\":\"1\"},\"id\":\"S_" +
                  std::to_string(sent) + "\"}");
  }
}

// Drops still waiting to be reported are reported when a new session starts
// and when the log manager goes, even if the service never answers again.
TEST_F(LogManagerTest, DropsAreReportedAtTheNextSessionAndAtTheEnd) {
  xu::log::CapturingSink sink;
  const auto dropped = [&sink] {
    std::vector<std::string> lines;
    for (const auto& record : sink.records())
      if (record.text.rfind("Dropped ", 0) == 0) lines.push_back(record.text.substr(0, record.text.find(';')));
    sink.clear();
    return lines;
  };
  {
    LogManager other;
    other.setClient(client);
    other.setEnabled(true);
    other.reset("A");
    for (int n = 0; n < LogManager::kMaxPendingUploads + 2; ++n) {
      other.addLog(2, "answer_text", "a");
      other.sendInteractionLogs("real");
    }
    EXPECT_TRUE(dropped().empty());
    other.reset("B");
    EXPECT_EQ(dropped(), std::vector<std::string>{"Dropped log uploads: 2"});
    other.addLog(2, "answer_text", "b");
    other.sendInteractionLogs("real");
  }
  EXPECT_EQ(dropped(), std::vector<std::string>{"Dropped log uploads: 1"});
}

// The counts of the warnings "Dropped <what>: <count>; ..." logged so far.
std::vector<int> droppedCounts(const xu::log::CapturingSink& sink, const std::string& what) {
  const std::string prefix = "Dropped " + what + ": ";
  std::vector<int> counts;
  for (const auto& record : sink.records())
    if (record.text.rfind(prefix, 0) == 0) counts.push_back(std::stoi(record.text.substr(prefix.size())));
  return counts;
}

// A robot in a noisy hall rejects what it hears, and no input comes to take
// the recognitions: only the newest are kept for the next input, and the
// older ones are dropped and reported in one warning when an input comes.
TEST_F(LogManagerTest, RecognitionsWaitingForAnInputStayBounded) {
  xu::log::CapturingSink sink;
  const int bound = LogManager::kMaxKeptRecognitions;
  const int heard = 20 * bound;
  for (int n = 0; n < heard; ++n) log.addSpeechRecognition("noise " + std::to_string(n), 0.5f, "g", 1);
  EXPECT_EQ(log.getRecognitions().size(), static_cast<std::size_t>(bound));
  EXPECT_TRUE(droppedCounts(sink, "speech recognitions").empty());
  log.setRecognitionValue("g", "update_classifier_confidence", "0.9");  // the oldest one kept
  log.addLog(4, "end", "1");

  const auto& recognitions = log.getInteractionRecord().get_child("input.recognitions");
  std::vector<std::string> kept, newest;
  for (const auto& recognition : recognitions) kept.push_back(recognition.second.get<std::string>("speech_recognition"));
  for (int n = heard - bound; n < heard; ++n) newest.push_back("noise " + std::to_string(n));
  EXPECT_EQ(kept, newest);
  EXPECT_EQ(recognitions.front().second.get<std::string>("update_classifier_confidence"), "0.9");
  EXPECT_TRUE(log.getRecognitions().empty());
  std::vector<std::string> warnings;
  for (const auto& record : sink.records())
    if (record.category == "Dialog.LogManager") warnings.push_back(record.text);
  EXPECT_EQ(warnings, std::vector<std::string>{"Dropped speech recognitions: " + std::to_string(heard - bound) +
                                               "; at most " + std::to_string(bound) + " are kept for the next input"});
}

// Recognitions dropped with no input after them are reported when a new
// session starts, or when the log manager goes.
TEST_F(LogManagerTest, DroppedRecognitionsAreReportedAtTheNextSessionAndAtTheEnd) {
  const struct {
    const char* when;
    std::function<void(std::unique_ptr<LogManager>&)> end;
  } cases[] = {
      {"next session", [](std::unique_ptr<LogManager>& log) { log->reset("T"); }},
      {"end", [](std::unique_ptr<LogManager>& log) { log.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    xu::log::CapturingSink sink;
    auto heard = std::make_unique<LogManager>();
    heard->setEnabled(true);
    for (int n = 0; n < LogManager::kMaxKeptRecognitions + 3; ++n) heard->addSpeechRecognition("noise", 0.5f, "g", 1);
    EXPECT_TRUE(droppedCounts(sink, "speech recognitions").empty());
    c.end(heard);
    EXPECT_EQ(droppedCounts(sink, "speech recognitions"), std::vector<int>{3});
  }
}

// A dialog stopped and started again, each time with a new log manager,
// while the logging service hangs: however many log managers came and went,
// the uploads waiting in the process stay within the one bound. Each log
// manager reports what it dropped; the first uploads go out unchanged once
// the service answers, and new ones find places again.
TEST_F(LogManagerTest, UploadsOfGoneLogManagersStayWithinTheProcessBound) {
  xu::log::CapturingSink sink;
  const int bound = LogManager::kMaxPendingUploads;
  const int restarts = 50;
  const int interactions = 100;
  for (int restart = 0; restart < restarts; ++restart) {
    LogManager dialog;
    dialog.setClient(client);
    dialog.setClock(vxtest::fixedNow);
    dialog.setEnabled(true);
    dialog.reset("R" + std::to_string(restart));
    for (int n = 0; n < interactions; ++n) {
      dialog.addLog(2, "answer_text", "a");
      dialog.sendInteractionLogs("real");
    }
  }
  EXPECT_EQ(loop.pendingCount(), static_cast<std::size_t>(bound));
  const std::vector<int> dropped = droppedCounts(sink, "log uploads");
  EXPECT_EQ(dropped.size(), static_cast<std::size_t>(restarts));
  EXPECT_EQ(std::accumulate(dropped.begin(), dropped.end(), 0), restarts * interactions - bound);

  EXPECT_EQ(loop.runPending(), bound);
  std::vector<std::string> sent, first;
  for (const auto& post : client->posts()) sent.push_back(message(post.second));
  for (int n = 0; n < bound; ++n)
    first.push_back("{\"answer\":{\"answer_text\":\"a\",\"timestamp\":\"" + std::string(kNow) +
                    "\",\"type\":\"answer\"},\"id\":\"R0_" + std::to_string(n) + "\"}");
  EXPECT_EQ(sent, first);
  log.addLog(2, "answer_text", "b");
  log.sendInteractionLogs("real");
  EXPECT_EQ(loop.runPending(), 1);
}

// A logging service whose requests hang until the test lets them through.
class HeldClient : public TrekmoraClient {
public:
  bool post(const std::string&, const std::string&) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++posts_;
    changed_.notify_all();
    // Bounded, so that a failing test still ends.
    if (changed_.wait_for(lock, std::chrono::seconds(30), [this] { return permits_ > 0; })) --permits_;
    return false;
  }
  bool waitForPosts(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this, count] { return posts_ >= count; });
  }
  void allow(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    permits_ += count;
    changed_.notify_all();
  }
  int posts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posts_;
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int posts_ = 0;
  int permits_ = 0;
};

const int kAll = 1 << 20;

// Queued service calls share the process event loop with the uploads: a
// hanging logging service must not hold them up.
TEST(LogUploadTest, AHangingLoggingServiceHoldsUpNoOtherWork) {
  xu::ThreadedEventLoop loop;
  xu::setEventLoop(&loop);
  auto client = std::make_shared<HeldClient>();
  auto service = std::make_shared<xu::GenericObject>("Echo");
  service->advertiseMethod("echo", [](const std::vector<xu::AnyValue>& args) { return args.at(0); });
  {
    LogManager log;
    log.setClient(client);
    log.setEnabled(true);
    log.reset("S");
    for (int n = 0; n < 3; ++n) {
      log.addLog(2, "answer_text", "a");
      log.sendInteractionLogs("real");
    }
  }
  const bool uploading = client->waitForPosts(1);
  const std::string text = "ping";
  xu::Future<xu::AnyValue> answer =
      service->metaCall("echo", {xu::AnyReference::from(text)}, xu::MetaCallType_Queued);
  const bool answered = answer.wait(10000);
  client->allow(kAll);
  loop.waitIdle();
  xu::setEventLoop(nullptr);
  EXPECT_TRUE(uploading);
  EXPECT_TRUE(answered);
  EXPECT_EQ(answer.value().to<std::string>(), "ping");
  EXPECT_EQ(client->posts(), 3);  // the uploads behind the hanging one still go out, in turn
}

// A service that stays behind frees a place now and then: the drops wait
// for it to catch up and are then reported in one warning, not at each place
// freed.
TEST(LogUploadTest, DropsAreReportedOnceTheServiceHasCaughtUp) {
  xu::log::CapturingSink sink;
  xu::ThreadedEventLoop loop;
  xu::setEventLoop(&loop);
  auto client = std::make_shared<HeldClient>();
  LogManager log;
  log.setClient(client);
  log.setEnabled(true);
  log.reset("S");
  const auto interact = [&log] {
    log.addLog(2, "answer_text", "a");
    log.sendInteractionLogs("real");
  };
  const auto reports = [&sink] {
    std::vector<std::string> lines;
    for (const auto& record : sink.records())
      if (record.text.rfind("Dropped ", 0) == 0) lines.push_back(record.text.substr(0, record.text.find(';')));
    return lines;
  };
  for (int n = 0; n < LogManager::kMaxPendingUploads + 10; ++n) interact();
  client->allow(1);
  const bool placeFreed = client->waitForPosts(2);  // the first upload is done, the second hangs
  interact();                                       // takes the free place
  const std::vector<std::string> whileBehind = reports();
  client->allow(kAll);
  loop.waitIdle();
  interact();
  loop.waitIdle();
  xu::setEventLoop(nullptr);
  EXPECT_TRUE(placeFreed);
  EXPECT_TRUE(whileBehind.empty());
  EXPECT_EQ(reports(), std::vector<std::string>{"Dropped log uploads: 10"});
  EXPECT_EQ(client->posts(), LogManager::kMaxPendingUploads + 2);
}

// The same with the uploads running on their own thread: log managers come
// and go on the dialog's thread while the first upload hangs, and the
// uploads waiting behind it stay within the one bound.
TEST(LogUploadTest, RestartsWhileTheServiceHangsLeaveAtMostTheBoundWaiting) {
  xu::log::CapturingSink sink;
  xu::ThreadedEventLoop loop;
  xu::setEventLoop(&loop);
  auto client = std::make_shared<HeldClient>();
  const int restarts = 10;
  const int interactions = 2 * LogManager::kMaxPendingUploads;
  bool uploading = true;
  for (int restart = 0; restart < restarts; ++restart) {
    LogManager log;
    log.setClient(client);
    log.setEnabled(true);
    log.reset("R" + std::to_string(restart));
    for (int n = 0; n < interactions; ++n) {
      log.addLog(2, "answer_text", "a");
      log.sendInteractionLogs("real");
    }
    if (restart == 0) uploading = client->waitForPosts(1);
  }
  client->allow(kAll);
  loop.waitIdle();
  xu::setEventLoop(nullptr);
  EXPECT_TRUE(uploading);
  EXPECT_EQ(client->posts(), LogManager::kMaxPendingUploads);
  const std::vector<int> dropped = droppedCounts(sink, "log uploads");
  EXPECT_EQ(std::accumulate(dropped.begin(), dropped.end(), 0),
            restarts * interactions - LogManager::kMaxPendingUploads);
}

TEST(LogManagerAudioTest, OnlyTheFirstRecordingIsTriedAndKeptOnFailure) {
  vxtest::ScratchFolder folder;
  LogManager log;
  log.setAudioFolder(folder.path());
  xu::log::CapturingSink sink;
  log.xSendAudio("/audio", "S_0");
  ASSERT_EQ(sink.records().size(), 1u);
  EXPECT_EQ(sink.records()[0].text, "No log audio file found");
  for (const char* name : {"a.wav.ok", "b.wav.ok", "c.wav.ok", "d.wav"}) {
    QFile file(folder.dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  sink.clear();
  log.xSendAudio("/audio", "S_0");
  std::vector<std::string> lines;
  for (const auto& record : sink.records()) lines.push_back(record.text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("trekmora data store error for file " + folder.dir.path().toStdString() + "/", 0), 0u);
  EXPECT_EQ(lines[1], "api: /audio");
  EXPECT_EQ(lines[2], "url: ");
  EXPECT_EQ(lines[3], "id : S_0");
  EXPECT_EQ(QDir(folder.dir.path()).entryList(QDir::Files).size(), 4);
}

TEST(LogManagerTextTest, EscapedJsonText) {
  EXPECT_EQ(escapeJsonText(QStringLiteral("a\\/b\t\"c\"\n\\")), QStringLiteral("a\\/b\\t\\\"c\\\"\\n\\\\\\\\"));
  EXPECT_EQ(escapeJsonText(QStringLiteral("\b\f\ré")), QStringLiteral("\\b\\f\\ré"));
}

}  // namespace
