#pragma once
// SharedArguments: the one-argument lists of one parse, one list per distinct
// argument text, shared by every record that carries that text. Topics repeat
// their words over and over, so a record then costs no allocation beyond its
// own node, and a text is decoded once per parse.
//
// Texts are looked up by their UTF-8 bytes, which the table does not copy:
// they must stay in place, unchanged, while the table lives (the scanned
// buffer of the parse). The empty text gives a list holding the null text.
#include <QStringList>
#include <vector>

namespace ZE {
namespace Dialog {

class SharedArguments {
public:
  SharedArguments();

  const QStringList& get(const char* data, int length);
  void clear();

  // The list holding one null text, shared by every record whose argument is empty.
  static const QStringList& empty() {
    static const QStringList list{QString()};
    return list;
  }

private:
  struct Slot {
    const char* data = nullptr;  // null: free slot
    int length = 0;
    unsigned hash = 0;
    QStringList list;
  };
  void xGrow();

  std::vector<Slot> table;  // open addressing, linear probing, power-of-two size
  int used = 0;
};

}  // namespace Dialog
}  // namespace ZE
