/*
 * Indexes the links of one automaton node by the hash and length of their lower-cased ASCII
 * plain-word names, and answers which links may take a heard word. The index is built once per
 * node, attached as its cache, and rechecked against the node's link vector on every lookup.
 * `keysOf` hashes a word once. The lookup functions probe an open-addressing table of entries,
 * guarded by a 64-bit filter, and merge the found link lists with the links that are always tried,
 * keeping link order. `of` or `entryOf` must be called to get an index before any lookup.
 */
#include "matching/dfalinkindex.h"

#include <QHash>
#include <algorithm>
#include <typeinfo>

#include "elements/dlgword.h"
#include "elements/asciitext.h"

namespace ZE {
namespace Dialog {

const DfaLinkIndex* DfaLinkIndex::of(const DfaNode* node) { return xOf(node, kMinLinks); }

const DfaLinkIndex* DfaLinkIndex::entryOf(const DfaNode* node) { return xOf(node, 1); }

const DfaLinkIndex* DfaLinkIndex::xOf(const DfaNode* node, size_t minLinks) {
  const std::vector<DfaLink>& links = node->getLinks();
  if (links.size() < minLinks)
    return nullptr;
  DfaNodeCache* cache = node->getCache();
  // The index used is whatever `attachCache` returns, which under the header's rule is the first
  // one attached and may belong to another thread.
  if (!cache)
    cache = node->attachCache(new DfaLinkIndex(links));
  // An exact type compare skips `dynamic_cast` in the usual case; a cache of an unrelated type
  // yields null.
  const DfaLinkIndex* index = &typeid(*cache) == &typeid(DfaLinkIndex) ? static_cast<const DfaLinkIndex*>(cache)
                                                                      : dynamic_cast<const DfaLinkIndex*>(cache);
  // Links changed behind the node's back: no index rather than a wrong one.
  return index && index->xFits(links) ? index : nullptr;
}

DfaLinkIndex::DfaLinkIndex(const std::vector<DfaLink>& links) : linkCount(links.size()), first(links.data()) {
  // Links grouped by the hash and length of their lower-cased names.
  QHash<quint64, std::vector<int>> groups;
  QList<quint64> order;
  for (size_t i = 0; i < links.size(); ++i) {
    const DlgElement* element = links[i].edge.element;
    if (element && DlgWord::isPlainWord(element)) {
      const QString& name = element->getName();
      if (!name.isEmpty() && isAsciiText(name)) {
        const QString key = name.toLower();
        // Key: the hash in the high 32 bits and the length in the low 32 bits. `keysOf` hashes
        // ASCII words with `asciiLoweredHash`, so it must agree with `xHash` over the lower-cased
        // name, or lookups miss. Each list grows in ascending link order, and `order` keeps the
        // groups in the order they were first seen.
        const quint64 group = (quint64(xHash(key.constData(), key.size())) << 32) | quint64(uint(key.size()));
        std::vector<int>& list = groups[group];
        if (list.empty())
          order.append(group);
        list.push_back(static_cast<int>(i));
        continue;
      }
    }
    always.push_back(static_cast<int>(i));
  }
  // The slot count is the smallest power of two of at least 2 × groups + 1: three groups need 7,
  // giving 8. The table is therefore at most half full, so every probe in `xFind` ends at a free
  // slot.
  size_t size = 1;
  while (size < 2 * static_cast<size_t>(order.size()) + 1)
    size *= 2;
  slots.assign(size, -1);
  for (const quint64 group : order) {
    const std::vector<int>& list = groups[group];
    const uint hash = uint(group >> 32);
    size_t slot = hash & (size - 1);
    while (slots[slot] >= 0)
      slot = (slot + 1) & (size - 1);
    slots[slot] = static_cast<int>(entries.size());
    filter |= quint64(1) << (hash & 63);
    entries.push_back(Entry{hash, int(uint(group)), static_cast<int>(linkLists.size()), static_cast<int>(list.size())});
    linkLists.insert(linkLists.end(), list.begin(), list.end());
  }
}

DfaLinkIndex::~DfaLinkIndex() = default;

// This is 32-bit FNV-1a over UTF-16 code units.
uint DfaLinkIndex::xHash(const QChar* text, int size) {
  uint hash = 2166136261u;
  for (int i = 0; i < size; ++i) {
    hash ^= text[i].unicode();
    hash *= 16777619u;
  }
  return hash;
}

const DfaLinkIndex::Entry* DfaLinkIndex::xFind(uint hash, int size) const {
  if (!((filter >> (hash & 63)) & 1))
    return nullptr;
  const size_t mask = slots.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const int at = slots[slot];
    if (at < 0)
      return nullptr;
    const Entry& entry = entries[static_cast<size_t>(at)];
    if (entry.hash == hash && entry.size == size)
      return &entry;
  }
}

void DfaLinkIndex::xAdd(const Entry* entry, std::vector<int>& out) const {
  if (entry)
    out.insert(out.end(), linkLists.begin() + entry->first, linkLists.begin() + entry->first + entry->count);
}

// A non-ASCII word is still looked up, because its lower-cased or folded text may equal an indexed
// ASCII name. The shorter keys serve containment: "yes" probes "ye" and "es" at size 2.
DfaLinkIndex::Keys DfaLinkIndex::keysOf(const DlgElement* word) {
  Keys keys;
  if (!word)
    return keys;
  const QString& text = word->getName();
  const int size = text.size();
  // Equality ignoring case compares lower-cased texts; containment ignoring
  // case compares folded characters one by one, so a word one character
  // longer holds the name at its start or after its first character. For
  // ASCII both are the same text, hashed as it stands.
  if (isAsciiText(text)) {
    keys.usable = true;
    keys.lowerSize = keys.foldedSize = size;
    keys.lowerHash = keys.foldedHash = asciiLoweredHash(text.constData(), size);
    if (size > 1) {
      keys.withoutLastHash = asciiLoweredHash(text.constData(), size - 1);
      keys.withoutFirstHash = asciiLoweredHash(text.constData() + 1, size - 1);
    }
    return keys;
  }
  const QString lower = text.toLower();
  const QString folded = text.toCaseFolded();
  keys.lowerSize = lower.size();
  keys.foldedSize = folded.size();
  // When folding changes the length, the one-character-shorter probes lose their meaning, so the
  // keys stay unusable and callers test every link.
  if (folded.size() != size)
    return keys;
  keys.usable = true;
  keys.lowerHash = xHash(lower.constData(), lower.size());
  keys.foldedHash = xHash(folded.constData(), size);
  keys.foldedDiffers = folded != lower;
  if (size > 1) {
    keys.withoutLastHash = xHash(folded.constData(), size - 1);
    keys.withoutFirstHash = xHash(folded.constData() + 1, size - 1);
  }
  return keys;
}

bool DfaLinkIndex::candidates(const DlgElement* word, std::vector<int>& out) const {
  return candidates(keysOf(word), out);
}

bool DfaLinkIndex::candidates(const Keys& keys, std::vector<int>& out) const {
  out.clear();
  return appendCandidates(keys, out);
}

bool DfaLinkIndex::appendCandidates(const Keys& keys, std::vector<int>& out) const {
  if (!keys.usable)
    return false;
  // Each link is under one name: the entries found hold distinct links
  // (one entry may be found under two keys).
  const Entry* found[4];
  int foundCount = 0;
  // There are at most four probes, so `found` never overflows. Duplicates are dropped: "aa" finds
  // the entry of "a" under both shorter keys.
  const auto find = [&](uint hash, int size) {
    const Entry* entry = xFind(hash, size);
    if (entry && std::find(found, found + foundCount, entry) == found + foundCount)
      found[foundCount++] = entry;
  };
  const int size = keys.foldedSize;
  find(keys.lowerHash, keys.lowerSize);
  if (keys.foldedDiffers)
    find(keys.foldedHash, size);
  if (size > 1) {
    find(keys.withoutLastHash, size - 1);
    find(keys.withoutFirstHash, size - 1);
  }
  const size_t begin = out.size();
  for (int i = 0; i < foundCount; ++i)
    xAdd(found[i], out);
  // Each entry's list is already ascending, so only lists merged from several entries need
  // sorting.
  if (foundCount > 1)
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(begin), out.end());
  // In link order: merged with the links always tried, from the back.
  const size_t middle = out.size();
  out.resize(middle + always.size());
  std::ptrdiff_t from = static_cast<std::ptrdiff_t>(middle) - 1;
  std::ptrdiff_t other = static_cast<std::ptrdiff_t>(always.size()) - 1;
  // This is a backward in-place merge that ends once `always` is used up, since the remaining
  // found links already sit in place. For example, found [1, 4] and always [0, 2] give [0, 1, 2,
  // 4].
  for (size_t to = out.size(); other >= 0;) {
    if (from >= static_cast<std::ptrdiff_t>(begin) && out[static_cast<size_t>(from)] > always[static_cast<size_t>(other)])
      out[--to] = out[static_cast<size_t>(from--)];
    else
      out[--to] = always[static_cast<size_t>(other--)];
  }
  return true;
}

bool DfaLinkIndex::mayTake(const Keys& keys) const {
  // Unusable keys, or any always-tried link, may take the word; otherwise one hit on any of the
  // four probes is enough.
  if (!keys.usable || !always.empty())
    return true;
  const int size = keys.foldedSize;
  if (xFind(keys.lowerHash, keys.lowerSize) || xFind(keys.foldedHash, size))
    return true;
  return size > 1 && (xFind(keys.withoutLastHash, size - 1) || xFind(keys.withoutFirstHash, size - 1));
}

}  // namespace Dialog
}  // namespace ZE
