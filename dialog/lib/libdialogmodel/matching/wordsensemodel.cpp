/*
 * Reads a WordSenseModel from its header file and the matrix file beside it, filling the caller's
 * model only when both read whole. Writing covers only the header, which is formatted in memory
 * and then handed to xu::replaceFile in one call.
 */
#include "matching/wordsensemodel.h"

#include <fstream>
#include <sstream>

#include "matching/classiclocale.h"
#include "matching/statisticalfiles.h"
#include "xu/filereplacement.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {
namespace {

xu::log::CategoryHandle kLog = xu::log::addCategory("LibStatisticalSim.Model");

}  // namespace

bool read_wordsense_model(std::string path, WordSenseModel& model) {
  XU_LOG_INFO(kLog) << "read_wordsense_model() from " << path;
  std::ifstream in(path);
  inClassicLocale(in);
  if (!in) {
    XU_LOG_ERROR(kLog) << " read_wordsense_model() Cannot open file " << path;
    return false;
  }
  // The model is read into a local and moved into the caller's only at the end, so a bad header or
  // matrix leaves the caller's model as it was.
  WordSenseModel read;
  if (!(in >> read.dim >> read.lambda >> read.missingWeight)) {
    XU_LOG_ERROR(kLog) << " read_wordsense_model() Malformed header in " << path;
    return false;
  }
  // C comes from the header path plus ".conf". Its row count is not compared with dim here.
  if (!read_mat_data((path + ".conf").c_str(), read.C)) return false;
  model = std::move(read);
  return true;
}

bool write_wordsense_model(const char* path, const WordSenseModel& model) {
  XU_LOG_INFO(kLog) << "write_wordsense_model into " << path << "\n";
  // The whole header is built in memory first, so the file is replaced in a single call, and
  // reason says why when that call fails.
  std::ostringstream out;
  inClassicLocale(out);
  out << model.dim << "\n" << model.lambda << "\n" << model.missingWeight << "\n";
  std::string reason;
  if (!xu::replaceFile(std::string(path), out.str(), &reason)) {
    XU_LOG_ERROR(kLog) << "write_wordsense_model Cannot write file " << path << ": " << reason;
    return false;
  }
  return true;
}

}  // namespace Dialog
}  // namespace ZE
