/*
 * Session is a registry of named service objects under one mutex: registerService stores a handle
 * with an id from a rising counter, service looks one up by name, unregisterService removes one by
 * id, and services lists the names. Every answer is a future that is already finished.
 */
#include "xu/session.h"

namespace xu {

Future<AnyObject> Session::service(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = services_.find(name);
  if (it == services_.end()) return makeFutureError<AnyObject>("Cannot find service '" + name + "'");
  return makeReadyFuture(it->second.object);
}

Future<unsigned int> Session::registerService(const std::string& name, const AnyObject& object) {
  // A null handle is refused before taking the lock.
  if (!object.isValid()) return makeFutureError<unsigned int>("Cannot register a null object as '" + name + "'");
  std::lock_guard<std::mutex> lock(mutex_);
  // A name already registered keeps its first object; the second registration fails.
  if (services_.count(name)) return makeFutureError<unsigned int>("Service '" + name + "' is already registered");
  const unsigned int id = nextId_++;
  services_.emplace(name, Entry{id, object});
  return makeReadyFuture(id);
}

Future<void> Session::unregisterService(unsigned int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Entries are keyed by name, so finding one by id scans them all.
  for (auto it = services_.begin(); it != services_.end(); ++it) {
    if (it->second.id == id) {
      services_.erase(it);
      return makeReadyFuture();
    }
  }
  return makeFutureError<void>("No service registered with id " + std::to_string(id));
}

std::vector<std::string> Session::services() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  for (const auto& entry : services_) names.push_back(entry.first);
  return names;
}

}  // namespace xu
