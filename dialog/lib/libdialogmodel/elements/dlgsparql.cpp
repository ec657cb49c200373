/*
 * Turns a SPARQL select query written as a function argument into a knowledge-service call.
 * fillVariables replaces each "ze:$name" with the memory value, which localName writes as the
 * local part of the prefixed name. instantiate then sends the filled text to "sparqlQuery" and
 * returns the rows as a text command. The two helpers are static, so they work without an element.
 */
#include "elements/dlgsparql.h"

#include <cstring>
#include <string>
#include <vector>

#include "elements/remotecall.h"
#include "runtime/datamanager.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("DlgSparql");

namespace {

const QString kVariableMark = QStringLiteral("ze:$");

bool isNameCharacter(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
         c == QLatin1Char('/') || c == QLatin1Char('@');
}

}  // namespace

DlgSparql::DlgSparql(const QString& name, int functionId, ServicePtr knowledgeService, const QString& text,
                     DataManagerPtr dataManager)
    : DlgFunction(name, functionId, text), knowledgeService_(std::move(knowledgeService)),
      dataManager_(std::move(dataManager)) {}

DlgSparql::~DlgSparql() = default;

OutputCommand DlgSparql::xUnsatisfied() const { return OutputCommand(OutputType::Unsatisfied, name_); }

namespace {

// PN_CHARS_BASE of the SPARQL grammar: the letters a prefixed name may hold.
bool isNameBase(uint c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) ||
         (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

// The characters of PN_CHARS that may not start a local part.
bool isNameInner(uint c) {
  return c == '-' || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

// PN_LOCAL_ESC: written with a backslash anywhere in a local part.
bool isEscapable(uint c) { return c < 0x80 && std::strchr("_~.-!$&'()*+,;=/?#@%", static_cast<int>(c)); }

}  // namespace

bool DlgSparql::localName(const QString& value, QString& local) {
  local.clear();
  const QVector<uint> characters = value.toUcs4();
  for (int i = 0; i < characters.size(); ++i) {
    const uint c = characters.at(i);
    const bool first = i == 0;
    // A first character may be a base letter, '_', ':' or a digit; the inner marks such as '-' or
    // U+00B7 are accepted only after it.
    if (isNameBase(c) || c == '_' || c == ':' || (c >= '0' && c <= '9') || (!first && isNameInner(c))) {
      local += QString::fromUcs4(&c, 1);
    } else if (isEscapable(c)) {
      local += QLatin1Char('\\');
      local += QChar(static_cast<ushort>(c));
    } else {
      // Anything else, a blank for instance, rejects the whole value; local may then hold a
      // partial result.
      return false;
    }
  }
  return true;
}

bool DlgSparql::fillVariables(const QString& query, const DataManager* dataManager, QString& filled) {
  filled.clear();
  int from = 0;
  // The search resumes at the end of the previous name in the original query; values are written
  // only into filled, so they are never searched for marks.
  for (int mark = query.indexOf(kVariableMark); mark >= 0; mark = query.indexOf(kVariableMark, from)) {
    const int nameStart = mark + kVariableMark.size();
    int nameEnd = nameStart;
    while (nameEnd < query.size() && isNameCharacter(query.at(nameEnd)))
      ++nameEnd;
    // A trailing "-" or "/" reads as punctuation, not as part of the name.
    while (nameEnd > nameStart && !query.at(nameEnd - 1).isLetterOrNumber() &&
           query.at(nameEnd - 1) != QLatin1Char('_'))
      --nameEnd;
    const QString name = query.mid(nameStart, nameEnd - nameStart);
    const QString value = dataManager ? dataManager->getMemoryVariable(name) : QString();
    QString local;
    // An empty value passes here, leaving a bare "ze:" in the output.
    if (!localName(value, local)) {
      XU_LOG_ERROR(kLog) << "The value of " << name << " cannot be written as a name of the query: " << value;
      return false;
    }
    // "ze:" stays: the value becomes the local part of the prefixed name.
    filled += query.midRef(from, nameStart - 1 - from);
    filled += local;
    from = nameEnd;
  }
  // The tail after the last name, or the whole query when it holds no mark.
  filled += query.midRef(from);
  return true;
}

OutputCommand DlgSparql::instantiate() {
  if (!knowledgeService_ || !knowledgeService_->isValid())
    return xUnsatisfied();
  const QStringList arguments = xRenderArguments();
  if (arguments.size() != 1) {
    XU_LOG_ERROR(kLog) << "Invalid query";
    return xUnsatisfied();
  }
  const QString& written = arguments.first();
  // A plain substring search, so "select" anywhere in the text, even inside a name, passes.
  if (!written.contains(QLatin1String("select"), Qt::CaseInsensitive))
    return xUnsatisfied();
  // Without a data manager only a query free of marks can go on; fillVariables then copies it
  // unchanged.
  if (!dataManager_ && written.contains(kVariableMark)) {
    XU_LOG_ERROR(kLog) << "No data manager to fill the variables of the query";
    return xUnsatisfied();
  }
  QString filled;
  if (!fillVariables(written, dataManager_.get(), filled))
    return xUnsatisfied();
  const std::string query = filled.toStdString();
  const RemoteCall remote(kLog, "ZE::Dialog::DlgSparql::instantiate");
  const auto answer =
      remote.callAs<std::vector<std::string>>(knowledgeService_, "sparqlQuery", {xu::AnyReference::from(query)});
  if (!answer || answer->empty())
    return xUnsatisfied();
  QStringList rows;
  for (const std::string& row : *answer)
    rows.append(QString::fromStdString(row));
  return OutputCommand(OutputType::Text, rows);
}

bool DlgSparql::isType(int code) const { return code == ElementType::Query; }

bool DlgSparql::match(const QString& word) {
  return word.isEmpty() && instantiate().getType() != OutputType::Unsatisfied;
}

void DlgSparql::setServices(const DataManagerPtr& dataManager, const ServicePtr& knowledgeService,
                            const ServicePtr&) {
  dataManager_ = dataManager;
  knowledgeService_ = knowledgeService;
}

}  // namespace Dialog
}  // namespace ZE
