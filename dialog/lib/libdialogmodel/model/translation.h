#pragma once
// Translation: the model's table of sentence translations, outer key (for
// instance a target language) -> source text -> translated text.
//
// Looking up a missing entry creates it empty (the table records what was
// asked for); `reverseTranslate` answers the first source text, in ascending
// order, that maps to the given translation. Not thread-safe.
#include <QMap>
#include <QString>

namespace ZE {
namespace Dialog {

class Translation {
public:
  using Table = QMap<QString, QMap<QString, QString>>;

  void setTranslation(const QString& key, const QString& source, const QString& translated);
  // The stored translation; "" (and an empty entry is added) when there is none.
  QString translate(const QString& key, const QString& source);
  // The first source text, in ascending order, translated as `translated`;
  // "" when none is.
  QString reverseTranslate(const QString& key, const QString& translated);

  const Table& getTable() const { return table; }

  template <class Archive>
  friend void serialize(Archive& ar, Translation& translation, const unsigned int version);

private:
  Table table;
};

}  // namespace Dialog
}  // namespace ZE
