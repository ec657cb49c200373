#pragma once
// ActivationListener: told when a rule (its id) or a rule group (id -1)
// becomes active or inactive. Holders keep plain, non-owning pointers.
#include <QString>

namespace ZE {
namespace Dialog {

class ActivationListener {
public:
  ActivationListener() = default;
  virtual ~ActivationListener();
  // `name` is the group of the rule or the topic group that changed.
  virtual void onActivationChanged(bool active, const QString& name, int id) = 0;
};

}  // namespace Dialog
}  // namespace ZE
