#pragma once
// TrekmoraClient: the client of the interaction-logging web service. This
// system has no exchange with that service: every request answers false at
// once and does nothing else. It is an interface so that an application (or
// a test, with a recording client) can put another client in its place;
// clients are called from event-loop threads and must be thread-safe.
#include <memory>
#include <mutex>
#include <string>

namespace ZE {
namespace Dialog {

class TrekmoraClient {
public:
  virtual ~TrekmoraClient() = default;

  void setAddress(const std::string& address);
  std::string address() const;

  virtual bool requestAudioUpload(const std::string& filePath, const std::string& servicePath,
                                  const std::string& interactionId, std::string& uploadAddress);
  virtual bool uploadAudio(const std::string& uploadAddress, const std::string& filePath,
                           const std::string& interactionId);
  virtual bool confirmAudio(const std::string& interactionId);
  virtual bool post(const std::string& servicePath, const std::string& body);

private:
  mutable std::mutex mutex_;
  std::string address_;
};

using TrekmoraClientPtr = std::shared_ptr<TrekmoraClient>;

}  // namespace Dialog
}  // namespace ZE
