#include "generation/acyclicpathwalk.h"

#include <cstring>
#include <utility>

#include "generation/linesink.h"

namespace ZE {
namespace Dialog {

namespace {
// Room after a branch's longest line: a word is copied by a fixed block of
// kBlock bytes when it is not longer, the blank and the "\n" are stored
// unconditionally.
constexpr int kBlock = 16;
constexpr int kSlack = 2 * kBlock;
static_assert(kBlock <= WordPathTable::kPadding, "a block read stays inside the word bytes");
}  // namespace

AcyclicPathWalk::AcyclicPathWalk(WordPathTable built) : table(std::move(built)) {
  xAddBranches();
  for (int i = 0; i < static_cast<int>(branches.size()); ++i) pending.push_back(i);
}

void AcyclicPathWalk::xAddBranches() {
  // Entries into a concept at the start lead to its first steps, at any
  // depth, in link order.
  struct Visit {
    int link;
    int end;
  };
  std::vector<Visit> stack{Visit{table.nodes[0].firstLink, table.nodes[0].endLink}};
  while (!stack.empty()) {
    Visit& visit = stack.back();
    if (visit.link == visit.end) {
      stack.pop_back();
      continue;
    }
    const WordPathTable::Link& link = table.links[static_cast<size_t>(visit.link++)];
    const size_t targetIndex = static_cast<size_t>(link.target);
    const WordPathTable::Node& target = table.nodes[targetIndex];
    if (link.entersConcept) {
      stack.push_back(Visit{target.firstLink, target.endLink});  // `visit` is not used after
      continue;
    }
    Branch branch;
    branch.textRoom = link.size + table.longestText[targetIndex];
    branch.frames.reset(new Frame[static_cast<size_t>(table.longestDepth[targetIndex])]);
    branch.frames[0] = Frame{target.firstLink, target.endLink, 0, target.accepts};
    branch.top = 0;
    branch.line.reset(new char[static_cast<size_t>(branch.textRoom + kSlack)]);
    std::memcpy(branch.line.get(), table.words.data() + link.word, static_cast<size_t>(link.size));
    branch.size = link.size;
    branches.push_back(std::move(branch));
  }
}

void AcyclicPathWalk::xUseHead(const char* bytes, int size) {
  if (size == headSize && (size == 0 || std::memcmp(bytes, head.data(), static_cast<size_t>(size)) == 0)) return;
  const int shift = size - headSize;
  for (Branch& branch : branches) {
    if (branch.top < 0) continue;
    char* line = new char[static_cast<size_t>(size + branch.textRoom + kSlack)];
    std::memcpy(line, bytes, static_cast<size_t>(size));
    std::memcpy(line + size, branch.line.get() + headSize, static_cast<size_t>(branch.size - headSize));
    branch.line.reset(line);
    branch.size += shift;
    for (int at = 0; at <= branch.top; ++at) branch.frames[at].textBefore += shift;
  }
  head.assign(bytes, bytes + size);
  headSize = size;
}

bool AcyclicPathWalk::next(const char*& data, int& size) {
  const Branch* branch = xNext();
  if (!branch) return false;
  data = branch->line.get() + headSize;
  size = branch->size - headSize;
  return true;
}

int AcyclicPathWalk::writeLines(LineSink& sink, int limit) {
  int givenHeadSize = 0;
  const char* givenHead = sink.lineHead(givenHeadSize);
  xUseHead(givenHead, givenHeadSize);
  char* room = nullptr;
  size_t roomSize = 0;
  size_t filled = 0;
  int count = 0;
  while (Branch* branch = xNext()) {
    char* line = branch->line.get();
    const size_t lineSize = static_cast<size_t>(branch->size) + 1;
    if (filled + lineSize > roomSize) {
      if (room) sink.commit(filled);
      filled = 0;
      room = sink.room(lineSize, roomSize);
      if (!room) {
        // Longer than the sink's whole buffer: the sink writes it in pieces.
        roomSize = 0;
        sink.writeLine(line + headSize, branch->size - headSize);
        if (++count == limit) break;
        continue;
      }
    }
    line[branch->size] = '\n';
    std::memcpy(room + filled, line, lineSize);
    filled += lineSize;
    if (++count == limit) break;
  }
  if (room) sink.commit(filled);
  return count;
}

AcyclicPathWalk::Branch* AcyclicPathWalk::xNext() {
  while (!pending.empty()) {
    const int drawn = draws.draw(static_cast<int>(pending.size()));
    Branch& branch = branches[static_cast<size_t>(pending[static_cast<size_t>(drawn)])];
    if (xAdvance(branch)) return &branch;
    // Exhausted: drop it without disturbing the order of the others' draws.
    pending[static_cast<size_t>(drawn)] = pending.back();
    pending.pop_back();
    branch.frames.reset();
    branch.line.reset();
  }
  return nullptr;
}

bool AcyclicPathWalk::xAdvance(Branch& branch) {
  // The inner loop of sentence files: locals only, no bounds to check (the
  // branch's frames and line were sized for its longest path). The current
  // frame lives in locals: a frame stored and read back at once stalls the
  // load on the store (measured), so memory holds only the frames below it.
  Frame* const frames = branch.frames.get();
  char* const line = branch.line.get();
  const WordPathTable::Node* const nodes = table.nodes.data();
  const WordPathTable::Link* const links = table.links.data();
  const char* const words = table.words.data();
  const int empty = headSize;
  int top = branch.top;
  int size = branch.size;
  if (branch.popPending) {
    size = frames[top].textBefore;
    --top;
  }
  if (top < 0) {
    branch.top = -1;
    branch.popPending = false;
    return false;
  }
  int nextLink = frames[top].nextLink;
  int endLink = frames[top].endLink;
  int accepts = frames[top].accepts;
  for (;;) {
    if (nextLink < endLink) {
      const WordPathTable::Link& link = links[nextLink++];
      frames[top].nextLink = nextLink;
      // A blank before every word once the text is not empty.
      char* out = line + size;
      *out = ' ';
      const int blank = link.isWord & static_cast<int>(size != empty);
      out += blank;
      if (link.size <= kBlock)
        std::memcpy(out, words + link.word, kBlock);
      else
        std::memcpy(out, words + link.word, static_cast<size_t>(link.size));
      const WordPathTable::Node& target = nodes[link.target];
      Frame& pushed = frames[++top];
      pushed.textBefore = size;
      pushed.endLink = endLink = target.endLink;
      pushed.accepts = accepts = target.accepts;
      nextLink = target.firstLink;
      size += blank + link.size;
      continue;
    }
    if (accepts && size != empty) {
      frames[top].nextLink = nextLink;
      branch.top = top;
      branch.size = size;
      branch.popPending = true;
      return true;
    }
    size = frames[top].textBefore;
    if (--top < 0) break;
    nextLink = frames[top].nextLink;
    endLink = frames[top].endLink;
    accepts = frames[top].accepts;
  }
  branch.top = -1;
  branch.size = size;
  branch.popPending = false;
  return false;
}

}  // namespace Dialog
}  // namespace ZE
