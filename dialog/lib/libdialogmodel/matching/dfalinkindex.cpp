#include "matching/dfalinkindex.h"

#include <algorithm>
#include <typeinfo>

#include "elements/dlgword.h"

namespace ZE {
namespace Dialog {

namespace {
bool isAscii(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x80)
      return false;
  return true;
}
}  // namespace

const DfaLinkIndex* DfaLinkIndex::of(const DfaNode* node) { return xOf(node, kMinLinks); }

const DfaLinkIndex* DfaLinkIndex::entryOf(const DfaNode* node) { return xOf(node, 1); }

const DfaLinkIndex* DfaLinkIndex::xOf(const DfaNode* node, size_t minLinks) {
  const std::vector<DfaLink>& links = node->getLinks();
  if (links.size() < minLinks)
    return nullptr;
  DfaNodeCache* cache = node->getCache();
  if (!cache)
    cache = node->attachCache(new DfaLinkIndex(links));
  const DfaLinkIndex* index = dynamic_cast<const DfaLinkIndex*>(cache);
  // Links changed behind the node's back: no index rather than a wrong one.
  return index && index->xFits(links) ? index : nullptr;
}

DfaLinkIndex::DfaLinkIndex(const std::vector<DfaLink>& links) : linkCount(links.size()), first(links.data()) {
  for (size_t i = 0; i < links.size(); ++i) {
    const DlgElement* element = links[i].edge.element;
    if (element && typeid(*element) == typeid(DlgWord)) {
      const QString& name = element->getName();
      if (!name.isEmpty() && isAscii(name)) {
        byName[name.toLower()].push_back(static_cast<int>(i));
        continue;
      }
    }
    always.push_back(static_cast<int>(i));
  }
}

DfaLinkIndex::~DfaLinkIndex() = default;

void DfaLinkIndex::xAdd(const QString& key, std::vector<int>& out) const {
  const auto it = byName.constFind(key);
  if (it != byName.constEnd())
    out.insert(out.end(), it->begin(), it->end());
}

DfaLinkIndex::Keys DfaLinkIndex::keysOf(const DlgElement* word) {
  Keys keys;
  if (!word)
    return keys;
  const QString& text = word->getName();
  // Equality ignoring case compares lower-cased texts; containment ignoring
  // case compares folded characters one by one, so a word one character
  // longer holds the name at its start or after its first character.
  keys.folded = text.toCaseFolded();
  if (keys.folded.size() != text.size())
    return keys;
  keys.usable = true;
  keys.lower = text.toLower();
  if (keys.folded.size() > 1) {
    keys.withoutLast = keys.folded.left(keys.folded.size() - 1);
    keys.withoutFirst = keys.folded.mid(1);
  }
  return keys;
}

bool DfaLinkIndex::candidates(const DlgElement* word, std::vector<int>& out) const {
  return candidates(keysOf(word), out);
}

bool DfaLinkIndex::candidates(const Keys& keys, std::vector<int>& out) const {
  out.clear();
  if (!keys.usable)
    return false;
  xAdd(keys.lower, out);
  if (keys.folded != keys.lower)
    xAdd(keys.folded, out);
  if (!keys.withoutLast.isEmpty()) {
    xAdd(keys.withoutLast, out);
    xAdd(keys.withoutFirst, out);
  }
  out.insert(out.end(), always.begin(), always.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return true;
}

bool DfaLinkIndex::mayTake(const Keys& keys) const {
  if (!keys.usable || !always.empty())
    return true;
  const auto holds = [this](const QString& key) { return !key.isEmpty() && byName.contains(key); };
  return holds(keys.lower) || holds(keys.folded) || holds(keys.withoutLast) || holds(keys.withoutFirst);
}

}  // namespace Dialog
}  // namespace ZE
