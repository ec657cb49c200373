#pragma once
// ZEBroker: the broker through which the system reaches the middleware
// session and its services.
//
// A default-constructed broker hands out the process session, one session
// shared by every default broker of the process (tests install their
// services into it); a broker can also be built over a given session.
#include <boost/shared_ptr.hpp>

#include "xu/session.h"

namespace ZE {

class ZEBroker {
public:
  ZEBroker();
  explicit ZEBroker(boost::shared_ptr<xu::Session> session);

  boost::shared_ptr<xu::Session> session() const { return session_; }

  // The session shared by the whole process.
  static boost::shared_ptr<xu::Session> processSession();

private:
  boost::shared_ptr<xu::Session> session_;
};

}  // namespace ZE
