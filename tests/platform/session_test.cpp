/*
 * Tests the xu session registry and dynamic objects. A GenericObject advertises methods and
 * signals by name, and AnyObject and metaCall dispatch to them. Each outcome comes back in a
 * Future, whose error throws runtime_error only when value() is taken. KnowledgeFake serves
 * scripted answers and records its arguments. Other tests cover queued calls on a ManualEventLoop,
 * signature checks on connect, brokers that share a session, and Promise/Future hand-off across
 * threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <string>
#include <thread>
#include <vector>

#include "xu/eventloop.h"
#include "xu/object.h"
#include "xu/session.h"
#include "zecommon/zebroker.h"

namespace {

// A scripted knowledge service that records the arguments of each call.
struct KnowledgeFake {
  std::shared_ptr<xu::GenericObject> object = std::make_shared<xu::GenericObject>("Knowledge");
  std::vector<std::vector<std::string>> calls;

  KnowledgeFake() {
    // Captures this, so the fake must outlive every call. Each call's arguments are recorded as
    // text, and the answer is always Paris, Lyon.
    object->advertiseMethod("query", [this](const std::vector<xu::AnyValue>& args) {
      std::vector<std::string> texts;
      for (const auto& arg : args) texts.push_back(arg.toString());
      calls.push_back(texts);
      return xu::AnyValue::from(std::vector<std::string>{"Paris", "Lyon"});
    });
    object->advertiseMethod("contains", [](const std::vector<xu::AnyValue>&) { return xu::AnyValue::from(true); });
    // The exception text becomes the error of the caller's future, as the failed-call test checks.
    object->advertiseMethod("broken", [](const std::vector<xu::AnyValue>&) -> xu::AnyValue {
      throw std::runtime_error("service failure");
    });
  }
};

}  // namespace

// A missing service gives an already finished future that holds the error, rather than throwing.
TEST(Session, MissingServiceFailsWhenItsValueIsTaken) {
  xu::Session session;
  xu::Future<xu::AnyObject> future = session.service("nothing");  // no throw here
  EXPECT_TRUE(future.isFinished());
  EXPECT_TRUE(future.hasError());
  EXPECT_EQ(future.error(), "Cannot find service 'nothing'");
  EXPECT_THROW(future.value(), std::runtime_error);
}

// Ids are above 0. A second registration under a taken name fails, and so does a null object.
// After unregistering by id, the name is no longer found.
TEST(Session, RegisteredServiceIsFoundAndNamesAreUnique) {
  xu::Session session;
  KnowledgeFake fake;
  unsigned int id = session.registerService("Knowledge", fake.object).value();
  EXPECT_GT(id, 0u);
  EXPECT_EQ(session.service("Knowledge").value().asGenericObject(), fake.object);
  EXPECT_TRUE(session.registerService("Knowledge", fake.object).hasError());
  EXPECT_TRUE(session.registerService("Null", xu::AnyObject()).hasError());
  EXPECT_EQ(session.services(), std::vector<std::string>{"Knowledge"});
  session.unregisterService(id).value();
  EXPECT_THROW(session.service("Knowledge").value(), std::runtime_error);
}

TEST(Session, ScriptedServiceAnswersMetaCall) {
  KnowledgeFake fake;
  xu::AnyObject service(fake.object);
  const std::string subject = "capital", predicate = "of", object = "France";
  // The arguments reach the method in order, and the last argument names the return type expected.
  xu::Future<xu::AnyValue> answer = service.metaCall(
      "query",
      {xu::AnyReference::from("com.vormelund.learning"), xu::AnyReference::from(subject),
       xu::AnyReference::from(predicate), xu::AnyReference::from(object)},
      xu::MetaCallType_Direct, xu::signatureOf<std::vector<std::string>>());
  EXPECT_EQ(answer.value().to<std::vector<std::string>>(), (std::vector<std::string>{"Paris", "Lyon"}));
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0], (std::vector<std::string>{"com.vormelund.learning", "capital", "of", "France"}));
  EXPECT_TRUE(service.metaCall("contains", {}).value().toBool());

  // The handle the dialog elements keep.
  boost::shared_ptr<xu::AnyObject> handle = boost::make_shared<xu::AnyObject>(fake.object);
  EXPECT_TRUE(handle->metaCall("contains", {}).value().toBool());
}

TEST(Session, FailedCallsFinishTheirFutureWithAnError) {
  KnowledgeFake fake;
  xu::AnyObject service(fake.object);
  xu::Future<xu::AnyValue> unknown = service.metaCall("nosuch", {});
  EXPECT_EQ(unknown.error(), "Can't find method: nosuch");
  EXPECT_THROW(unknown.value(), std::runtime_error);
  EXPECT_EQ(service.metaCall("broken", {}).error(), "service failure");
  // A default AnyObject holds no object, yet its failure still arrives through the future.
  EXPECT_THROW(xu::AnyObject().metaCall("query", {}).value(), std::runtime_error);
  // An answer of another type fails when the caller converts it.
  EXPECT_THROW(service.metaCall("contains", {}).value().to<std::vector<std::string>>(), std::runtime_error);
}

// A queued call runs only when the loop's pending work runs. The test's loop is installed with
// setEventLoop, and the previous loop is restored before the answer is checked.
TEST(Session, QueuedCallRunsOnTheEventLoop) {
  KnowledgeFake fake;
  xu::ManualEventLoop loop;
  xu::EventLoop* previous = xu::setEventLoop(&loop);
  std::string subject = "s";
  xu::Future<xu::AnyValue> answer =
      fake.object->metaCall("query", {xu::AnyReference::from(subject)}, xu::MetaCallType_Queued);
  subject = "changed after the call";  // queued calls work on copies
  EXPECT_FALSE(answer.isFinished());
  EXPECT_EQ(loop.runPending(), 1);
  xu::setEventLoop(previous);
  EXPECT_EQ(answer.value().size(), 2u);
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0], std::vector<std::string>{"s"});
}

// changed takes one int, so only a callback of that signature connects. The other callbacks and an
// unknown signal fail when value() is taken, and the failed attempts add no subscriber.
TEST(Session, ConnectAcceptsOnlyTheSignalsSignature) {
  auto service = std::make_shared<xu::GenericObject>("Sensor");
  service->advertiseSignal("changed", xu::argumentsSignature<int>());
  std::atomic<int> received{0};
  std::string text;
  xu::AnyObject object(service);

  xu::Future<xu::SignalLink> intLink =
      object.connect("changed", std::function<void(int)>([&](int v) { received = v; }));
  xu::Future<xu::SignalLink> stringLink =
      object.connect("changed", std::function<void(std::string)>([&](std::string s) { text = s; }));
  xu::Future<xu::SignalLink> fourLink = object.connect(
      "changed", std::function<void(std::string, std::string, std::string, std::string)>(
                     [&](std::string, std::string, std::string, std::string) {}));
  EXPECT_FALSE(intLink.hasError());
  EXPECT_THROW(stringLink.value(), std::runtime_error);
  EXPECT_THROW(fourLink.value(), std::runtime_error);
  EXPECT_THROW(object.connect("missing", std::function<void(int)>([](int) {})).value(), std::runtime_error);

  // Signals fire on the emitting thread, here another one.
  std::thread emitter([&] { service->emitValues("changed", 5); });
  // join orders the callback's write before the read below.
  emitter.join();
  EXPECT_EQ(received.load(), 5);
  EXPECT_EQ(service->subscriberCount("changed"), 1u);

  // After disconnecting, a new emission no longer reaches the callback, so received stays 5.
  service->disconnect(intLink.value()).value();
  service->emitValues("changed", 9);
  EXPECT_EQ(received.load(), 5);
}

// Brokers built by default share one process session, so a service registered through one is found
// through the other. A broker given its own session uses that session.
TEST(Session, DefaultBrokersShareTheProcessSession) {
  ZE::ZEBroker first;
  ZE::ZEBroker second;
  ASSERT_TRUE(first.session());
  EXPECT_EQ(first.session(), second.session());
  auto service = std::make_shared<xu::GenericObject>("BrokerTest");
  unsigned int id = first.session()->registerService("BrokerTest", service).value();
  EXPECT_EQ(second.session()->service("BrokerTest").value().asGenericObject(), service);
  second.session()->unregisterService(id).value();

  boost::shared_ptr<xu::Session> own(new xu::Session());
  EXPECT_EQ(ZE::ZEBroker(own).session(), own);
}

// wait reports false while no value is set. The thread's copy of the promise shares state with the
// future. A second setValue throws logic_error, and a default Future has no value to give.
TEST(Future, ValueWaitsForAValueSetOnAnotherThread) {
  xu::Promise<std::string> promise;
  xu::Future<std::string> future = promise.future();
  EXPECT_FALSE(future.wait(10));
  std::thread producer([promise]() mutable { promise.setValue("done"); });
  EXPECT_EQ(future.value(), "done");
  producer.join();
  EXPECT_THROW(promise.setValue("again"), std::logic_error);
  EXPECT_THROW(xu::Future<int>().value(), std::runtime_error);
}

// The handler returns the future of the captured promise, and the call's future finishes only once
// that promise has a value.
TEST(Session, AsynchronousMethodAnswersThroughItsOwnFuture) {
  auto service = std::make_shared<xu::GenericObject>("Slow");
  xu::Promise<xu::AnyValue> answer;
  service->advertiseAsyncMethod("ask", [answer](const std::vector<xu::AnyValue>&) { return answer.future(); });
  xu::Future<xu::AnyValue> future = service->metaCall("ask", {}, xu::MetaCallType_Direct);
  EXPECT_FALSE(future.wait(10));
  answer.setValue(xu::AnyValue::from(std::string("late")));
  ASSERT_TRUE(future.wait(0));
  EXPECT_EQ(future.value().toString(), "late");
}
