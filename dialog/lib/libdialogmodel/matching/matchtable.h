#pragma once
// MatchTable: the plain-word part of one compiled automaton, flattened once
// for the fast matcher: the nodes reachable from the start through plain word
// links get dense numbers (depth first, so a run of one-link nodes lies side
// by side), their links are sorted by the number of their word, and the words
// are found by their lower-cased names, so a walk finds the links that take a
// heard word by number instead of comparing texts.
//
// Contract:
// - Built from an automaton that is complete (`build`); it holds the nodes,
//   links and words, not owned: it must go before the automaton is freed and
//   is rebuilt for a new compilation (never archived).
// - The links of a node that carry a plain word (`DlgWord` itself) with an
//   ASCII name are its entries, by word number; those that carry the
//   wildcard (`DlgOpen` itself) its wildcards; every other link (a concept,
//   marker, function, number, punctuation, non-ASCII word) is one of its
//   others, which the walk hands to the general walk with the path so far.
//   The nodes are those the start reaches through entries and wildcards.
// - Whether a node is active and still `fits` (its links those of the build:
//   same place, and the entries' and wildcards' links with the same element
//   and target, and a capture table empty or not as it was; its accepted rule
//   ids those of the build) is kept per node, read from the node at its first
//   look-up after any node changed (`DfaNode::changeCount`, compared once per
//   call by `startCall`), so a walk reads no node or link for it. A walk that
//   meets a node that no longer fits gives up the table for that call; one
//   during which any node changed (`changedDuringCall`) too. The rule ids
//   (`ruleIdsOf`, `isFinal`) are the table's copy; the links' capture tables
//   are read from the automaton when a path that captures is accepted (a
//   path through links without captures reads none of its links: its words
//   are spelled by the table).
// - `takersOf` gives, for a heard element with an ASCII name, every word of
//   the table that takes it (`DlgWord::takes`) with its cost: equal ignoring
//   case, or a name of four letters or more inside a heard word one letter
//   longer. The answer is remembered per element (elements are interned and
//   keep their names), so a word heard again costs one look-up by address;
//   all are forgotten once the element managers freed heard or content
//   words (`DlgElementManager::wordsFreed`), whose addresses a new element
//   may take.
// - The automaton's part is immutable once built; only the remembered heard
//   elements change, as match calls run (one at a time, as every matcher).
#include <QString>
#include <QtGlobal>
#include <boost/container/small_vector.hpp>
#include <memory>
#include <vector>

#include "compiler/dfa.h"
#include "compiler/dfanode.h"

namespace ZE {
namespace Dialog {

class DfaLink;
class DfaNode;
class DlgElement;
class DlgWord;

class MatchTable {
public:
  struct Node {
    DfaNode* node;
    // The node's links as they were at the build.
    const DfaLink* links;
    int linkCount;
    // The node's entries: `entries[first, first + count)`, by word number;
    // its others: `others[othersFirst, othersFirst + othersCount)`, in link
    // order.
    int first;
    int count;
    int othersFirst;
    int othersCount;
    // Its wildcard links: `wildcards[wildcardsFirst, + wildcardsCount)`.
    int wildcardsFirst;
    int wildcardsCount;
  };
  // One plain word link: the number of its word, its place among the node's
  // links, the number of its target (-1 for none), whether it carries a
  // capture table that is not empty.
  struct Entry {
    int word;
    int link;
    int target;
    bool captures;
  };
  // One wildcard link: its place among the node's links, its target's
  // number, whether it carries a capture table that is not empty.
  struct Wildcard {
    int link;
    int target;
    bool captures;
  };
  // A word of the table that takes a heard word, at that cost.
  struct Taker {
    int word;
    float cost;
  };

  static std::shared_ptr<const MatchTable> build(const DFA& automaton);

  // The start is node 0; an empty automaton gives a table without nodes.
  bool isEmpty() const { return nodes.empty(); }
  const Node& node(int index) const { return nodes[static_cast<size_t>(index)]; }
  // True while the node's links are those the table was built from.
  bool fits(int index) const { return xLive(index) & kFits; }
  // True while the node is active (`DfaNode::isActive`).
  bool isActive(int index) const { return xLive(index) & kActive; }
  // True when node `index` accepts rules (as at the build: see `fits`).
  bool isFinal(int index) const { return hot[static_cast<size_t>(index)].final; }
  // The rule ids node `index` accepts, in its order (as at the build).
  std::pair<const int*, const int*> ruleIdsOf(int index) const {
    const int* from = ruleIds.data() + ruleIdsAt[static_cast<size_t>(index)];
    return {from, ruleIds.data() + ruleIdsAt[static_cast<size_t>(index) + 1]};
  }
  // True when node `index` has wildcard links or other links.
  bool hasMoreThanEntries(int index) const { return hot[static_cast<size_t>(index)].more; }
  // The name of word `word` as the word spells it: `size` characters.
  const QChar* spelling(int word, int& size) const {
    const size_t at = static_cast<size_t>(loweredAt[static_cast<size_t>(word)]);
    size = loweredAt[static_cast<size_t>(word) + 1] - static_cast<int>(at);
    return reinterpret_cast<const QChar*>(spelled.data() + at);
  }
  // The entries of node `index` for word `word`, in link order.
  std::pair<const Entry*, const Entry*> entriesOf(int index, int word) const;
  // The places of the other links of node `index`, in link order.
  struct Others {
    const int* from;
    const int* to;
    const int* begin() const { return from; }
    const int* end() const { return to; }
  };
  Others othersOf(int index) const {
    const Node& at = node(index);
    return Others{others.data() + at.othersFirst, others.data() + at.othersFirst + at.othersCount};
  }
  // The wildcard links of node `index`, in link order.
  std::pair<const Wildcard*, const Wildcard*> wildcardsOf(int index) const {
    const Node& at = node(index);
    const Wildcard* from = wildcards.data() + at.wildcardsFirst;
    return {from, from + at.wildcardsCount};
  }
  // The takers of the heard element `element`: `taker(first)` to
  // `taker(first + count - 1)`; false when its name is not ASCII (none the
  // table can look up). The numbers hold until the next `startCall`.
  bool takersOf(const DlgElement* element, int& first, int& count) const;
  const Taker& taker(int number) const { return heardTakers[static_cast<size_t>(number)]; }
  // Begins a match call: what is kept per node is read again after any node
  // changed; the remembered heard elements are forgotten once they are many,
  // so the memory they take stays bounded, or once heard words were freed.
  void startCall() const;
  // True when a node changed since `startCall` (the call's answers from the
  // table may not be those of the automaton).
  bool changedDuringCall() const { return DfaNode::changeCount() != seenChanges; }

private:
  // The words of one lower-cased name (hash and length): their numbers are
  // `wordLists[first, first + count)`.
  struct Name {
    uint hash;
    int size;
    int first;
    int count;
  };
  const Name* xFind(uint hash, int size) const;
  // What a walk reads of a node at every visit, apart from the rest, so that
  // the records of many nodes share a cache line: its entries, whether it
  // has more links, how an entry is found (`search`), whether it accepts
  // rules (`final`, kept here beside `live` rather than read from
  // `ruleIdsAt`), and what `fits` and `isActive` answer as the node was read
  // last (`live`, 0: to be read). Looking a target up reads what its visit
  // reads next.
  struct Hot {
    int first;
    int count;
    // The node's first record in `wordBlocks` (kByBits only).
    int blocks;
    mutable quint8 live;
    bool more;
    quint8 search;
    bool final;
  };
  // How a node's entry for a word is found: by its place, when the entries'
  // words are consecutive numbers, one entry each (the start's are, whose
  // words are numbered first); by the bit of its word, when the words are
  // distinct and the node has many entries (after a trigger's first word, a
  // node has one for most words that follow it: a binary search there would
  // read several cache lines); else by a binary search.
  static constexpr quint8 kByPlace = 0;
  static constexpr quint8 kByBits = 1;
  static constexpr quint8 kBySearch = 2;
  // Fewer entries are searched (a few compares in a line or two); the blocks
  // of a node take at most this many times the room of its entries.
  static constexpr int kFewEntries = 8;
  static constexpr int kBlocksPerEntry = 2;
  // A kByBits node's words as bits, 64 word numbers per block: its record
  // `blocks` is a head (`before`: the number of its first block, word / 64;
  // `count`: how many follow), then the blocks, each with the number of the
  // node's entries in the blocks before it. The entry of a word is then the
  // node's entry number `before` + the bits set below the word's.
  struct WordBlock {
    quint64 bits;
    int before;
    int count;
  };
  std::vector<WordBlock> wordBlocks;
  // Appends the word blocks of the entries [begin, end) (words distinct, in
  // order) and returns the place of their head, or -1 when the blocks would
  // take much more room than the entries.
  int xAddWordBlocks(const Entry* begin, const Entry* end);
  static constexpr quint8 kRead = 1;
  static constexpr quint8 kFits = 2;
  static constexpr quint8 kActive = 4;
  quint8 xLive(int index) const {
    const Hot& at = hot[static_cast<size_t>(index)];
    return at.live ? at.live : xRead(index);
  }
  // Reads what `live` keeps from node `index`.
  quint8 xRead(int index) const;
  std::vector<Hot> hot;
  // `DfaNode::changeCount` when the nodes' records were last cleared.
  mutable unsigned seenChanges = 0;
  // `DlgElementManager::wordsFreed` when the heard elements were last
  // forgotten.
  mutable unsigned seenFreedHeard = 0;
  int xWordNumber(DlgWord* word);

  std::vector<Node> nodes;
  std::vector<Entry> entries;
  // The accepted rule ids of the nodes, one after the other: node n's are
  // `ruleIds[ruleIdsAt[n], ruleIdsAt[n + 1])`.
  std::vector<int> ruleIds;
  std::vector<int> ruleIdsAt;
  std::vector<int> others;
  std::vector<Wildcard> wildcards;
  std::vector<DlgWord*> words;
  // The lower-cased names of the words, one after the other: word w's is
  // `lowered[loweredAt[w], loweredAt[w + 1])`.
  std::vector<ushort> lowered;
  std::vector<int> loweredAt;
  // The names as spelled, at the same places.
  std::vector<ushort> spelled;
  std::vector<int> wordLists;
  std::vector<Name> names;
  // Open addressing over `names` (-1: free), a power of two in size.
  std::vector<int> nameSlots;

  // Appends the table's words that take `token` (ASCII text) to `out`.
  void xWordsTaking(const QString& token, std::vector<Taker>& out) const;
  // The heard elements met, open-addressed by address (null: free), at most
  // half full; `count` -1 for a name that is not ASCII.
  struct Heard {
    const DlgElement* element;
    int first;
    int count;
  };
  static constexpr size_t kHeardLimit = size_t(1) << 16;
  mutable std::vector<Heard> heardSlots;
  mutable size_t heardCount = 0;
  mutable std::vector<Taker> heardTakers;
};

using MatchTablePtr = std::shared_ptr<const MatchTable>;

}  // namespace Dialog
}  // namespace ZE
