#pragma once
// Test helpers of the model area: topics from inline text or a file, the
// answer a model gives and the bytes it saves, and a statistical model folder
// whose two themes (weather and music words) are orthogonal, so a sentence of
// one theme is similar to that theme's rules only.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <vector>

#include "../matching/modelfolder.h"
#include "compiler/modelrule.h"
#include "matching/statisticalsim.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "xu/log.h"

namespace semantic_support {

inline QList<ZE::Dialog::ParsedCommand> records(const QByteArray& text) {
  ZE::Dialog::DialogParser parser;
  QList<ZE::Dialog::ParsedCommand> out;
  QList<ZE::Dialog::Error> errors;
  QStringList includes;
  EXPECT_TRUE(parser.parseContent(text, QStringLiteral("inline.top"), out, errors, includes));
  EXPECT_TRUE(errors.isEmpty()) << (errors.isEmpty() ? std::string() : errors.last().getMessage().toStdString());
  return out;
}

// The records of the topic file at `path`, which must parse without error.
inline QList<ZE::Dialog::ParsedCommand> parseFile(const QString& path) {
  ZE::Dialog::DialogParser parser;
  QList<ZE::Dialog::ParsedCommand> out;
  QList<ZE::Dialog::Error> errors;
  QStringList includes;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_TRUE(parser.parseContent(file.readAll(), path, out, errors, includes));
  EXPECT_TRUE(errors.isEmpty()) << path.toStdString();
  return out;
}

// The texts of the output of the rule that `input` chooses (rule model 4,
// threshold 0.8); "-" for none.
inline std::string answerText(ZE::Dialog::DialogModel& model, const QString& input, const QString& language,
                              int kind) {
  const ZE::Dialog::MatchingResultPtr result = model.match(input, language, 4, kind, 0.8f);
  if (!result || result->isEmpty()) return "-";
  QList<ZE::Dialog::OutputCommand> out;
  model.getOutput(result, out);
  QStringList words;
  for (const ZE::Dialog::OutputCommand& command : out)
    if (command.getType() == ZE::Dialog::OutputType::Text) words << command.getArguments();
  return words.join(QLatin1Char(' ')).toStdString();
}

// The bytes of `model` saved to `path`.
inline QByteArray savedBytes(ZE::Dialog::DialogModel& model, const QString& path) {
  model.serialize(path);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

// Weather words, music words and the small words each lie on an axis of
// their own.
inline ModelSpec themedModel() {
  const char* weather[] = {"rainy", "sunny", "today", "weather"};
  const char* music[] = {"music", "play", "sing", "song"};
  const char* small[] = {"a", "is", "it", "some"};
  ModelSpec spec;
  spec.C = Eigen::MatrixXd::Zero(3, 12);
  int column = 0;
  for (const auto* theme : {weather, music, small}) {
    for (int i = 0; i < 4; ++i, ++column) {
      spec.words.push_back(theme[i]);
      spec.idf.push_back(1.0);
      spec.C(column / 4, column) = 1.0;
    }
  }
  return spec;
}

// The words compilation hands to the statistical model: every rule of the
// language but concept rules, with its lexicon.
inline std::map<int, std::vector<std::string>> ruleWords(ZE::Dialog::DialogModel& model, const QString& language) {
  std::map<int, std::vector<std::string>> words;
  for (ZE::Dialog::ModelRule* rule : model.getRules()) {
    if (!rule || rule->getLanguage() != language || rule->getType() == ZE::Dialog::RuleType::Concept) continue;
    std::vector<std::string>& list = words[rule->getId()];
    for (const QString& word : rule->getLexicon()) list.push_back(word.toStdString());
  }
  return words;
}

// Writes the themed model for `language` under `root` with a snapshot that
// knows the word sets of the model's rules of that language (as a model
// shipped for these topics would), and registers `root` as its folder.
inline void writeThemedModel(const std::string& root, const std::string& language, ZE::Dialog::DialogModel& model) {
  writeModelFolder(root, language, themedModel());
  xu::log::CapturingSink quiet;
  ZE::Dialog::StatisticalSim scratch;
  ASSERT_TRUE(scratch.setModel(root, language));
  ASSERT_TRUE(scratch.loadDialogVectorsFromFile(
      "index", ruleWords(model, QString::fromStdString(language)), language, true));
  ZE::Dialog::DialogModel::setSemanticModelPath(QString::fromStdString(root), QString::fromStdString(language));
}

}  // namespace semantic_support
