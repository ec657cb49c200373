#pragma once
// Rule: the interface of one compiled rule of a topic. ModelRule is its only
// implementation; code holding a Rule* (a topic's set of all rules) converts
// it with a dynamic cast. The operations are documented on ModelRule; their
// order is fixed (the archive and callers rely on it).
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

#include "elements/outputcommand.h"

namespace ZE {
namespace Dialog {

class ActivationListener;
class DlgElement;

class Rule {
public:
  Rule() = default;
  Rule(const Rule&) = delete;
  Rule& operator=(const Rule&) = delete;

  virtual int getId() const = 0;
  virtual ~Rule();
  virtual const QString& getTopic() const = 0;
  virtual const QString& getLanguage() const = 0;
  virtual int getPosition() const = 0;
  virtual int getLine() const = 0;
  virtual int getType() const = 0;
  virtual bool isActive() const = 0;
  virtual bool isLoaded() const = 0;
  virtual void setActive(bool active) = 0;
  virtual void setApp(const QString& app) = 0;
  virtual QString getApp() const = 0;
  virtual void setAppData(const QString& text) = 0;
  virtual QString getAppData() const = 0;
  virtual QString getDescription() const = 0;
  virtual std::map<std::string, std::string> getAttributes() const = 0;
  virtual QString getGrammarName() const = 0;
  virtual const QString& getBnf() const = 0;
  virtual void addListener(ActivationListener* listener) = 0;
  virtual void unload() = 0;
  virtual bool getOutput(QList<OutputCommand>& out) = 0;
  virtual void getOutputPaths(QList<QList<DlgElement*>>& out) = 0;
  virtual void getInputPaths(QList<QList<DlgElement*>>& out) = 0;
  virtual void generateSentences(QStringList& out, int limit) = 0;
  virtual void generateSentencesUtf8(std::vector<std::string>& out) = 0;
  virtual void setEventsRaised(bool raised) = 0;
  virtual bool hasSubRules() const = 0;
  virtual int getParentId() const = 0;
  virtual int getModel() const = 0;
  virtual void setModel(int model) = 0;
  virtual int getPriority() const = 0;
  virtual void setPriorityBonus(bool on) = 0;
  virtual QStringList getLexicon() const = 0;
  virtual QString getConceptName() const = 0;
  virtual void setConceptName(const QString& name) = 0;
  virtual void resetInstantiator() = 0;
  virtual bool isUsed() const = 0;
  virtual std::string getNfaText() const = 0;

  template <class Archive>
  friend void serialize(Archive& ar, Rule& rule, const unsigned int version);
};

}  // namespace Dialog
}  // namespace ZE
