// The data manager as the elements use it: binding stacks over the stored
// values, aliases and subscription counts, without a robot memory attached.
#include <gtest/gtest.h>

#include "runtime/datamanager.h"

using namespace ZE::Dialog;

namespace {

// Each name has a stack of bindings over its stored value, and the top binding wins. An empty
// binding falls through to storage, not to the binding below. Popping an empty stack changes
// nothing, and clearMemoryVariables drops every binding at once.
TEST(DataManagerTest, BindingsShadowStoredValues) {
  DataManager data;
  const QString name = QStringLiteral("Dialog/Name");
  data.insertData(name, QStringLiteral("stored"));
  EXPECT_EQ(data.getMemoryVariable(name), QStringLiteral("stored"));
  data.pushMemoryVariable(name, QStringLiteral("a"));
  data.pushMemoryVariable(name, QStringLiteral("b"));
  EXPECT_EQ(data.getMemoryVariable(name), QStringLiteral("b"));
  // Popping b uncovers a, the binding pushed before it.
  data.popMemoryVariable(name);
  EXPECT_EQ(data.getMemoryVariable(name), QStringLiteral("a"));
  data.pushMemoryVariable(name, QString());  // an empty binding reads through
  EXPECT_EQ(data.getMemoryVariable(name), QStringLiteral("stored"));
  data.popMemoryVariable(name);
  data.popMemoryVariable(name);
  data.popMemoryVariable(name);  // nothing left: no effect
  EXPECT_EQ(data.getMemoryVariable(name), QStringLiteral("stored"));
  data.pushMemoryVariable(name, QStringLiteral("c"));
  data.clearMemoryVariables();
  EXPECT_EQ(data.getMemoryVariable(name), QStringLiteral("stored"));
  data.insertData(QStringLiteral("n"), 3);  // stored as text
  EXPECT_EQ(data.getMemoryData(QStringLiteral("n")), QStringLiteral("3"));
  data.removeData(QStringLiteral("n"));
  EXPECT_TRUE(data.getMemoryData(QStringLiteral("n")).isEmpty());
}

// Preference bindings are kept apart from memory bindings of the same name. Popping twice after
// one push empties the preference stack and leaves the memory binding untouched.
TEST(DataManagerTest, PreferencesHaveTheirOwnStacks) {
  DataManager data;
  const QString name = QStringLiteral("dom/key");
  data.pushMemoryVariable(name, QStringLiteral("memory"));
  EXPECT_TRUE(data.getPreference(QStringLiteral("dom"), name).isEmpty());
  data.pushPreference(name, QStringLiteral("pref"));
  EXPECT_EQ(data.getPreference(QStringLiteral("dom"), name), QStringLiteral("pref"));
  data.popPreference(name);
  data.popPreference(name);
  EXPECT_TRUE(data.getPreference(QStringLiteral("dom"), name).isEmpty());
  EXPECT_EQ(data.getMemoryVariable(name), QStringLiteral("memory"));
}

// The alias maps n under topic t to p/n. A lookup under another topic, or with no topic, uses the
// plain name. resolveAliasOrigin turns p/n back into n and t, and gives an unaliased name with an
// empty topic.
TEST(DataManagerTest, AliasesAndSubscriptions) {
  DataManager data;
  data.addAlias(QStringLiteral("t"), QStringLiteral("n"), QStringLiteral("p/"));
  EXPECT_EQ(data.resolveAlias(QStringLiteral("n"), QStringLiteral("t")), QStringLiteral("p/n"));
  EXPECT_EQ(data.resolveAlias(QStringLiteral("n"), QStringLiteral("u")), QStringLiteral("n"));
  EXPECT_EQ(data.resolveAliasOrigin(QStringLiteral("p/n")),
            qMakePair(QStringLiteral("n"), QStringLiteral("t")));
  EXPECT_EQ(data.resolveAliasOrigin(QStringLiteral("x")), qMakePair(QStringLiteral("x"), QString()));
  data.insertData(QStringLiteral("p/n"), QStringLiteral("aliased"));
  data.insertData(QStringLiteral("n"), QStringLiteral("plain"));
  EXPECT_EQ(data.getResolvedMemoryVariable(QStringLiteral("n"), QStringLiteral("t")),
            QStringLiteral("aliased"));
  EXPECT_EQ(data.getResolvedMemoryVariable(QStringLiteral("n"), QString()), QStringLiteral("plain"));

  // A subscription through the alias and a direct one to p/n both count toward p/n, giving 2. A
  // name that was never subscribed reports -1, even after an unsubscribe.
  data.subscribeToEvent(QStringLiteral("n"), QStringLiteral("t"));
  data.subscribeToEvent(QStringLiteral("p/n"), QString());
  EXPECT_EQ(data.getSubscriptionCount(QStringLiteral("p/n")), 2);
  data.unsubscribeToEvent(QStringLiteral("e"), QString());
  EXPECT_EQ(data.getSubscriptionCount(QStringLiteral("e")), -1);
}

}  // namespace
