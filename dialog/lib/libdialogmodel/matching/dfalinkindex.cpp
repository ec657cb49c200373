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

const DfaLinkIndex* DfaLinkIndex::of(const DfaNode* node) {
  const std::vector<DfaLink>& links = node->getLinks();
  if (links.size() < kMinLinks)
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

bool DfaLinkIndex::candidates(const DlgElement* word, std::vector<int>& out) const {
  out.clear();
  if (!word)
    return false;
  const QString& text = word->getName();
  // Equality ignoring case compares lower-cased texts; containment ignoring
  // case compares folded characters one by one, so a word one character
  // longer holds the name at its start or after its first character.
  const QString folded = text.toCaseFolded();
  if (folded.size() != text.size())
    return false;
  const QString lower = text.toLower();
  xAdd(lower, out);
  if (folded != lower)
    xAdd(folded, out);
  if (folded.size() > 1) {
    xAdd(folded.left(folded.size() - 1), out);
    xAdd(folded.mid(1), out);
  }
  out.insert(out.end(), always.begin(), always.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return true;
}

}  // namespace Dialog
}  // namespace ZE
