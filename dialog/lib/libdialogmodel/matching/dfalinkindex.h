#pragma once
// DfaLinkIndex: the links of one automaton node by the input words their
// elements can take, so that the fast walk tests only the links that may
// match the next word instead of every link of a node with many.
//
// Contract:
// - Built on first use for a node of at least `kMinLinks` links and kept on
//   the node (a `DfaNodeCache`, dropped when the node's links change).
// - A link whose element is a plain word (`DlgWord` itself) with an ASCII name
//   is indexed under its lower-cased name; every other link (concepts,
//   wildcards, markers, functions, events, numbers, punctuation, non-ASCII
//   words) is always a candidate.
// - `candidates` gives, in link order, a superset of the links whose element's
//   `consume` can take the word: a word matches an equal word (ignoring case)
//   or, when it is long enough, a word one character longer that contains it.
//   It answers false when it cannot tell (then test every link). A walk that
//   meets one heard word at many nodes computes its `Keys` once.
// - `entryOf` indexes a node of any size (a concept automaton's start), so
//   that `mayTake` tells cheaply whether any of its links can take a word.
// - Safe to build from several threads at once (the first attached wins);
//   reading it needs no lock.
#include <QString>
#include <QtGlobal>
#include <vector>

#include "compiler/dfanode.h"

namespace ZE {
namespace Dialog {

class DlgElement;

class DfaLinkIndex : public DfaNodeCache {
public:
  // Even two links are read faster through the index than one by one: the
  // index holds the names, so the walk touches only the links it takes.
  static constexpr size_t kMinLinks = 2;

  // The look-up keys of one heard word: the hashes of its lower-cased and
  // case-folded texts and of the folded text without its last or its first
  // character, so that a walk hashes a word once however many nodes it meets
  // (an ASCII word is hashed as it stands, with no lower-cased copy).
  struct Keys {
    // False when the keys cannot tell (folding changes the length).
    bool usable = false;
    // The lengths of the lower-cased and the case-folded texts.
    int lowerSize = 0;
    int foldedSize = 0;
    // The folded text is not the lower-cased one (outside ASCII).
    bool foldedDiffers = false;
    uint lowerHash = 0;
    uint foldedHash = 0;
    uint withoutLastHash = 0;
    uint withoutFirstHash = 0;
  };
  static Keys keysOf(const DlgElement* word);

  // The node's index, built when missing; null for a node of one link.
  static const DfaLinkIndex* of(const DfaNode* node);
  // The same for a node with at least one link.
  static const DfaLinkIndex* entryOf(const DfaNode* node);

  explicit DfaLinkIndex(const std::vector<DfaLink>& links);
  ~DfaLinkIndex() override;

  // The indexes of the links that may take `word`, in link order.
  bool candidates(const DlgElement* word, std::vector<int>& out) const;
  bool candidates(const Keys& keys, std::vector<int>& out) const;
  // The same appended to `out` (false, nothing appended, when it cannot tell).
  bool appendCandidates(const Keys& keys, std::vector<int>& out) const;
  // True when every link is a plain word link: then only the words the index
  // holds can be taken.
  bool onlyPlainWords() const { return always.empty(); }
  // False only when no link can take the word of `keys` (usable keys).
  bool mayTake(const Keys& keys) const;

private:
  // The names of one hash and length (one name, but for a collision): their
  // links are `linkLists[first, first + count)`, in link order. A collision
  // only adds candidates, which the walk then tests.
  struct Entry {
    uint hash;
    int size;
    int first;
    int count;
  };

  static const DfaLinkIndex* xOf(const DfaNode* node, size_t minLinks);
  static uint xHash(const QChar* text, int size);
  bool xFits(const std::vector<DfaLink>& links) const { return links.size() == linkCount && links.data() == first; }
  // The entry of the keys of `hash` and `size`; null when none.
  const Entry* xFind(uint hash, int size) const;
  void xAdd(const Entry* entry, std::vector<int>& out) const;

  // Open addressing over `entries` (-1: free), a power of two in size.
  std::vector<int> slots;
  // Bit (hash % 64) set for every entry's hash: most keys that a small index
  // does not hold are answered without a probe.
  quint64 filter = 0;
  std::vector<Entry> entries;
  std::vector<int> linkLists;
  std::vector<int> always;
  size_t linkCount;
  const DfaLink* first;
};

}  // namespace Dialog
}  // namespace ZE
