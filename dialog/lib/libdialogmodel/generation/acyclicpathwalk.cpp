#include "generation/acyclicpathwalk.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "generation/linesink.h"

// The walk's steps must inline into one loop whatever the compiler's guess.
#if defined(__GNUC__)
#define VX_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define VX_ALWAYS_INLINE inline
#endif

namespace ZE {
namespace Dialog {

namespace {
// Room after a branch's longest line: a word is copied by a fixed block of
// kBlock bytes when it is not longer, the blank and the "\n" are stored
// unconditionally.
constexpr int kBlock = 16;
constexpr int kSlack = 2 * kBlock;
static_assert(kBlock <= WordPathTable::kPadding, "a block read stays inside the word bytes");

size_t roundUp(size_t size) { return (size + 15) & ~size_t{15}; }

// One block of kBlock bytes, loaded whole before it is stored.
VX_ALWAYS_INLINE void copyBlock(char* to, const char* from) {
  char block[kBlock];
  std::memcpy(block, from, kBlock);
  std::memcpy(to, block, kBlock);
}

VX_ALWAYS_INLINE void copyTwoBlocks(char* to, const char* from) {
  copyBlock(to, from);
  copyBlock(to + kBlock, from + kBlock);
}

// Copies the first `size` bytes by blocks (the last ones overlapping),
// reading nothing past them: the bytes after may have just been written, and
// a load that overlaps a fresh store waits for it.
VX_ALWAYS_INLINE void copyOlderPart(char* to, const char* from, int size) {
  if (size > 128) {
    int at = 0;
    for (; at + 32 < size; at += 32) copyTwoBlocks(to + at, from + at);
    copyTwoBlocks(to + size - 32, from + size - 32);
  } else if (size > 64) {
    copyTwoBlocks(to, from);
    copyTwoBlocks(to + 32, from + 32);
    copyTwoBlocks(to + size - 64, from + size - 64);
    copyTwoBlocks(to + size - 32, from + size - 32);
  } else if (size > 32) {
    copyTwoBlocks(to, from);
    copyTwoBlocks(to + size - 32, from + size - 32);
  } else if (size >= 16) {
    copyBlock(to, from);
    copyBlock(to + size - 16, from + size - 16);
  } else {
    std::memcpy(to, from, static_cast<size_t>(size));
  }
}
}  // namespace

AcyclicPathWalk::AcyclicPathWalk(WordPathTable built, const WalkDraws& draws) : table(std::move(built)), draws(draws) {}

size_t AcyclicPathWalk::tableBytes() const {
  return table.steps.capacity() * sizeof(WordPathTable::Step) +
         (table.textAfter.capacity() + table.depthAfter.capacity()) * sizeof(int) + table.words.capacity();
}

void AcyclicPathWalk::xLayOut(const char* headBytes, int headSize) {
  static_assert(sizeof(Branch) == 64, "a branch header fills one cache line");
  // Every start step that is a word begins a branch (a mark there would end
  // an empty text: no sentence); a branch laid out again goes on where it was.
  struct Source {
    int step;
    Branch* old;
  };
  std::vector<Source> sources;
  sources.reserve(block ? branches.size() : static_cast<size_t>(table.startEnd - table.startFirst));
  if (!block) {
    for (int step = table.startFirst; step < table.startEnd; ++step)
      if (table.steps[static_cast<size_t>(step)].isWord) sources.push_back(Source{step, nullptr});
  } else {
    for (Branch* branch : branches)
      if (branch->top >= 0) sources.push_back(Source{branch->firstStep, branch});
  }
  const auto framesSize = [&](int step) {
    return sizeof(Frame) * static_cast<size_t>(table.depthAfter[static_cast<size_t>(step)]);
  };
  const auto lineCapacity = [&](int step) {
    return roundUp(static_cast<size_t>(headSize) + static_cast<size_t>(table.textAfter[static_cast<size_t>(step)]) +
                   kSlack);
  };
  size_t total = 0;
  maxLine = 0;
  for (const Source& source : sources) {
    total += sizeof(Branch) + framesSize(source.step) + lineCapacity(source.step);
    maxLine = std::max(maxLine, lineCapacity(source.step));
  }
  std::unique_ptr<char[]> laidOut(new char[total > 0 ? total : 1]);
  std::vector<Branch*> placed;
  placed.reserve(sources.size());
  const int oldHeadSize = static_cast<int>(head.size());
  const int shift = headSize - oldHeadSize;
  size_t offset = 0;
  for (const Source& source : sources) {
    Branch* branch = new (laidOut.get() + offset) Branch();
    branch->firstStep = source.step;
    branch->textRoom = table.textAfter[static_cast<size_t>(source.step)];
    branch->depth = table.depthAfter[static_cast<size_t>(source.step)];
    branch->lineOffset = static_cast<int>(sizeof(Branch) + framesSize(source.step));
    offset += sizeof(Branch) + framesSize(source.step) + lineCapacity(source.step);
    Frame* frames = new (branch->frames()) Frame[static_cast<size_t>(branch->depth)]();
    char* line = branch->line();
    if (headSize > 0) std::memcpy(line, headBytes, static_cast<size_t>(headSize));
    if (!source.old) {
      const WordPathTable::Step& begin = table.steps[static_cast<size_t>(source.step)];
      branch->current = Frame{begin.firstStep, begin.endStep, headSize, begin.accepts};
      std::memcpy(line + headSize, table.words.data() + begin.word, begin.size);
      branch->top = 0;
      branch->size = headSize + begin.size;
    } else {
      Branch& old = *source.old;
      std::memcpy(line + headSize, old.line() + oldHeadSize, static_cast<size_t>(old.size - oldHeadSize));
      for (int at = 0; at < old.top; ++at) {
        frames[at] = old.frames()[at];
        frames[at].textBefore += shift;
      }
      branch->current = old.current;
      branch->current.textBefore += shift;
      branch->top = old.top;
      branch->size = old.size + shift;
    }
    placed.push_back(branch);
  }
  block = std::move(laidOut);
  pending = placed;
  branches.swap(placed);
  head.assign(headBytes, headBytes + headSize);
  headLength = headSize;
}

template <bool kToDest>
VX_ALWAYS_INLINE int AcyclicPathWalk::xAdvance(Branch& branch, const WordPathTable::Step* steps, const char* words,
                                               int empty, char* dest) {
  // The inner loop of sentence files: locals only, no bounds to check (the
  // branch's frames and line were sized for its longest path, `dest` for the
  // longest line). A step to a state without steps of its own (the last
  // word, mostly) gives its sentence at once, without a frame. Every byte
  // written to the line is written to `dest` as well once the line's older
  // part was copied there: a fresh store read back at once stalls the load.
  if (kToDest) {
    // Most sentences: the current state's next step is a leaf that ends one.
    const int at = branch.current.nextStep;
    if (at < branch.current.endStep) {
      const WordPathTable::Step& step = steps[at];
      if (step.firstStep == step.endStep && step.accepts && step.size <= kBlock) {
        const int size = branch.size;
        copyOlderPart(dest, branch.line(), size);
        const int blank = step.isWord & static_cast<int>(size != empty);
        dest[size] = ' ';
        copyBlock(dest + size + blank, words + step.word);
        const int grown = size + blank + step.size;
        if (grown != empty) {
          branch.current.nextStep = at + 1;
          return grown;
        }
      }
    }
  }
  int top = branch.top;
  if (top < 0) return -1;
  char* const line = branch.line();
  Frame current = branch.current;
  int size = branch.size;
  bool copied = !kToDest;
  bool moved = false;  // pushed or popped: more than `nextStep` to store
  for (;;) {
    if (current.nextStep < current.endStep) {
      const WordPathTable::Step& step = steps[current.nextStep++];
      if (!copied) {
        copyOlderPart(dest, line, size);
        copied = true;
      }
      // A blank before every word once the text is not empty. A state
      // without steps (a leaf) never becomes the older part of a line: its
      // word goes to `dest` only.
      const int blank = step.isWord & static_cast<int>(size != empty);
      const bool leaf = step.firstStep == step.endStep;
      const char* word = words + step.word;
      if (kToDest) {
        dest[size] = ' ';
        if (step.size <= kBlock)
          copyBlock(dest + size + blank, word);
        else
          std::memcpy(dest + size + blank, word, step.size);
      }
      if (!kToDest || !leaf) {
        line[size] = ' ';
        if (step.size <= kBlock)
          copyBlock(line + size + blank, word);
        else
          std::memcpy(line + size + blank, word, step.size);
      }
      const int grown = size + blank + step.size;
      if (leaf) {
        if (step.accepts && grown != empty) {
          if (moved) {
            branch.current = current;
            branch.top = top;
            branch.size = size;
          } else {
            branch.current.nextStep = current.nextStep;  // the common case
          }
          return grown;
        }
        continue;
      }
      branch.frames()[top++] = current;
      current = Frame{step.firstStep, step.endStep, size, step.accepts};
      size = grown;
      moved = true;
      continue;
    }
    // Every longer path is done: the state's own sentence, then up.
    const int length = current.accepts && size != empty ? size : -1;
    if (length >= 0 && !copied) copyOlderPart(dest, line, size);
    size = current.textBefore;
    if (--top >= 0) current = branch.frames()[top];
    moved = true;
    if (length >= 0 || top < 0) {
      branch.current = current;
      branch.top = top;
      branch.size = size;
      return length;
    }
  }
}

void AcyclicPathWalk::xLetGo() {
  exhausted = true;
  block.reset();
  std::vector<Branch*>().swap(branches);
  std::vector<Branch*>().swap(pending);
  std::vector<char>().swap(head);
}

bool AcyclicPathWalk::next(const char*& data, int& size) {
  if (exhausted) return false;
  if (!block) xLayOut(nullptr, 0);
  while (!pending.empty()) {
    const int drawn = draws.draw(static_cast<int>(pending.size()));
    Branch& branch = *pending[static_cast<size_t>(drawn)];
    const int length = xAdvance<false>(branch, table.steps.data(), table.words.data(), headLength, nullptr);
    if (length >= 0) {
      data = branch.line() + headLength;
      size = length - headLength;
      return true;
    }
    // Exhausted: drop it without disturbing the order of the others' draws.
    pending[static_cast<size_t>(drawn)] = pending.back();
    pending.pop_back();
  }
  xLetGo();
  return false;
}

int64_t AcyclicPathWalk::writeLines(LineSink& sink, int limit) {
  if (exhausted || !sink.isWriting()) return 0;
  int headSize = 0;
  const char* headBytes = sink.lineHead(headSize);
  if (!block || headSize != headLength ||
      (headSize > 0 && std::memcmp(headBytes, head.data(), static_cast<size_t>(headSize)) != 0))
    xLayOut(headBytes, headSize);
  size_t roomSize = 0;
  char* room = sink.room(maxLine, roomSize);
  // Lines longer than the sink's whole buffer: the sink writes them in pieces.
  if (!room) return writeLinesOneByOne(*this, sink, limit);
  // Everything the loop reads is in locals: the bytes it stores could alias
  // any member, which would then be read again after every store.
  const WordPathTable::Step* const steps = table.steps.data();
  const char* const words = table.words.data();
  const int empty = headLength;
  const ptrdiff_t longest = static_cast<ptrdiff_t>(maxLine);
  Branch** const drawable = pending.data();
  int left = static_cast<int>(pending.size());
  WalkDraws drawing = draws;
  // Without a limit the count never reaches it (2^64 lines).
  const uint64_t wanted = limit > 0 ? static_cast<uint64_t>(limit) : UINT64_MAX;
  uint64_t count = 0;
  char* out = room;
  char* end = room + roomSize;
  while (left > 0) {
    if (end - out < longest) {
      sink.commit(static_cast<size_t>(out - room));
      room = sink.room(maxLine, roomSize);
      out = room;
      end = room + roomSize;
      if (!room) break;
    }
    const int drawn = drawing.draw(left);
    const int length = xAdvance<true>(*drawable[drawn], steps, words, empty, out);
    if (length < 0) {
      // Exhausted: drop it without disturbing the order of the others' draws.
      drawable[drawn] = drawable[--left];
      continue;
    }
    out[length] = '\n';
    out += length + 1;
    if (++count == wanted) break;
  }
  pending.resize(static_cast<size_t>(left));
  draws = drawing;
  if (left == 0) xLetGo();
  if (!room) {
    // A failed write ends the walk; otherwise a line longer than any room
    // the sink has: the rest goes one line at a time.
    if (!sink.isWriting()) return static_cast<int64_t>(count);
    return static_cast<int64_t>(count) + writeLines(sink, limit > 0 ? limit - static_cast<int>(count) : limit);
  }
  sink.commit(static_cast<size_t>(out - room));
  return static_cast<int64_t>(count);
}

}  // namespace Dialog
}  // namespace ZE
