#pragma once
// Test support for the wiki lookup: data folders holding a small linker and
// topic linker, a user folder for what the lookup writes, a data manager over
// a recording memory, and the endpoint pointed at a loopback server.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <boost/make_shared.hpp>

#include "compiler/nfa.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgword.h"
#include "runtime/datamanager.h"
#include "elements/wiki/wikilookup.h"
#include "runtime_support.h"
#include "xu/path.h"

namespace vxtest {

class WikiFolders {
public:
  WikiFolders() {
    write(data.path() + "/dialog/linker.txt",
          "Personnalité\tnaissance\tNaissance\r\n"
          "Personnalité\tnom\tName\n"
          "Ville\tpays\tCountry\n"
          "Broken\tline\n"
          "\n");
    write(data.path() + "/dialog/topicLinker.txt", "Personnalité\tpeople\textra\nVille\tcities\nAlone\n");
    xu::path::setDataFolders({data.path().toStdString()});
    xu::path::setUserDataFolder(user.path().toStdString());
  }
  ~WikiFolders() { xu::path::resetFolders(); }

  QString missingFields() const {
    QFile file(user.path() + "/dialog/wikiMissingFields.txt");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  static void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
  }

  QTemporaryDir data;
  QTemporaryDir user;
};

// The endpoint of a loopback server: host "<language>.wiki.test", plain
// HTTP to 127.0.0.1 on the server's port.
inline ZE::Dialog::WikiEndpoint loopbackEndpoint(unsigned short port, int deadlineMs = 4000) {
  ZE::Dialog::WikiEndpoint endpoint;
  endpoint.domain = QStringLiteral("wiki.test");
  endpoint.connectHost = QStringLiteral("127.0.0.1");
  endpoint.plainHttp = true;
  endpoint.port = QString::number(port);
  endpoint.deadlineMs = deadlineMs;
  return endpoint;
}

// Sets the process-wide endpoint; the default comes back when it goes.
class EndpointSetting {
public:
  explicit EndpointSetting(const ZE::Dialog::WikiEndpoint& endpoint) { ZE::Dialog::WKParser::setEndpoint(endpoint); }
  ~EndpointSetting() { ZE::Dialog::WKParser::setEndpoint(ZE::Dialog::WikiEndpoint()); }
};

class LoopbackEndpoint : public EndpointSetting {
public:
  explicit LoopbackEndpoint(unsigned short port, int deadlineMs = 4000)
      : EndpointSetting(loopbackEndpoint(port, deadlineMs)) {}
};

// A one-word argument automaton (blanks kept) for a wiki subject.
inline ZE::Dialog::NFA* wikiSubject(ZE::Dialog::DlgElementManager& manager, const QString& words) {
  auto* nfa = new ZE::Dialog::NFA(manager.getWord(words, QStringLiteral("frf")), 1);
  nfa->close();
  return nfa;
}

}  // namespace vxtest
