#pragma once
// PreferenceProvider: the user's preference store, supplied by the embedding
// application. Domains, names and values cross it as UTF-8 texts; an unknown
// preference answers the empty text. Either operation may throw.
#include <boost/shared_ptr.hpp>
#include <string>

namespace ZE {
namespace Dialog {

class PreferenceProvider {
public:
  virtual ~PreferenceProvider() = default;

  virtual std::string value(const std::string& domain, const std::string& name) = 0;
  // Stores a preference; the data manager only forwards it (`setPreference`).
  virtual void setValue(const std::string& domain, const std::string& name, const std::string& value) = 0;
};

using PreferenceProviderPtr = boost::shared_ptr<PreferenceProvider>;

}  // namespace Dialog
}  // namespace ZE
