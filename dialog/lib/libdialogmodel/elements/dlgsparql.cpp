#include "elements/dlgsparql.h"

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

QString DlgSparql::stringLiteral(const QString& value) {
  QString literal;
  literal.reserve(value.size() + 2);
  literal += QLatin1Char('"');
  for (const QChar c : value) {
    switch (c.unicode()) {
      case '"': literal += QStringLiteral("\\\""); break;
      case '\\': literal += QStringLiteral("\\\\"); break;
      case '\n': literal += QStringLiteral("\\n"); break;
      case '\r': literal += QStringLiteral("\\r"); break;
      case '\t': literal += QStringLiteral("\\t"); break;
      case '\b': literal += QStringLiteral("\\b"); break;
      case '\f': literal += QStringLiteral("\\f"); break;
      default: literal += c;
    }
  }
  literal += QLatin1Char('"');
  return literal;
}

QString DlgSparql::fillVariables(const QString& query, const DataManager* dataManager) {
  QString filled;
  int from = 0;
  for (int mark = query.indexOf(kVariableMark); mark >= 0; mark = query.indexOf(kVariableMark, from)) {
    const int nameStart = mark + kVariableMark.size();
    int nameEnd = nameStart;
    while (nameEnd < query.size() && isNameCharacter(query.at(nameEnd)))
      ++nameEnd;
    // A trailing "-" or "/" reads as punctuation, not as part of the name.
    while (nameEnd > nameStart && !query.at(nameEnd - 1).isLetterOrNumber() &&
           query.at(nameEnd - 1) != QLatin1Char('_'))
      --nameEnd;
    filled += query.midRef(from, mark - from);
    const QString name = query.mid(nameStart, nameEnd - nameStart);
    filled += stringLiteral(dataManager ? dataManager->getMemoryVariable(name) : QString());
    from = nameEnd;
  }
  filled += query.midRef(from);
  return filled;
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
  if (!written.contains(QLatin1String("select"), Qt::CaseInsensitive))
    return xUnsatisfied();
  if (!dataManager_ && written.contains(kVariableMark)) {
    XU_LOG_ERROR(kLog) << "No data manager to fill the variables of the query";
    return xUnsatisfied();
  }
  const std::string query = fillVariables(written, dataManager_.get()).toStdString();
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
