#pragma once
// DataManager: the model's runtime data store, shared (boost::shared_ptr) by
// the facade and the elements.
//
// Contract (the part the dialog elements rely on):
// - Per name, a stack of memory-variable bindings and a stack of preference
//   bindings; the innermost non-empty binding shadows the stored value.
// - Stored values live in the robot memory; while no robot memory is attached
//   they live in an in-memory table of this object, so reads and writes never
//   fail.
// - Aliases rename a (name, scope) pair for reads and event subscriptions.
// - Event subscriptions are counted per key (the count may go negative).
// - No lock: used from the thread that drives the model.
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace ZE {
namespace Dialog {

class DataManager {
public:
  DataManager();
  ~DataManager();
  DataManager(const DataManager&) = delete;
  DataManager& operator=(const DataManager&) = delete;

  // Robot memory (the in-memory table while none is attached).
  QString getMemoryData(const QString& key) const;
  void insertData(const QString& key, const QVariant& value);
  void removeData(const QString& key);

  // Binding stacks.
  void pushMemoryVariable(const QString& name, const QString& value);
  void popMemoryVariable(const QString& name);
  void clearMemoryVariables();
  void pushPreference(const QString& name, const QString& value);
  void popPreference(const QString& name);

  // The innermost non-empty binding, else the stored value.
  QString getMemoryVariable(const QString& name) const;
  QString getResolvedMemoryVariable(const QString& name, const QString& scope) const;
  // The innermost non-empty binding, else the stored preference (empty while
  // no preference store is attached).
  QString getPreference(const QString& domain, const QString& name) const;
  QString getResolvedPreference(const QString& domain, const QString& name,
                                const QString& scope) const;

  // Aliases: (name, scope) -> prefix + name.
  void addAlias(const QString& scope, const QString& name, const QString& prefix);
  QString resolveAlias(const QString& name, const QString& scope) const;
  QPair<QString, QString> resolveAliasOrigin(const QString& alias) const;

  // Events.
  void subscribeToEvent(const QString& event, const QString& scope);
  void unsubscribeToEvent(const QString& event, const QString& scope);
  int getSubscriptionCount(const QString& key) const { return subscriptionCounts_.value(key); }

  template <class Archive>
  friend void serialize(Archive& ar, DataManager& dataManager, const unsigned int version);

private:
  using NamePair = QPair<QString, QString>;

  QHash<NamePair, QString> aliases_;
  QHash<QString, NamePair> aliasOrigins_;
  QHash<QString, int> subscriptionCounts_;
  QHash<QString, QVector<QString>> memoryBindings_;
  QHash<QString, QVector<QString>> preferenceBindings_;
  // Stored values while no robot memory is attached.
  QHash<QString, QString> localMemory_;
};

}  // namespace Dialog
}  // namespace ZE
