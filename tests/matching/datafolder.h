#pragma once
// Test helper: a temporary data root that the platform's data paths search
// alone while the helper lives (files are written under <root>/dialog/).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>

#include "xu/path.h"

class TemporaryDataFolder {
public:
  TemporaryDataFolder() {
    xu::path::setUserDataFolder(user.path().toStdString());
    xu::path::setDataFolders({root.path().toStdString()});
  }
  ~TemporaryDataFolder() { xu::path::resetFolders(); }

  // Writes `bytes` to <root>/dialog/<relative>, creating folders.
  void write(const std::string& relative, const QByteArray& bytes) const {
    QString file = dialogPath(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) out.write(bytes);
  }
  // Makes <root>/dialog/<relative> a symbolic link to `target`.
  bool link(const std::string& relative, const QString& target) const {
    QString file = dialogPath(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    return QFile::link(target, file);
  }
  QString dialogPath(const std::string& relative) const {
    return root.path() + "/dialog/" + QString::fromStdString(relative);
  }
  std::string path() const { return root.path().toStdString(); }

private:
  QTemporaryDir user, root;
};
