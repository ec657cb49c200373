/*
 * Keeps the service address behind a mutex so any thread can set or read it, while every request
 * method answers false at once and ignores its arguments; the request methods are virtual so
 * another client can replace them.
 */
#include "runtime/trekmoraclient.h"

namespace ZE {
namespace Dialog {

void TrekmoraClient::setAddress(const std::string& address) {
  // The same lock guards address(), so a reader never sees a half-assigned string.
  std::lock_guard<std::mutex> lock(mutex_);
  address_ = address;
}

std::string TrekmoraClient::address() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return address_;
}

bool TrekmoraClient::requestAudioUpload(const std::string&, const std::string&, const std::string&, std::string&) {
  return false;
}

bool TrekmoraClient::uploadAudio(const std::string&, const std::string&, const std::string&) { return false; }

bool TrekmoraClient::confirmAudio(const std::string&) { return false; }

bool TrekmoraClient::post(const std::string&, const std::string&) { return false; }

}  // namespace Dialog
}  // namespace ZE
