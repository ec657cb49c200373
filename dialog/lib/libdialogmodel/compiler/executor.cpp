/*
 * Runs the parsed records of a topic against a model builder by looking up each record's name in a
 * keyword table of command objects. The table is rebuilt whenever the tokenizer changes, because
 * the tokenizing commands receive it when they are made. A record with an unknown name is skipped,
 * unless the record after it is a parameter-begin mark; then the builder gets a placeholder
 * function. Any exception aborts the topic on the builder and is thrown on, a ZEError with the
 * last known topic line added. Only a run that ends normally puts the tokenizer into compile mode.
 */
#include "compiler/executor.h"

#include <boost/make_shared.hpp>
#include <cstdint>
#include <string>

#include "compiler/exeelements.h"
#include "compiler/exefunctions.h"
#include "compiler/exestructure.h"
#include "compiler/modelbuilder.h"
#include "elements/tokenizer.h"
#include "parser/parsedcommand.h"
#include "zeerror.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

// Every error this file logs goes under this one category.
static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.Executor");

namespace {

// The keywords of plain function calls: function id and whether argument 0
// is the call's first argument.
struct FunctionKeyword {
  const char* keyword;
  int functionId;
  bool hasArgument;
};

// Several keywords share an id, such as the three proposal getters; each row still gets its own
// command object.
const FunctionKeyword kFunctions[] = {
    {"GETPROPOSAL", 6, true},        {"GETSAMEPROPOSAL", 6, true},
    {"GETPREVIOUSPROPOSAL", 6, true}, {"TRANSLATIONTO", 7, true},
    {"TRANSLATIONFROM", 8, true},    {"EXIT", 9, true},
    {"gotoReactivate", 14, false},   {"gotoTagList", 15, false},
    {"gotopic", 16, false},          {"link", 17, false},
    {"ACTIVATE", 20, false},         {"DEACTIVATE", 21, false},
    {"addtoconcept", 22, false},     {"enumerate", 23, false},
    {"size", 24, false},             {"SCRIPT", 25, false},
    {"HTML", 26, false},             {"clearconcept", 27, false},
    {"switchfocus", 28, false},      {"runbehavior", 29, false},
    {"background", 30, false},       {"isinconcept", 31, false},
    {"removefromconcept", 32, false}, {"KEEP", 43, true},
    {"STARTPUSH", 44, false},        {"STOPPUSH", 45, false},
    {"TOPICRANDOM", 47, true},       {"PLAY", 49, false},
    {"topictagreactivate", 51, false}, {"NOPICK", 52, false},
    {"PICK", 53, false},             {"NOSTACK", 54, false},
    {"replace", 55, false},          {"addword", 56, false},
    {"sayTime", 57, false},          {"INTERPRET", 58, false},
    {"deactivatetopic", 60, false},  {"deactivatetopicproposal", 61, false},
    {"animatedspeech", 62, true},    {"pCall", 63, true},
    {"sCall", 64, true},             {"call", 65, true},
    {"MKGENERATE", 66, true},        {"addKnowledge", 67, false},
    {"updateKnowledge", 68, false},  {"queryKnowledge", 70, false},
    {"containsKnowledge", 71, false}, {"removeKnowledge", 72, false},
    {"requiredInfos", 73, false},    {"break", 75, false},
    {"sparql", 77, true},            {"context", 78, false},
    {"setUserInfo", 80, false},      {"getUserInfo", 81, false},
    {"hasUserInfo", 82, false},      {"removeUserInfo", 83, false},
    {"triggerapplication", 84, true}, {"learnBehavior", 85, false},
};

struct IdKeyword {
  const char* keyword;
  int value;
};

// CASE, ERROR and TIMEOUT share one value, so they build the same kind of rule.
const IdKeyword kRuleTypes[] = {
    {"SUPERTRIGGER", 0}, {"PRIORITYTRIGGER", 1}, {"TRIGGER", 2}, {"ROOTDIALOG", 3},
    {"SUBDIALOG", 4},    {"PROPOSAL", 5},        {"CONCEPT", 6}, {"SKIN", 8},
    {"DESCRIPTION", 9},  {"CASE", 10},           {"ERROR", 10},  {"TIMEOUT", 10},
    {"LEARNING", 12},
};

// Each row becomes a recover command carrying its number.
const IdKeyword kModels[] = {
    {"fallback", 1},     {"RECOVER", 2},    {"GARBAGE", 0},     {"TOOLS", 3},
    {"INTERRUPTION", 13}, {"preprocess", 8}, {"postprocess", 9}, {"preprocessreplace", 11},
};

// These commands are built with the tokenizer, so they are remade when it changes.
const IdKeyword kBasicElements[] = {
    {"word", 0},  {"event", 1},         {"WILDCARD", 2}, {"variable", 3}, {"preference", 4},
    {"tts", 16},  {"LESSPRIORITY", 18}, {"EXACT", 19},   {"EMPTY", 20},
};

// Affectations and conditions: function id and whether argument 0 may carry
// a preference key.
const FunctionKeyword kAffectationsAndConditions[] = {
    {"affectation", 34, false},     {"affectationpref", 34, true},
    {"clear", 35, false},           {"condition", 36, false},
    {"conditionpref", 36, true},    {"conditiondif", 37, false},
    {"conditionprefdif", 37, true}, {"conditioninf", 38, false},
    {"conditionprefinf", 38, true}, {"conditionsup", 39, false},
    {"conditionprefsup", 39, true}, {"exist", 40, false},
    {"notexist", 41, false},
};

const IdKeyword kGotos[] = {{"gotoProposal", 12}, {"gotoRandom", 13}, {"topictag", 50}};

// All five marks are served by one shared command object.
const char* const kParameterMarks[] = {"PARAMETERBEGIN", "PARAMETEREND", "SEPARATOR",
                                       "flagcondition", "flagaffectation"};

// Kept as a QString so the look-ahead in `execute` compares without converting a literal per
// record.
const QString kParameterBegin = QStringLiteral("PARAMETERBEGIN");

// The error again, its description followed by the topic-file line of the
// record that raised it (the last record that had one), so that whoever
// reports it can say where the fault is.
ZEError withLine(const ZEError& error, int line) {
  const std::string text = error.what();
  const std::string::size_type split = text.find("\n\t");
  // Text without the separator is rethrown as it was, with no line added.
  if (split == std::string::npos) return error;
  std::string head = text.substr(0, split);
  if (!head.empty() && head[0] == '\t') head.erase(0, 1);
  const std::string::size_type names = head.find("::");
  const std::string first = head.substr(0, names);
  // Without "::" the whole head is the first part and the second is empty.
  const std::string second = names == std::string::npos ? std::string() : head.substr(names + 2);
  return ZEError(first, second, text.substr(split + 2) + " (line " + std::to_string(line) + ")");
}

}  // namespace

Executor::Executor(boost::shared_ptr<Tokenizer> tokenizer) : tokenizer(tokenizer) {
  xInitExecutables();
}

Executor::Executor() { xInitExecutables(); }

Executor::~Executor() = default;

void Executor::setTokenizer(boost::shared_ptr<Tokenizer> newTokenizer) {
  // The old commands hold the old tokenizer, so the table is emptied and filled anew.
  tokenizer = newTokenizer;
  table.clear();
  xInitExecutables();
}

void Executor::xInitExecutables() {
  // `QHash::insert` replaces an existing entry, so a keyword listed twice would keep its last
  // command.
  auto add = [this](const char* keyword, ExecutablePtr executable) {
    table.insert(QString::fromLatin1(keyword), executable);
  };

  add("newTopic", boost::make_shared<ExeNewTopic>());
  add("endTopic", boost::make_shared<ExeEndTopic>());
  add("LANGUAGE", boost::make_shared<ExeLanguage>());
  for (const IdKeyword& row : kRuleTypes) add(row.keyword, boost::make_shared<ExeRule>(row.value));
  add("definedFunction", boost::make_shared<ExeFunctor>(true));
  add("usedFunction", boost::make_shared<ExeFunctor>(false));
  add("CONCEPTDYNAMIC", boost::make_shared<ExeDynamic>());
  add("ANSWER", boost::make_shared<ExeAnswer>());
  for (const IdKeyword& row : kModels) add(row.keyword, boost::make_shared<ExeRecover>(row.value));
  add("pronunciation", boost::make_shared<ExePronunciation>());

  for (const IdKeyword& row : kBasicElements)
    add(row.keyword, boost::make_shared<ExeBasic>(row.value, tokenizer));
  add("IN", boost::make_shared<ExeInOut>(7, tokenizer));
  add("OUT", boost::make_shared<ExeInOut>(8, tokenizer));
  add("WIKI", boost::make_shared<ExeWiki>(14, tokenizer));
  add("ID", boost::make_shared<ExeTag>());
  add("wordConcept", boost::make_shared<ExeConcept>());
  add("FIRST", boost::make_shared<ExeProperty>(0));
  add("RAND", boost::make_shared<ExeProperty>(1));
  add("STORE", boost::make_shared<ExeStore>());
  add("REPEAT", boost::make_shared<ExeRepeat>());
  add("RULEQUOTEBEGIN", boost::make_shared<ExeOpen>(0));
  add("RULEORBEGIN", boost::make_shared<ExeOpen>(1));
  add("RULEOPTIONALBEGIN", boost::make_shared<ExeOpen>(2));
  add("RULEQUOTEEND", boost::make_shared<ExeCloseQuote>());
  add("RULEOREND", boost::make_shared<ExeCloseOr>());
  add("RULEOPTIONALEND", boost::make_shared<ExeCloseOptional>());

  for (const FunctionKeyword& row : kAffectationsAndConditions)
    add(row.keyword, boost::make_shared<ExeAffectationAndCondition>(row.functionId, row.hasArgument));
  for (const IdKeyword& row : kGotos) add(row.keyword, boost::make_shared<ExeGoto>(row.value, false));
  // One object for every mark; this is sound because commands keep no state between records.
  const auto parameter = boost::make_shared<ExeParameter>();
  for (const char* keyword : kParameterMarks) add(keyword, parameter);

  for (const FunctionKeyword& row : kFunctions)
    add(row.keyword, boost::make_shared<ExeFunction>(row.functionId, row.hasArgument));
}

void Executor::execute(boost::shared_ptr<ModelBuilder> builder, const QList<ParsedCommand>& commands) {
  // Without a builder nothing runs and nothing is thrown; the tokenizer's mode is left unchanged.
  if (!builder) {
    XU_LOG_ERROR(kLog) << "No model builder to run " << commands.size() << " records";
    return;
  }
  // The line of the last record that carried one; it stays -1 when none did, and an error is then
  // rethrown unchanged.
  int line = -1;
  // The records' names are mostly shared texts, a few dozen for a whole
  // topic: a name seen before in this list (the same characters in memory,
  // which stay alive and unchanged while the list runs) is not hashed and
  // looked up again.
  struct Seen {
    const QChar* name = nullptr;
    int size = -1;
    Executable* executable = nullptr;
  };
  // A small direct-mapped cache: a name whose slot is taken by another name just replaces that
  // entry.
  Seen seen[32];
  try {
    for (int i = 0; i < commands.size(); ++i) {
      const ParsedCommand& command = commands.at(i);
      if (command.getLine() >= 0) line = command.getLine();
      const QString& name = command.name;  // no count taken per record
      // Bits 4 to 8 of the text's address pick the slot; an address of 0x1230 gives 0x123 & 31 =
      // 3.
      Seen& slot = seen[(reinterpret_cast<uintptr_t>(name.constData()) >> 4) & 31];
      // Both address and length must match, so two names starting at the same address but of
      // different lengths are not confused.
      if (slot.name != name.constData() || slot.size != name.size()) {
        // Looked up in place: a copy of the pointer would cost two atomic
        // counts per record.
        const auto found = table.constFind(name);
        // An unknown name is cached as null too, so repeated unknown records skip the hash as
        // well.
        slot = Seen{name.constData(), name.size(), found != table.constEnd() ? found->get() : nullptr};
      }
      Executable* const executable = slot.executable;
      if (executable) {
        executable->execute(builder, command);
      } else if (i + 1 < commands.size() && commands.at(i + 1).getName() == kParameterBegin) {
        // A name without a command that opens a parameter list still gets a function slot, so the
        // parameters that follow have a function to attach to.
        builder->addPlaceholderFunction();
      }
    }
  } catch (const ZEError& error) {
    // The half-built topic is dropped before the error leaves, for ZEErrors and every other
    // exception alike.
    builder->abortTopic();
    if (line < 0) throw;
    throw withLine(error, line);
  } catch (...) {
    builder->abortTopic();
    throw;
  }
  // Reached only when every record ran without throwing.
  if (tokenizer) tokenizer->setCompileMode();
}

}  // namespace Dialog
}  // namespace ZE
