/*
 * Flattens the plain-word and wildcard part of a compiled automaton into numbered arrays, and
 * answers the fast matcher's look-ups on them. `build` makes three passes. A depth-first walk
 * numbers the nodes reachable through plain-word and wildcard links. Each numbered node then gets
 * its sorted entries, wildcards and others, and a choice of how an entry is found. Finally the
 * words are indexed by the hash and length of their lower-cased names. At match time, `startCall`
 * resets the cached per-node state and the heard-element cache, and `takersOf` fills that cache
 * through `xWordsTaking` and `xFind`.
 */
#include "matching/matchtable.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>

#include "compiler/dfanode.h"
#include "elements/dlgelement.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgopen.h"
#include "elements/dlgword.h"
#include "elements/asciitext.h"
#include "elements/hashslot.h"

namespace ZE {
namespace Dialog {

namespace {

// An empty name never counts as ASCII here, so a word with an empty name becomes one of the node's
// others.
bool isAsciiName(const QString& text) { return !text.isEmpty() && isAsciiText(text); }

bool isPlainLink(const DfaLink& link) {
  const DlgElement* element = link.edge.element;
  return element && DlgWord::isPlainWord(element) && isAsciiName(element->getName());
}

// Compares exact dynamic types, so an element of a class derived from DlgOpen is not a wildcard
// and lands among the others.
bool isWildcardLink(const DfaLink& link) {
  const DlgElement* element = link.edge.element;
  return element && typeid(*element) == typeid(DlgOpen);
}

}  // namespace

MatchTablePtr MatchTable::build(const DFA& automaton) {
  auto table = std::make_shared<MatchTable>();
  table->seenChanges = DfaNode::changeCount();
  if (!automaton.start)
    return table;
  // Word numbers are given in first-met order, so the start's words get the lowest numbers; this
  // is what lets the start's entries be found by place.
  std::unordered_map<const DfaNode*, int> numbers;
  std::unordered_map<DlgWord*, int> wordNumbers;
  // Appends a node record with empty ranges, which the second pass fills; a node already numbered
  // keeps its number.
  const auto number = [&](DfaNode* node) {
    const auto found = numbers.find(node);
    if (found != numbers.end())
      return found->second;
    const int made = static_cast<int>(table->nodes.size());
    numbers.emplace(node, made);
    table->nodes.push_back(Node{node, nullptr, 0, 0, 0, 0, 0, 0, 0});
    return made;
  };
  // Nodes are numbered depth first, in link order: a run of nodes of one
  // link each (most of a trigger past its first words) gets consecutive
  // numbers, so a walk along it reads neighbouring records.
  number(automaton.start);
  struct Frame {
    DfaNode* node;
    size_t link;
  };
  // An explicit stack stands in for recursion, so a long trigger cannot exhaust the call stack;
  // each frame holds the next link to try.
  std::vector<Frame> stack{Frame{automaton.start, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    const std::vector<DfaLink>& links = top.node->getLinks();
    if (top.link == links.size()) {
      stack.pop_back();
      continue;
    }
    const DfaLink& link = links[top.link++];
    // Links without a target, links that are neither plain nor wildcard, and targets already
    // numbered are not followed, so a node reached only through others gets no number.
    if (!link.target || (!isWildcardLink(link) && !isPlainLink(link)) || numbers.count(link.target))
      continue;
    // Stops using `top` before the push, which may move the stack's storage and leave `top`
    // dangling.
    number(link.target);
    stack.push_back(Frame{link.target, 0});
  }
  // Every node the walk numbered had all of its plain and wildcard targets numbered, so `number`
  // below only looks them up and the node list does not grow.
  for (size_t at = 0; at < table->nodes.size(); ++at) {
    DfaNode* node = table->nodes[at].node;
    const std::vector<DfaLink>& links = node->getLinks();
    const int first = static_cast<int>(table->entries.size());
    const int othersFirst = static_cast<int>(table->others.size());
    const int wildcardsFirst = static_cast<int>(table->wildcards.size());
    for (size_t i = 0; i < links.size(); ++i) {
      if (isWildcardLink(links[i])) {
        const int target = links[i].target ? number(links[i].target) : -1;
        table->wildcards.push_back(Wildcard{static_cast<int>(i), target, !links[i].edge.variables.isEmpty()});
        continue;
      }
      if (!isPlainLink(links[i])) {
        table->others.push_back(static_cast<int>(i));
        continue;
      }
      DlgWord* word = static_cast<DlgWord*>(links[i].edge.element);
      auto known = wordNumbers.find(word);
      if (known == wordNumbers.end()) {
        known = wordNumbers.emplace(word, static_cast<int>(table->words.size())).first;
        table->words.push_back(word);
      }
      const int target = links[i].target ? number(links[i].target) : -1;
      table->entries.push_back(Entry{known->second, static_cast<int>(i), target, !links[i].edge.variables.isEmpty()});
    }
    // Sorts only this node's entries by word, then by link place. For example, words 5, 2, 5 at
    // links 0, 1, 2 become (2,1), (5,0), (5,2), so the entries of one word form a run in link
    // order.
    std::sort(table->entries.begin() + first, table->entries.end(), [](const Entry& a, const Entry& b) {
      return a.word != b.word ? a.word < b.word : a.link < b.link;
    });
    Node& made = table->nodes[at];
    // The address and size of the link vector are kept so that `xRead` can tell whether the vector
    // was reallocated or resized, which would make the stored places meaningless.
    made.links = links.data();
    made.linkCount = static_cast<int>(links.size());
    made.first = first;
    made.count = static_cast<int>(table->entries.size()) - first;
    made.othersFirst = othersFirst;
    made.othersCount = static_cast<int>(table->others.size()) - othersFirst;
    made.wildcardsFirst = wildcardsFirst;
    made.wildcardsCount = static_cast<int>(table->wildcards.size()) - wildcardsFirst;
  }
  table->hot.reserve(table->nodes.size());
  for (const Node& made : table->nodes) {
    const Entry* entries = table->entries.data() + made.first;
    // Dense means that each entry's word is the first word plus its place, as in 7, 8, 9. Such a
    // node's entry is then found by subtraction.
    bool dense = made.count > 0;
    for (int e = 1; dense && e < made.count; ++e)
      dense = entries[e].word == entries[0].word + e;
    // Bits are only worth building for at least kFewEntries distinct words; repeated words cannot
    // be told apart by one bit.
    bool distinct = made.count >= kFewEntries;
    for (int e = 1; distinct && e < made.count; ++e)
      distinct = entries[e].word != entries[e - 1].word;
    const int blocks = !dense && distinct ? table->xAddWordBlocks(entries, entries + made.count) : -1;
    // `live` starts at 0, so every node is read from the automaton on its first look-up.
    const quint8 search = dense ? kByPlace : blocks >= 0 ? kByBits : kBySearch;
    table->hot.push_back(Hot{made.first, made.count, blocks, 0, made.othersCount > 0 || made.wildcardsCount > 0,
                             search, made.node->isFinal()});
    table->ruleIdsAt.push_back(static_cast<int>(table->ruleIds.size()));
    for (int id : made.node->getRuleIds())
      table->ruleIds.push_back(id);
  }

  // A closing offset, so that `ruleIdsOf(n)` can always read `ruleIdsAt[n + 1]`.
  table->ruleIdsAt.push_back(static_cast<int>(table->ruleIds.size()));
  // The words by the hash and length of their lower-cased names.
  std::unordered_map<quint64, std::vector<int>> groups;
  std::vector<quint64> order;
  for (size_t w = 0; w < table->words.size(); ++w) {
    const QString& name = table->words[w]->getName();
    table->loweredAt.push_back(static_cast<int>(table->lowered.size()));
    for (const QChar c : name) {
      table->spelled.push_back(c.unicode());
      table->lowered.push_back(asciiLower(c.unicode()));
    }
    // The key puts the hash in the high 32 bits and the length in the low 32. Words whose
    // lower-cased names share both end up in one group, even when their letters differ.
    const quint64 key = (quint64(asciiLoweredHash(name.constData(), name.size())) << 32) | quint64(uint(name.size()));
    std::vector<int>& list = groups[key];
    if (list.empty())
      order.push_back(key);
    list.push_back(static_cast<int>(w));
  }
  table->loweredAt.push_back(static_cast<int>(table->lowered.size()));
  // The smallest power of two above twice the number of groups keeps the slots at most half full,
  // so a probe always reaches a free slot. For example, 3 groups need more than 6 slots, which
  // gives 8.
  size_t slots = 1;
  while (slots < 2 * order.size() + 1)
    slots *= 2;
  table->nameSlots.assign(slots, -1);
  for (const quint64 key : order) {
    const std::vector<int>& list = groups[key];
    const uint hash = uint(key >> 32);
    size_t slot = firstHashSlot(hash, slots - 1);
    // Linear probing, wrapping through the mask, until a free slot is found.
    while (table->nameSlots[slot] >= 0)
      slot = (slot + 1) & (slots - 1);
    table->nameSlots[slot] = static_cast<int>(table->names.size());
    table->names.push_back(Name{hash, int(uint(key)), static_cast<int>(table->wordLists.size()),
                                static_cast<int>(list.size())});
    table->wordLists.insert(table->wordLists.end(), list.begin(), list.end());
  }
  return table;
}

// For example, entries for words 3, 70 and 130 give firstBlock 0 and count 3, which is within 2 ×
// 3. The blocks' `before` values are then 0, 1 and 2, with bits 3, 6 and 2 set.
int MatchTable::xAddWordBlocks(const Entry* begin, const Entry* end) {
  const int firstBlock = begin->word / 64;
  const int count = (end - 1)->word / 64 - firstBlock + 1;
  // A block takes as much room as an entry.
  if (count > kBlocksPerEntry * (end - begin))
    return -1;
  const int head = static_cast<int>(wordBlocks.size());
  wordBlocks.push_back(WordBlock{0, firstBlock, count});
  // The head record reuses `before` for the number of the first block and `count` for the number
  // of blocks that follow it.
  wordBlocks.resize(wordBlocks.size() + static_cast<size_t>(count), WordBlock{0, 0, 0});
  WordBlock* blocks = wordBlocks.data() + head + 1;
  for (const Entry* entry = begin; entry != end; ++entry)
    blocks[entry->word / 64 - firstBlock].bits |= quint64(1) << (entry->word % 64);
  int before = 0;
  for (int b = 0; b < count; ++b) {
    blocks[b].before = before;
    before += qPopulationCount(blocks[b].bits);
  }
  return head;
}

quint8 MatchTable::xRead(int index) const {
  const Node& at = nodes[static_cast<size_t>(index)];
  const std::vector<DfaLink>& links = at.node->getLinks();
  // The links are indexed by their stored places only while the storage is unchanged; the `fits`
  // guard in each loop stops any read past a mismatch.
  bool fits = links.data() == at.links && links.size() == static_cast<size_t>(at.linkCount);
  const auto targetIs = [this](const DfaLink& link, int target) {
    return link.target == (target < 0 ? nullptr : nodes[static_cast<size_t>(target)].node);
  };
  for (int e = at.first; fits && e < at.first + at.count; ++e) {
    const Entry& entry = entries[static_cast<size_t>(e)];
    const DfaLink& link = links[static_cast<size_t>(entry.link)];
    fits = link.edge.element == words[static_cast<size_t>(entry.word)] && targetIs(link, entry.target) &&
           link.edge.variables.isEmpty() != entry.captures;
  }
  for (int w = at.wildcardsFirst; fits && w < at.wildcardsFirst + at.wildcardsCount; ++w) {
    const Wildcard& wildcard = wildcards[static_cast<size_t>(w)];
    const DfaLink& link = links[static_cast<size_t>(wildcard.link)];
    fits = isWildcardLink(link) && targetIs(link, wildcard.target) && link.edge.variables.isEmpty() != wildcard.captures;
  }
  if (fits) {
    const QList<int>& accepted = at.node->getRuleIds();
    const auto kept = ruleIdsOf(index);
    fits = accepted.size() == kept.second - kept.first && std::equal(kept.first, kept.second, accepted.cbegin());
  }
  // `kRead` keeps `live` from being 0 after a read, so `xLive` serves the cached value until
  // `startCall` clears it.
  const quint8 live = static_cast<quint8>(kRead | (fits ? kFits : 0) | (at.node->isActive() ? kActive : 0));
  hot[static_cast<size_t>(index)].live = live;
  return live;
}

std::pair<const MatchTable::Entry*, const MatchTable::Entry*> MatchTable::entriesOf(int index, int word) const {
  const Hot& at = hot[static_cast<size_t>(index)];
  const Entry* begin = entries.data() + at.first;
  if (at.search == kByPlace) {
    // The unsigned cast turns a word below the first one into a huge place, so one compare rejects
    // both sides. For example, with a first word of 10 and 4 entries, word 12 gives place 2, and
    // word 9 gives no entry.
    const unsigned place = static_cast<unsigned>(word - begin->word);
    if (place >= static_cast<unsigned>(at.count))
      return {begin, begin};
    return {begin + place, begin + place + 1};
  }
  if (at.search == kByBits) {
    const WordBlock& head = wordBlocks[static_cast<size_t>(at.blocks)];
    // Here `head.before` holds the first block's number (see `xAddWordBlocks`). With blocks as in
    // the example above, word 130 is relative block 2 and bit 2, so it gives entry 2 + 0.
    const unsigned block = static_cast<unsigned>(word / 64 - head.before);
    if (block >= static_cast<unsigned>(head.count))
      return {begin, begin};
    const WordBlock& bits = wordBlocks[static_cast<size_t>(at.blocks) + 1 + block];
    const quint64 bit = quint64(1) << (word % 64);
    if (!(bits.bits & bit))
      return {begin, begin};
    const Entry* entry = begin + bits.before + qPopulationCount(bits.bits & (bit - 1));
    return {entry, entry + 1};
  }
  const Entry* end = begin + at.count;
  // Entries are sorted by word, so the run of equal words after the lower bound holds every link
  // for that word.
  const Entry* from = std::lower_bound(begin, end, word, [](const Entry& e, int w) { return e.word < w; });
  const Entry* to = from;
  while (to != end && to->word == word)
    ++to;
  return {from, to};
}

// The table made without a start has no slots. Otherwise at least one slot is free, so the probe
// ends.
const MatchTable::Name* MatchTable::xFind(uint hash, int size) const {
  if (nameSlots.empty())
    return nullptr;
  const size_t mask = nameSlots.size() - 1;
  for (size_t slot = firstHashSlot(hash, mask);; slot = (slot + 1) & mask) {
    const int at = nameSlots[slot];
    if (at < 0)
      return nullptr;
    const Name& name = names[static_cast<size_t>(at)];
    // Only the hash and length are matched; the words of the group are compared letter by letter
    // by `xWordsTaking`.
    if (name.hash == hash && name.size == size)
      return &name;
  }
}

void MatchTable::startCall() const {
  const unsigned changes = DfaNode::changeCount();
  // Any node change since the last call clears every node's cached `fits` and `isActive` answer.
  if (changes != seenChanges) {
    for (const Hot& each : hot)
      each.live = 0;
    seenChanges = changes;
  }
  const unsigned freedHeard = DlgElementManager::wordsFreed();
  // The heard cache is dropped when it reaches kHeardLimit elements, or when freed words may have
  // given their addresses to new elements.
  if (heardCount < kHeardLimit && freedHeard == seenFreedHeard)
    return;
  seenFreedHeard = freedHeard;
  heardSlots.clear();
  heardCount = 0;
  heardTakers.clear();
}

bool MatchTable::takersOf(const DlgElement* element, int& first, int& count) const {
  // Mixes the element's address so that nearby addresses spread over the slots; the probe stops at
  // the first empty slot.
  const auto slotOf = [](const DlgElement* e, size_t mask) {
    quint64 h = reinterpret_cast<quintptr>(e);
    h ^= h >> 29;
    h *= 0x9e3779b97f4a7c15ull;
    h ^= h >> 32;
    return static_cast<size_t>(h) & mask;
  };
  if (!heardSlots.empty()) {
    const size_t mask = heardSlots.size() - 1;
    for (size_t slot = slotOf(element, mask); heardSlots[slot].element; slot = (slot + 1) & mask)
      if (heardSlots[slot].element == element) {
        first = heardSlots[slot].first;
        count = heardSlots[slot].count;
        return count >= 0;
      }
  }
  // First met: its takers, then its slot (the table grown first when it
  // would be more than half full).
  const QString& name = element->getName();
  first = static_cast<int>(heardTakers.size());
  // -1 marks a name that is not ASCII. That answer is remembered too, and such an element is then
  // refused with one look-up.
  count = isAsciiText(name) ? 0 : -1;
  if (count == 0) {
    xWordsTaking(name, heardTakers);
    count = static_cast<int>(heardTakers.size()) - first;
  }
  // The takers are appended before any growth. `first` and `count` index `heardTakers`, not the
  // slots, so rehashing leaves them valid. For example, a 33rd element in 64 slots grows the table
  // to 128.
  if (2 * (heardCount + 1) > heardSlots.size()) {
    std::vector<Heard> grown(std::max<size_t>(64, 2 * heardSlots.size()), Heard{nullptr, 0, 0});
    const size_t mask = grown.size() - 1;
    for (const Heard& heard : heardSlots)
      if (heard.element) {
        size_t slot = slotOf(heard.element, mask);
        while (grown[slot].element)
          slot = (slot + 1) & mask;
        grown[slot] = heard;
      }
    heardSlots.swap(grown);
  }
  const size_t mask = heardSlots.size() - 1;
  size_t slot = slotOf(element, mask);
  while (heardSlots[slot].element)
    slot = (slot + 1) & mask;
  heardSlots[slot] = Heard{element, first, count};
  ++heardCount;
  return count >= 0;
}

void MatchTable::xWordsTaking(const QString& token, std::vector<Taker>& out) const {
  // Names and heard words are ASCII here: taking is comparing lower-cased
  // letters, of the whole heard word (cost 0) or, for a name of four letters
  // or more, of the heard word without its first or its last letter (cost 1),
  // as `DlgWord::takes` does.
  const QChar* text = token.constData();
  const int size = token.size();
  const auto take = [&](const Name* name, const QChar* from, float cost) {
    // The one-letter cost applies only to names of four letters or more. A group may hold other
    // names of the same hash and length, so each word's letters are compared.
    if (!name || (cost != 0.0f && name->size < 4))
      return;
    for (int i = name->first; i < name->first + name->count; ++i) {
      const int w = wordLists[static_cast<size_t>(i)];
      const ushort* letters = lowered.data() + loweredAt[static_cast<size_t>(w)];
      const int length = loweredAt[static_cast<size_t>(w) + 1] - loweredAt[static_cast<size_t>(w)];
      bool same = length == name->size;
      for (int c = 0; same && c < length; ++c)
        same = letters[c] == asciiLower(from[c].unicode());
      if (same)
        out.push_back(Taker{w, cost});
    }
  };
  // The hash of the heard word without its last letter is on the way to the
  // whole word's.
  uint hash = 2166136261u;
  // One pass yields both the hash of the whole word and the hash taken just before its last letter
  // is folded in.
  uint withoutLast = hash;
  for (int i = 0; i < size; ++i) {
    if (i == size - 1)
      withoutLast = hash;
    hash ^= asciiLower(text[i].unicode());
    hash *= 16777619u;
  }
  take(xFind(hash, size), text, 0.0f);
  // At five letters or more, dropping one letter still leaves the four-letter minimum. For
  // example, "hellos" is looked up whole, as "ellos", and as "hello".
  if (size >= 5) {
    take(xFind(asciiLoweredHash(text + 1, size - 1), size - 1), text + 1, 1.0f);
    // Names that hash alike share a group, so the forms themselves tell
    // whether the word without its last letter is another one.
    bool sameForms = true;
    for (int i = 0; sameForms && i < size - 1; ++i)
      sameForms = asciiLower(text[i].unicode()) == asciiLower(text[i + 1].unicode());
    // When every letter is the same, as in "aaaaa", dropping the first or the last letter gives
    // the same text; skipping the second look-up keeps the takers from being listed twice.
    if (!sameForms)
      take(xFind(withoutLast, size - 1), text, 1.0f);
  }
}

}  // namespace Dialog
}  // namespace ZE
