#pragma once
// Marker: an NFA that holds no nodes and marks where a group starts on the
// NFA builder's stack, whether the group is repeated (kind 1) or plain
// (kind 0), and the capture mark the group carries (0 when not captured).
// It is always empty, which is how the closing operations find it.
#include "compiler/nfa.h"

namespace ZE {
namespace Dialog {

class Marker : public NFA {
public:
  enum Kind : signed char { Plain = 0, Repeated = 1 };

  explicit Marker(signed char kind = Plain) : kind(kind) {}
  ~Marker() override;

  bool isEmpty() const override { return true; }
  void setMark(signed char value) override { mark = value; }
  signed char getMark() const override { return mark; }
  signed char getMarkerKind() const override { return kind; }

  signed char mark = 0;
  signed char kind = Plain;

  template <class Archive>
  friend void serialize(Archive& ar, Marker& marker, const unsigned int version);
};

}  // namespace Dialog
}  // namespace ZE
