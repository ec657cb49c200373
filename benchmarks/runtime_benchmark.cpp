// Long-term memory and sessions on the real SQLite files (each write is one
// committed transaction, so the disk's sync time dominates): variable writes
// and reads per second from one and from eight threads sharing one store, and
// the cost of opening and closing the session of a user with 20 variables.
// The databases live in a scratch folder under the working directory
// (VX_BENCH_DIR overrides it).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <boost/make_shared.hpp>
#include <memory>

#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "runtime/longtermmemory.h"

using namespace ZE::Dialog;

namespace {

QString scratchRoot() {
  const QString dir = qEnvironmentVariable("VX_BENCH_DIR", QDir::currentPath());
  return dir + QStringLiteral("/vx-runtime-bench-XXXXXX");
}

// One store shared by every thread of a run.
struct SharedStore {
  QTemporaryDir folder{scratchRoot()};
  LongTermMemory store{folder.path().toStdString()};
};
std::unique_ptr<SharedStore> shared;
std::atomic<int> counter{0};

void setUp(const benchmark::State&) {
  shared = std::make_unique<SharedStore>();
  for (int user = 0; user < 8; ++user)
    for (int i = 0; i < 20; ++i)
      shared->store.insertRow(QStringLiteral("user/v%1").arg(i), QStringLiteral("value %1").arg(i), user);
}
void tearDown(const benchmark::State&) { shared.reset(); }

// Each thread writes its own user's variables, overwriting them in turn.
void BM_LongTermMemoryWrite(benchmark::State& state) {
  const int user = state.thread_index();
  int i = 0;
  for (auto _ : state) {
    shared->store.insertRow(QStringLiteral("user/v%1").arg(i % 20), QStringLiteral("new %1").arg(i), user);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LongTermMemoryWrite)->Setup(setUp)->Teardown(tearDown)->Threads(1)->Threads(8)->UseRealTime();

void BM_LongTermMemoryRead(benchmark::State& state) {
  const int user = state.thread_index();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shared->store.getData(QStringLiteral("user/v%1").arg(i % 20), user));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LongTermMemoryRead)->Setup(setUp)->Teardown(tearDown)->Threads(1)->Threads(8)->UseRealTime();

// Open and close of a non-guest session: 20 variables loaded into the robot
// memory, the connection keys, then every "user/" key stored back. With the
// argument 1 the dialog changes all 20 values between open and close (each
// changed value is one synced write); with 0 only the connection keys change
// (SQLite does not rewrite a row whose content is unchanged).
void BM_SessionOpenClose(benchmark::State& state) {
  QTemporaryDir folder(scratchRoot());
  auto store = boost::make_shared<LongTermMemory>(folder.path().toStdString());
  for (int i = 0; i < 20; ++i) store->insertRow(QStringLiteral("user/v%1").arg(i), QStringLiteral("value"), 7);
  DataManager data(boost::make_shared<LocalMemory>(), PreferenceProviderPtr(), store);
  const bool changeValues = state.range(0) != 0;
  int round = 0;
  for (auto _ : state) {
    data.openSession(7, QStringLiteral("enu"), false, QStringLiteral("real"));
    if (changeValues)
      for (int i = 0; i < 20; ++i)
        data.insertData(QStringLiteral("user/v%1").arg(i), QStringLiteral("round %1").arg(round));
    data.closeSession();
    ++round;
  }
  state.counters["variables"] = store->getUserVariables(7).size();
}
BENCHMARK(BM_SessionOpenClose)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
