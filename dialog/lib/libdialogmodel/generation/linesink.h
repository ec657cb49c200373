#pragma once
// LineSink: where a sentence enumerator writes whole lines in bulk. A line is
// the sink's head, the sentence's UTF-8 bytes and "\n". The writer asks for
// room, copies whole lines into it and says how much it filled: no call per
// line on the road of millions of lines. Once a write failed the sink takes
// nothing more (`isWriting` false, no room): the writer stops there instead of
// walking on for lines that would be dropped.
#include <cstddef>
#include <cstdint>

namespace ZE {
namespace Dialog {

class LineSink {
public:
  virtual ~LineSink() = default;
  // The bytes in front of every sentence; they stay as they are during a
  // writer's run.
  virtual const char* lineHead(int& size) const = 0;
  // Free room of at least `wanted` bytes (what was filled before is written
  // out first when needed), its size in `size`; null when no room that large
  // can exist, or once a write failed. Writing into the room past `size` is
  // not allowed.
  virtual char* room(size_t wanted, size_t& size) = 0;
  // The first `used` bytes of the last room now hold whole lines.
  virtual void commit(size_t used) = 0;
  // One line of any length: the head, `size` bytes of sentence, "\n".
  virtual void writeLine(const char* utf8, int size) = 0;
  // False once a write has failed.
  virtual bool isWriting() const = 0;
};

// Writes the sentences of `source` (anything with `bool next(const char*&
// data, int& size)`) to `sink` one line at a time, stopping after `limit`
// lines (a limit below 1 writes them all) or at a failed write; returns the
// lines handed to the sink.
template <class Source>
int64_t writeLinesOneByOne(Source& source, LineSink& sink, int limit) {
  int64_t count = 0;
  const char* data = nullptr;
  int size = 0;
  while (sink.isWriting() && source.next(data, size)) {
    sink.writeLine(data, size);
    if (++count == limit) break;
  }
  return count;
}

}  // namespace Dialog
}  // namespace ZE
