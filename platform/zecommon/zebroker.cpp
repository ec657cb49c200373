/*
 * Builds brokers over a given session or over one process-wide session, which is created on first
 * use and shared by every default broker.
 */
#include "zecommon/zebroker.h"

#include <utility>

namespace ZE {

ZEBroker::ZEBroker() : session_(processSession()) {}

ZEBroker::ZEBroker(boost::shared_ptr<xu::Session> session) : session_(std::move(session)) {}

boost::shared_ptr<xu::Session> ZEBroker::processSession() {
  static const boost::shared_ptr<xu::Session> session(new xu::Session());
  return session;
}

}  // namespace ZE
