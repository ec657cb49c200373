// Files the runtime reads, moves or removes in a folder whose name is bytes
// of no encoding: each is reached under those bytes, never under a decoded
// name.
#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

#include "../support/folder_names.h"
#include "elements/wiki/wikilookup.h"
#include "runtime/logmanager.h"
#include "runtime/longtermmemory.h"
#include "wiki_support.h"
#include "xu/log.h"

using namespace ZE::Dialog;

namespace {

using test::namesIn;

// Uploads whatever it is given, and keeps the path it was given.
class UploadingClient : public TrekmoraClient {
public:
  bool requestAudioUpload(const std::string& filePath, const std::string&, const std::string&,
                          std::string& uploadAddress) override {
    requested = filePath;
    uploadAddress = "upload";
    return true;
  }
  bool uploadAudio(const std::string&, const std::string&, const std::string&) override { return true; }
  bool confirmAudio(const std::string&) override { return true; }
  std::string requested;
};

struct FolderCase {
  const char* name;
  // Given a folder (not made yet) whose name ends in "\xff\xfe".
  std::function<void(const std::string& folder)> check;
};

TEST(FolderNamedByItsBytes, TheRuntimeFindsItsFilesThere) {
  const FolderCase cases[] = {
      {"the wiki linker tables in a data folder",
       [](const std::string& folder) {
         vxtest::WikiFolders folders;  // its user folder; its data folder gives way to this one
         std::filesystem::create_directories(folder + "/dialog");
         std::ofstream(folder + "/dialog/linker.txt") << "Personnalité\tnaissance\tNaissance\n";
         std::ofstream(folder + "/dialog/topicLinker.txt") << "Personnalité\tpeople\n";
         xu::path::setDataFolders({folder});
         auto memory = boost::make_shared<vxtest::RecordingMemory>();
         WKParser wiki(boost::make_shared<DataManager>(memory, PreferenceProviderPtr()), nullptr);
         QString focus;
         EXPECT_TRUE(wiki.parseArticle(QStringLiteral("{{Infobox Personnalité | naissance = 1950 }} Il chante"), &focus));
         EXPECT_EQ(memory->text("Dialog/People/naissance"), "1950 ");
         EXPECT_EQ(focus, QStringLiteral("people"));
       }},
      {"a damaged user database set aside",
       [](const std::string& folder) {
         std::filesystem::create_directories(folder);
         std::ofstream(folder + "/user.sqlite", std::ios::binary) << std::string(1024, '\xff');
         xu::log::CapturingSink sink;
         LongTermMemory store(folder);
         std::vector<std::string> lines;
         for (const auto& record : sink.records())
           if (record.category == "Dialog.LongTermMemory") lines.push_back(record.text);
         EXPECT_EQ(lines, (std::vector<std::string>{"User database corrupted", "User database re-creation succeed"}));
         int setAside = 0;
         for (const std::string& name : namesIn(folder)) setAside += name.rfind("user.sqlite.damaged-", 0) == 0;
         EXPECT_EQ(setAside, 1);
       }},
      {"a recording uploaded from the audio folder",
       [](const std::string& folder) {
         std::filesystem::create_directories(folder);
         std::ofstream(folder + "/a.wav.ok") << "RIFF";
         std::ofstream(folder + "/b.wav") << "RIFF";
         auto client = std::make_shared<UploadingClient>();
         LogManager log;
         log.setClient(client);
         log.setAudioFolder(folder);
         log.xSendAudio("/audio", "S_0");
         EXPECT_EQ(client->requested, folder + "/a.wav.ok");
         EXPECT_EQ(namesIn(folder), std::vector<std::string>{"b.wav"});  // the uploaded one removed
       }},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::ScratchFolder scratch;
    const std::string folder = scratch.path() + "/folder\xff\xfe";
    c.check(folder);
    // Qt, which names files by text, could not remove it.
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
