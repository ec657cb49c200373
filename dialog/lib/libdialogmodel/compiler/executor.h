#pragma once
// Executor: runs the command records of one topic through its keyword table,
// each record through the command registered under its name, and leaves the
// tokenizer in compile mode once the list has run.
//
// Contract:
// - The table is filled by the constructor (132 keywords, exact and
//   case-sensitive); `setTokenizer` refills it around another tokenizer.
// - A record whose name has no command is skipped without a message; when
//   parameter records follow it, the builder gets a placeholder call so that
//   those parameters reach no unrelated function.
// - A command's exception (ZEError from the builder or the element manager)
//   stops the list: the builder is brought back to a clean state
//   (`ModelBuilder::abortTopic`), the exception goes on to the caller and the
//   tokenizer keeps its mode.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <boost/shared_ptr.hpp>

#include "compiler/executable.h"

namespace ZE {
namespace Dialog {

class ParsedCommand;
class Tokenizer;

class Executor {
public:
  explicit Executor(boost::shared_ptr<Tokenizer> tokenizer);
  // No tokenizer (a model about to be read from an archive): words are added
  // whole until `setTokenizer`.
  Executor();
  ~Executor();

  void execute(boost::shared_ptr<ModelBuilder> builder, const QList<ParsedCommand>& commands);

  // Builds the table again around `tokenizer` (after a model was loaded).
  void setTokenizer(boost::shared_ptr<Tokenizer> tokenizer);
  boost::shared_ptr<Tokenizer> getTokenizer() const { return tokenizer; }
  // The command of a keyword; null for a name without one.
  ExecutablePtr getExecutable(const QString& keyword) const { return table.value(keyword); }
  QStringList getKeywords() const { return table.keys(); }

  template <class Archive>
  friend void serialize(Archive& ar, Executor& executor, const unsigned int version);

private:
  void xInitExecutables();

  QHash<QString, ExecutablePtr> table;
  boost::shared_ptr<Tokenizer> tokenizer;
};

}  // namespace Dialog
}  // namespace ZE
