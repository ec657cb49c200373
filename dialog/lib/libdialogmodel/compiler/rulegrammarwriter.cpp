#include "compiler/rulegrammarwriter.h"

namespace ZE {
namespace Dialog {

RuleGrammarWriter::~RuleGrammarWriter() = default;

}  // namespace Dialog
}  // namespace ZE
