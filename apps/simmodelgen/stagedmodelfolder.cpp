#include "stagedmodelfolder.h"

#include <QDir>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "modelfiles.h"

StagedModelFolder::StagedModelFolder(const std::string& root, const std::string& language)
    : language_(language), target_(root + "/" + language + "/model/") {}

bool StagedModelFolder::create() {
  if (!QDir().mkpath(QString::fromStdString(target_))) {
    std::cerr << "cannot create the model folder " << target_ << "\n";
    return false;
  }
  staging_.reset(new QTemporaryDir(QString::fromStdString(target_ + ".simmodelgen-XXXXXX")));
  stagingRoot_ = staging_->path().toStdString();
  folder_ = stagingRoot_ + "/" + language_ + "/model/";
  if (!staging_->isValid() || !QDir().mkpath(QString::fromStdString(folder_))) {
    std::cerr << "cannot create a temporary folder in " << target_ << "\n";
    return false;
  }
  return true;
}

bool StagedModelFolder::moveIntoPlace() const {
  for (const std::string& name : modelFileNames()) {
    std::error_code error;
    std::filesystem::rename(folder_ + name, target_ + name, error);
    if (error) {
      std::cerr << "cannot move " << folder_ << name << " to " << target_ << name << ": " << error.message() << "\n";
      return false;
    }
  }
  return true;
}
