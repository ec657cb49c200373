#pragma once
// A middleware session of the stand-in: an in-process registry of service
// objects by name, which tests and in-process services fill.
//
// `service(name)` answers a finished future: the registered object, or an
// error ("Cannot find service 'name'") that is thrown when the caller takes
// the value. A name is registered once at a time; registering it again fails
// until the first registration is removed. Thread-safe.
#include <map>
#include <string>
#include <vector>

#include "xu/future.h"
#include "xu/object.h"

namespace xu {

class Session {
public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Future<AnyObject> service(const std::string& name) const;
  // The registration's id (above 0), or an error for a null object or a name
  // already taken.
  Future<unsigned int> registerService(const std::string& name, const AnyObject& object);
  Future<void> unregisterService(unsigned int id);
  // The registered names, in order.
  std::vector<std::string> services() const;

private:
  struct Entry {
    unsigned int id;
    AnyObject object;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry> services_;
  unsigned int nextId_ = 1;
};

}  // namespace xu
