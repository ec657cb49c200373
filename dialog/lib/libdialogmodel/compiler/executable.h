#pragma once
// Executable: one command of the topic language, bound to its keyword in the
// executor's table with fixed constructor arguments. It reads what it needs
// from the record (argument 0, the other arguments, position, line) and
// drives the model builder. Command objects keep no state between records,
// so one object serves every record of its keyword.
#include <boost/shared_ptr.hpp>

namespace ZE {
namespace Dialog {

class ModelBuilder;
class ParsedCommand;

class Executable {
public:
  virtual ~Executable();
  // Carries out one record; the result means nothing (callers ignore it).
  virtual bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) = 0;
};

using ExecutablePtr = boost::shared_ptr<Executable>;

}  // namespace Dialog
}  // namespace ZE
