#pragma once
// MemoryProxy: the robot memory as the data manager sees it. The embedding
// application supplies the implementation (`LocalMemory` is an in-process
// one). Keys cross the interface as UTF-8 texts, values as ZEValue.
//
// Contract: any operation may throw; the data manager lets those exceptions
// reach its caller unless it says otherwise. Signal callbacks of services
// call `write` and `raise` from middleware threads, so an implementation
// shared with such services must be thread-safe.
#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "zevalue.h"

namespace ZE {
namespace Dialog {

class MemoryProxy {
public:
  virtual ~MemoryProxy() = default;

  // Stores the value and raises the key's event.
  virtual void raise(const std::string& key, const ZEValue& value) = 0;
  virtual ZEValue read(const std::string& key) = 0;
  virtual void write(const std::string& key, const ZEValue& value) = 0;
  // Asks the memory to notify `module` through `callback` (with `message`)
  // whenever the key's event is raised.
  virtual void subscribe(const std::string& key, const std::string& module, const std::string& message,
                         const std::string& callback) = 0;
  virtual void unsubscribe(const std::string& key, const std::string& module) = 0;
  // The keys that start with the prefix.
  virtual std::vector<std::string> listKeys(const std::string& prefix) = 0;
  virtual void remove(const std::string& key) = 0;
};

using MemoryProxyPtr = boost::shared_ptr<MemoryProxy>;

}  // namespace Dialog
}  // namespace ZE
