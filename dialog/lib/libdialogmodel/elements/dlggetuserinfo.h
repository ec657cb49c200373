#pragma once
// DlgGetUserInfo: the user-information functions "getUserInfo" (id 81) and
// "hasUserInfo" (id 82), type code 22. The one argument names a piece of
// information about the current user, asked of the user-information service.
//
// Contract:
// - "getUserInfo" asks "get"(key); an empty value answers 19 without asking
//   its type. Otherwise "getType"("com.vormelund.userinfo", key) decides: a
//   "string" or "int" value answers a text command (an int in decimal), a
//   "bool" answers the element's own function command when true; any other
//   type logs "argument not supported by dialog".
// - "hasUserInfo" asks "has"(key) and answers the element's own function
//   command when it is true.
// - Everything else answers the unsatisfied command (19) with the element's
//   name: no service, not exactly one argument (the function's "... can only
//   have one argument" message), a call that fails, does not answer in time
//   or answers a value of another kind (see RemoteCall). Values are never
//   logged.
// - `match("")` instantiates, so it calls the service.
#include "elements/dlgfunction.h"

namespace ZE {
namespace Dialog {

class DlgGetUserInfo : public DlgFunction {
public:
  static constexpr int kGetId = 81;
  static constexpr int kHasId = 82;

  DlgGetUserInfo() = default;
  DlgGetUserInfo(const QString& name, int functionId, ServicePtr userInfoService, const QString& text);
  ~DlgGetUserInfo() override;

  OutputCommand instantiate() override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr& userInfoService) override;

  template <class Archive>
  friend void serialize(Archive& ar, DlgGetUserInfo& info, const unsigned int version);

private:
  OutputCommand xGet(const std::string& key);
  OutputCommand xHas(const std::string& key);
  OutputCommand xUnsatisfied() const;

  ServicePtr userInfoService_;
};

}  // namespace Dialog
}  // namespace ZE
