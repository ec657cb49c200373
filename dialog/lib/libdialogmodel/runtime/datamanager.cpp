#include "runtime/datamanager.h"

namespace ZE {
namespace Dialog {

DataManager::DataManager() = default;

DataManager::~DataManager() = default;

QString DataManager::getMemoryData(const QString& key) const { return localMemory_.value(key); }

void DataManager::insertData(const QString& key, const QVariant& value) {
  localMemory_.insert(key, value.toString());
}

void DataManager::removeData(const QString& key) { localMemory_.remove(key); }

void DataManager::pushMemoryVariable(const QString& name, const QString& value) {
  memoryBindings_[name].append(value);
}

void DataManager::popMemoryVariable(const QString& name) {
  auto it = memoryBindings_.find(name);
  if (it != memoryBindings_.end() && !it->isEmpty())
    it->removeLast();
}

void DataManager::clearMemoryVariables() { memoryBindings_.clear(); }

void DataManager::pushPreference(const QString& name, const QString& value) {
  preferenceBindings_[name].append(value);
}

void DataManager::popPreference(const QString& name) {
  auto it = preferenceBindings_.find(name);
  if (it != preferenceBindings_.end() && !it->isEmpty())
    it->removeLast();
}

QString DataManager::getMemoryVariable(const QString& name) const {
  const auto it = memoryBindings_.constFind(name);
  if (it != memoryBindings_.constEnd() && !it->isEmpty() && !it->last().isEmpty())
    return it->last();
  return getMemoryData(name);
}

QString DataManager::getResolvedMemoryVariable(const QString& name, const QString& scope) const {
  return getMemoryVariable(scope.isEmpty() ? name : resolveAlias(name, scope));
}

QString DataManager::getPreference(const QString& domain, const QString& name) const {
  Q_UNUSED(domain);
  const auto it = preferenceBindings_.constFind(name);
  if (it != preferenceBindings_.constEnd() && !it->isEmpty() && !it->last().isEmpty())
    return it->last();
  return QString();
}

QString DataManager::getResolvedPreference(const QString& domain, const QString& name,
                                           const QString& scope) const {
  return getPreference(domain, scope.isEmpty() ? name : resolveAlias(name, scope));
}

void DataManager::addAlias(const QString& scope, const QString& name, const QString& prefix) {
  const QString alias = prefix + name;
  aliases_.insert(NamePair(name, scope), alias);
  aliasOrigins_.insert(alias, NamePair(name, scope));
}

QString DataManager::resolveAlias(const QString& name, const QString& scope) const {
  return aliases_.value(NamePair(name, scope), name);
}

QPair<QString, QString> DataManager::resolveAliasOrigin(const QString& alias) const {
  return aliasOrigins_.value(alias, NamePair(alias, QString()));
}

void DataManager::subscribeToEvent(const QString& event, const QString& scope) {
  ++subscriptionCounts_[resolveAlias(event, scope)];
}

void DataManager::unsubscribeToEvent(const QString& event, const QString& scope) {
  --subscriptionCounts_[resolveAlias(event, scope)];
}

}  // namespace Dialog
}  // namespace ZE
