/*
 * Implements the preference element. The constructor derives the domain from the name once. Each
 * use reads the value through the data manager, which setServices may replace later. An empty
 * value makes instantiation unsatisfied and makes the empty-word match fail.
 */
#include "elements/dlgpreference.h"

#include <QStringList>

#include "runtime/datamanager.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("DlgPreference");

// With an empty name the split gives one part, so a default-constructed element gets the fallback
// domain.
DlgPreference::DlgPreference() { xSetDomain(); }

DlgPreference::DlgPreference(const QString& name, DataManagerPtr dataManager)
    : DlgElement(name), dataManager_(std::move(dataManager)) {
  xSetDomain();
}

DlgPreference::~DlgPreference() = default;

void DlgPreference::xSetDomain() {
  const QStringList parts = name_.split(QLatin1Char('/'));
  // For example, "robot/volume" gives the domain "robot", "a/b/c" keeps only "a", and "volume"
  // splits into one part and takes the fallback.
  if (parts.size() < 2) {
    XU_LOG_INFO(kLog) << "No domain name has been set";
    domain_ = QStringLiteral("NoDomain");
    return;
  }
  domain_ = parts.first();
}

QString DlgPreference::getValue() const {
  return dataManager_ ? dataManager_->getPreference(domain_, name_) : QString();
}

OutputCommand DlgPreference::instantiate() {
  const QString value = getValue();
  // An empty value cannot be told apart from a missing data manager, and both give the unsatisfied
  // command.
  if (value.isEmpty())
    return OutputCommand(OutputType::Unsatisfied, name_);
  return OutputCommand(OutputType::Text, value);
}

bool DlgPreference::isType(int code) const { return code == ElementType::Preference; }

// The word is checked first, so a non-empty word never reads the preference.
bool DlgPreference::match(const QString& word) { return word.isEmpty() && !getValue().isEmpty(); }

bool DlgPreference::operator==(const DlgElement& other) const {
  const DlgPreference* preference = dynamic_cast<const DlgPreference*>(&other);
  return preference && name_ == preference->name_ && domain_ == preference->domain_;
}

void DlgPreference::setServices(const DataManagerPtr& dataManager, const ServicePtr&,
                                const ServicePtr&) {
  dataManager_ = dataManager;
}

}  // namespace Dialog
}  // namespace ZE
