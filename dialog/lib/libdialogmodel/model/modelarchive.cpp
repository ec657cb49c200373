// The compiled-model archive: the top level (header, format-version text, the
// model), the bodies of the private part, the executor and the translation
// table, and the export keys of every class written through a base pointer.
// The keys are registered here, in the unit that defines the save and load
// operations, so a static link keeps them whenever the archive is used.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <boost/archive/archive_exception.hpp>
#include <boost/archive/detail/iserializer.hpp>
#include <boost/serialization/export.hpp>
#include <cstring>
#include <memory>
#include <new>
#include <istream>
#include <streambuf>

#include "compiler/compilersettings.h"
#include "elements/dlgenumerate.h"
#include "matching/statisticalsimarchive.h"
#include "model/archivedcontent.h"
#include "model/archivefilebuffer.h"
#include "model/archiveownership.h"
#include "model/archiveseal.h"
#include "model/compilerarchive.h"
#include "model/dialogmodel.h"
#include "model/dialogmodelprivate.h"
#include "model/elementarchive.h"
#include "model/modeliarchive.h"
#include "model/modeloarchive.h"
#include "model/qtarchive.h"
#include "model/translation.h"
#include "xu/logstream.h"
#include "zeerror.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.Model");

template <class Archive>
void serialize(Archive& ar, Translation& translation, const unsigned int) {
  ar& translation.table;
}

template <class Archive>
void serialize(Archive& ar, Executor& executor, const unsigned int) {
  ArchiveOwnership::owned(ar, executor.tokenizer);
  if constexpr (Archive::is_loading::value) executor.setTokenizer(executor.tokenizer);
}

// The statistical models and DFA groups are read into plain tables, then
// handed to their shared holders one by one as each is claimed; those that
// cannot be claimed stay with nobody, and the read fails. A read that fails
// earlier leaves them all unclaimed, to be freed one by one.
template <class T, class Holder, class Adopt>
void adoptAll(ModelIArchive& ar, const QHash<QString, T*>& read, QHash<QString, Holder>& holders, Adopt adopt) {
  bool refused = false;
  for (auto it = read.constBegin(); it != read.constEnd(); ++it) {
    if (!it.value()) continue;
    const ArchiveLedger::Entry entry = ar.ledger().find(it.value(), ArchiveOwnership::classOf<T>());
    if (entry != ArchiveLedger::kNone && ar.ledger().claimExclusive(entry, false))
      holders.insert(it.key(), adopt(it.value()));
    else
      refused = true;
  }
  if (refused) ModelIArchive::refuse("a statistical model or automaton group with two owners");
}

template <class Archive>
void serialize(Archive& ar, DialogModelPrivate& model, const unsigned int) {
  ar& model.name;
  ArchiveOwnership::owned(ar, model.shared->dataManager);
  ArchiveOwnership::owned(ar, model.ruleManager);
  ArchiveOwnership::owned(ar, model.elementManager);
  ArchiveOwnership::owned(ar, model.tokenizer);
  ArchiveOwnership::owned(ar, model.nfaBuilder);
  ArchiveOwnership::owned(ar, model.dfaBuilder);
  ArchiveOwnership::owned(ar, model.modelBuilder);
  bool semantic = DialogModel::getSemanticModelEnabled();
  ar& semantic;
  qint32 statisticalCount = model.statisticalSims.size();
  ar& statisticalCount;
  if (semantic) {
    QHash<QString, StatisticalSim*> statistical;
    if constexpr (Archive::is_saving::value) {
      for (auto it = model.statisticalSims.constBegin(); it != model.statisticalSims.constEnd(); ++it)
        statistical.insert(it.key(), it.value().get());
    }
    ar& statistical;
    if constexpr (Archive::is_loading::value) {
      model.statisticalSims.clear();
      adoptAll(ar, statistical, model.statisticalSims, [](StatisticalSim* sim) {
        return boost::shared_ptr<StatisticalSim>(sim);
      });
    }
  }
  ar& model.executor;
  QHash<QString, DfaGroup*> groups;
  if constexpr (Archive::is_saving::value) {
    for (auto it = model.dfaGroups.constBegin(); it != model.dfaGroups.constEnd(); ++it)
      groups.insert(it.key(), it.value().get());
  }
  ar& groups;
  if constexpr (Archive::is_loading::value) {
    model.dfaGroups.clear();
    adoptAll(ar, groups, model.dfaGroups,
             [&model](DfaGroup* group) { return model.adoptGroup(group); });
  }
  ar& model.translation;
  ar& model.phoneticMatching;
  bool matchingOnly = DialogModel::getStatisticalMatchingOnly();
  ar& matchingOnly;
  if constexpr (Archive::is_loading::value) {
    model.archivedSemanticModel = semantic;
    model.archivedMatchingOnly = matchingOnly;
  }
}

namespace {

// The model object of the archive: its one member is the private part.
struct ArchivedModel {
  DialogModelPrivate* d = nullptr;

  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ArchiveOwnership::owned(ar, d);
  }
};

// Tears down what a refused read made: the private part through its owners,
// then the archive (and the shared holds it keeps), then, one by one, the
// objects no owner claimed.
void discardRead(std::unique_ptr<ModelIArchive>& archive, DialogModelPrivate* root) {
  const std::vector<ArchiveLedger::Unclaimed> unclaimed = archive->ledger().unclaimed();
  loadedNfaWalkers().clear();
  delete root;
  archive.reset();
  for (const ArchiveLedger::Unclaimed& object : unclaimed) object.serializer->destroy(object.address);
}

// Automaton nodes nothing owns: a dynamic concept's content (its rule lists
// the states, a loaded concept starts empty), a replaced concept automaton a
// walk still stands in, and the states that a rule of an archive written
// before rules dropped the states of a replaced concept automaton still
// lists. Any other object that nothing owns makes the archive inconsistent.
bool onlyStrayNodes(const std::vector<ArchiveLedger::Unclaimed>& unclaimed) {
  const boost::archive::detail::basic_iserializer& nodes =
      boost::serialization::singleton<boost::archive::detail::iserializer<ModelIArchive, DfaNode>>::get_const_instance();
  for (const ArchiveLedger::Unclaimed& object : unclaimed)
    if (object.serializer != &nodes) return false;
  return true;
}

// The walker indexes with what its records hold unchecked: every walk the
// archive stands in its automata must fit them (a record whose index or
// link points past its state's links would be read past them).
bool walksFit(const ArchiveLedger& ledger) {
  for (void* address : ledger.madeAs(ArchiveOwnership::classOf<DlgEnumerate>()))
    if (!static_cast<const DlgEnumerate*>(address)->walksFit()) return false;
  return true;
}

// Reads a buffer in memory; seeking tells the archive how much is left.
class MemoryBuffer : public std::streambuf {
public:
  MemoryBuffer(char* begin, char* end) { setg(begin, begin, end); }

protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    char* target = nullptr;
    if (dir == std::ios_base::beg) target = eback() + offset;
    else if (dir == std::ios_base::cur) target = gptr() + offset;
    else target = egptr() + offset;
    if (target < eback() || target > egptr()) return pos_type(off_type(-1));
    setg(eback(), target, egptr());
    return pos_type(target - eback());
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
    return seekoff(off_type(position), std::ios_base::beg, mode);
  }
};

[[noreturn]] void throwStreamError(boost::archive::archive_exception::exception_code code, const QString& path) {
  const std::string name = path.toStdString();
  throw boost::archive::archive_exception(code, name.c_str());
}

}  // namespace

void DialogModel::serialize(const QString& path) {
  ArchiveFileBuffer file(path);
  if (!file.open()) {
    XU_LOG_ERROR(kLog) << "Cannot open " << path << " for writing: " << file.errorString();
    throwStreamError(boost::archive::archive_exception::output_stream_error, path);
  }
  try {
    ModelOArchive archive(file);
    const QString version = getVersion();
    archive << version;
    ArchivedModel body{d};
    archive << body;
  } catch (...) {
    if (file.failed()) XU_LOG_ERROR(kLog) << "Cannot write " << path << ": " << file.errorString();
    throw;
  }
  if (!file.commit()) {
    XU_LOG_ERROR(kLog) << "Cannot write " << path << ": " << file.errorString();
    throwStreamError(boost::archive::archive_exception::output_stream_error, path);
  }
}

void DialogModel::deserialize(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    XU_LOG_ERROR(kLog) << "Cannot open " << path << ": " << file.errorString();
    throwStreamError(boost::archive::archive_exception::input_stream_error, path);
  }
  const QByteArray bytes = file.readAll();
  file.close();
  deserialize(bytes, path);
}

void DialogModel::deserialize(const QByteArray& content, const QString& path) {
  QByteArray bytes = content;
  int bodySize = 0;
  const ArchiveSeal::Sealed seal = ArchiveSeal::findSeal(bytes, bodySize);
  // An earlier generation's rules hold numbers cut otherwise than heard
  // sentences are now: loaded, they would answer otherwise than the build
  // that saved them, without a word.
  if (seal == ArchiveSeal::Sealed::Earlier) {
    const std::string reason = "Outdated archive " + path.toStdString() +
                               ": saved by an earlier build that reads numbers in rules otherwise; "
                               "compile the topics again";
    XU_LOG_ERROR(kLog) << QString::fromStdString(reason);
    throw ZEError("D-serialization", "ZEDialog", reason);
  }
  const bool sealed = seal == ArchiveSeal::Sealed::Current;
  if (!sealed) bodySize = bytes.size();
  MemoryBuffer memory(bytes.data(), bytes.data() + bodySize);
  std::istream stream(&memory);

  loadedNfaWalkers().clear();
  // The header is checked here; its errors are the library's own.
  std::unique_ptr<ModelIArchive> archive;
  try {
    archive.reset(new ModelIArchive(stream, bodySize));
  } catch (const boost::archive::archive_exception& error) {
    XU_LOG_ERROR(kLog) << "Not a model archive: " << path << ": " << error.what();
    throw;
  }

  if (!sealed) {
    XU_LOG_ERROR(kLog) << "Corrupted archive " << path << ": damaged, cut short or not sealed";
    throw ZEError("D-serialization", "ZEDialog",
                  "Corrupted archive " + path.toStdString() + ": damaged, cut short or not sealed");
  }
  ArchivedModel body;
  std::string cause;
  try {
    QString version;
    *archive >> version;
    *archive >> body;
    DialogModelPrivate* read = body.d;
    if (!read || !read->ruleManager || !read->elementManager || !read->tokenizer || !read->nfaBuilder ||
        !read->dfaBuilder || !read->modelBuilder)
      cause = "components missing";
    else if (!onlyStrayNodes(archive->ledger().unclaimed()))
      cause = "objects that no part of the model owns";
    else if (!walksFit(archive->ledger()))
      cause = "a walk that does not fit its automaton";
  } catch (const std::bad_alloc&) {
    cause = "a count larger than memory";
  } catch (const std::exception& error) {
    cause = error.what();
  } catch (...) {
    cause = "unknown error";
  }
  if (!cause.empty()) {
    discardRead(archive, body.d);
    XU_LOG_ERROR(kLog) << "Corrupted archive " << path << ": " << cause;
    throw ZEError("D-serialization", "ZEDialog",
                  "Corrupted archive " + path.toStdString() + ": " + cause);
  }
  DialogModelPrivate* loaded = body.d;
  // Stray states are kept as long as the rule manager. The walks standing in
  // them go on, but those through the content of a dynamic concept, which a
  // loaded concept no longer has, let go of it, and so do the words only it
  // brought.
  std::vector<std::shared_ptr<void>> strays;
  QSet<DfaNode*> strayStates;
  for (const ArchiveLedger::Unclaimed& object : archive->ledger().unclaimed()) {
    const auto* serializer = object.serializer;
    strays.emplace_back(object.address, [serializer](void* address) { serializer->destroy(address); });
    strayStates.insert(static_cast<DfaNode*>(object.address));
  }
  loaded->ruleManager->keepUntilDestroyed(std::move(strays));
  try {
    releaseArchivedContent(*loaded, archive->ledger(), strayStates);
  } catch (...) {
    loadedNfaWalkers().clear();
    delete loaded;
    throw;
  }
  archive.reset();

  for (NfaInstantiator* walker : loadedNfaWalkers()) walker->reset();
  loadedNfaWalkers().clear();

  // The model keeps its services; it has the archived data manager when it
  // had none of its own.
  const DataManagerPtr dataManager = d->shared->dataManager ? d->shared->dataManager : loaded->shared->dataManager;
  try {
    loaded->setServices(dataManager, d->shared->knowledgeService, d->shared->userInfoService);
    // The rules come active or not, but hold no subscription of their events:
    // the active ones subscribe them now, through the model's services. A
    // memory that refuses leaves the model as it was (the loaded part lets go
    // of what it subscribed).
    for (ModelRule* rule : loaded->ruleManager->getRules())
      if (rule) rule->subscribeEvents();
  } catch (...) {
    delete loaded;
    throw;
  }
  loaded->loaded = true;
  setSemanticModelEnabled(loaded->archivedSemanticModel);
  setStatisticalMatchingOnly(loaded->archivedMatchingOnly);

  DialogModelPrivate* previous = d;
  d = loaded;
  delete previous;
}

DialogModel::DialogModel(const QString& path, const DataManagerPtr& dataManager,
                         const ServicePtr& knowledgeService, const ServicePtr& userInfoService)
    : d(new DialogModelPrivate(dataManager, knowledgeService, userInfoService)) {
  try {
    deserialize(path);
  } catch (...) {
    delete d;
    throw;
  }
}

bool DialogModel::isLoaded() const { return d->loaded; }

}  // namespace Dialog
}  // namespace ZE

BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DfaGroup, "ZE::Dialog::DfaGroup")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DfaNode, "ZE::Dialog::DfaNode")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgAffectation, "ZE::Dialog::DlgAffectation")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgAnimatedSpeech, "ZE::Dialog::DlgAnimatedSpeech")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgConcept, "ZE::Dialog::DlgConcept")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgCondition, "ZE::Dialog::DlgCondition")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgContext, "ZE::Dialog::DlgContext")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgDynamic, "ZE::Dialog::DlgDynamic")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgEmpty, "ZE::Dialog::DlgEmpty")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgEnumerate, "ZE::Dialog::DlgEnumerate")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgEvent, "ZE::Dialog::DlgEvent")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgExact, "ZE::Dialog::DlgExact")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgFunction, "ZE::Dialog::DlgFunction")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgFunctor, "ZE::Dialog::DlgFunctor")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgGetUserInfo, "ZE::Dialog::DlgGetUserInfo")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgGoto, "ZE::Dialog::DlgGoto")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgIn, "ZE::Dialog::DlgIn")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgNumber, "ZE::Dialog::DlgNumber")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgOpen, "ZE::Dialog::DlgOpen")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgPreference, "ZE::Dialog::DlgPreference")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgPriority, "ZE::Dialog::DlgPriority")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgProperty, "ZE::Dialog::DlgProperty")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgPunctuation, "ZE::Dialog::DlgPunctuation")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgQuery, "ZE::Dialog::DlgQuery")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgSparql, "ZE::Dialog::DlgSparql")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgTag, "ZE::Dialog::DlgTag")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgVariable, "ZE::Dialog::DlgVariable")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgWiki, "ZE::Dialog::DlgWiki")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::DlgWord, "ZE::Dialog::DlgWord")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::Marker, "ZE::Dialog::Marker")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::ModelRule, "ZE::Dialog::ModelRule")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::NFA, "ZE::Dialog::NFA")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::NfaNode, "ZE::Dialog::NfaNode")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::NfaNodeBasic, "ZE::Dialog::NfaNodeBasic")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::NfaNodeSplit, "ZE::Dialog::NfaNodeSplit")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::NfaNodeTerminal, "ZE::Dialog::NfaNodeTerminal")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::OutputCommand, "ZE::Dialog::OutputCommand")
BOOST_CLASS_EXPORT_GUID(ZE::Dialog::RuleManager, "ZE::Dialog::RuleManager")
