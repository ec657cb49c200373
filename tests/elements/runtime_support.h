#pragma once
// Test support for the elements that read and write runtime data: a data
// manager over an in-process robot memory, and one-element argument
// automata built from the manager's interned elements.
#include <QString>
#include <QStringList>
#include <boost/make_shared.hpp>
#include <map>
#include <string>
#include <utility>

#include "compiler/nfa.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgword.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"

namespace ZE {
namespace Dialog {
namespace test {

// Preferences by (domain, name), as a preference store answers them.
class MapPreferences : public PreferenceProvider {
public:
  std::string value(const std::string& domain, const std::string& name) override {
    const auto it = values.find({domain, name});
    return it == values.end() ? std::string() : it->second;
  }
  void setValue(const std::string& domain, const std::string& name, const std::string& value) override {
    values[{domain, name}] = value;
  }
  std::map<std::pair<std::string, std::string>, std::string> values;
};

inline DataManagerPtr makeDataManager(PreferenceProviderPtr preferences = PreferenceProviderPtr()) {
  return boost::make_shared<DataManager>(boost::make_shared<LocalMemory>(), preferences);
}

// Stores a robot-memory value, as the robot would.
inline void storeMemory(DataManager& data, const QString& key, const QString& value) {
  data.insertData(key, value);
}

inline QString readMemory(const DataManager& data, const QString& key) {
  return data.getMemoryData(key);
}

// A closed automaton of one element.
inline NFA* single(DlgElement* element) {
  NFA* nfa = new NFA(element, 1);
  nfa->close();
  return nfa;
}

// A closed automaton of one whole-text word (blanks kept, as in function
// parameters).
inline NFA* text(DlgElementManager& manager, const QString& words) {
  return single(manager.getWord(words, QStringLiteral("enu")));
}

// Adds one one-word argument per text.
template <typename Function>
Function* withArguments(Function* function, DlgElementManager& manager, const QStringList& texts) {
  for (const QString& argument : texts)
    function->addArgument(text(manager, argument));
  return function;
}

}  // namespace test
}  // namespace Dialog
}  // namespace ZE
