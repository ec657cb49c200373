#pragma once
// Archive forms of the Qt types that archived members use.
//
// Contract:
// - Texts are one std::string of their UTF-8 bytes (every byte, NUL
//   included), through the archive's string primitive.
// - Sequences, sets and associative containers are an int32 count, then each
//   element (keys before values) in its own form, with no class information
//   or other marker of their own. Sets are written as the list of their
//   values; QStringList as QList<QString>.
// - Hashed containers (QHash, QSet) are written in ascending order of their
//   keys, so one model gives the same bytes in every process whatever Qt's
//   hash seed; pointer keys are ordered by `archiveOrderBefore`, which the
//   archive bodies of the pointed classes provide. Reading takes any order.
// - Reading empties the target first; a count of 0 or less reads as empty;
//   a count the stream cannot hold fails before anything is allocated
//   (`ModelIArchive::checkCount`). Elements are read in place, so objects
//   that pointers refer to keep their address.
// - QTime is four int32 (hour, minute, second, msec), -1 four times when
//   invalid.
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVarLengthArray>
#include <QVector>
#include <boost/serialization/level.hpp>
#include <boost/serialization/serialization.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/tracking.hpp>
#include <algorithm>
#include <string>
#include <type_traits>

#define VX_QT_OBJECT_SERIALIZABLE(TEMPLATE_HEAD, TYPE)                          \
  namespace boost {                                                            \
  namespace serialization {                                                    \
  TEMPLATE_HEAD struct implementation_level<TYPE> {                            \
    typedef mpl::integral_c_tag tag;                                           \
    typedef mpl::int_<object_serializable> type;                               \
    BOOST_STATIC_CONSTANT(int, value = object_serializable);                   \
  };                                                                           \
  TEMPLATE_HEAD struct tracking_level<TYPE> {                                  \
    typedef mpl::integral_c_tag tag;                                           \
    typedef mpl::int_<track_never> type;                                       \
    BOOST_STATIC_CONSTANT(int, value = track_never);                           \
  };                                                                           \
  }                                                                            \
  }

#define VX_COMMA ,
VX_QT_OBJECT_SERIALIZABLE(template <>, QString)
VX_QT_OBJECT_SERIALIZABLE(template <>, QStringList)
VX_QT_OBJECT_SERIALIZABLE(template <>, QTime)
VX_QT_OBJECT_SERIALIZABLE(template <class T>, QList<T>)
VX_QT_OBJECT_SERIALIZABLE(template <class T>, QVector<T>)
VX_QT_OBJECT_SERIALIZABLE(template <class T>, QSet<T>)
VX_QT_OBJECT_SERIALIZABLE(template <class K VX_COMMA class V>, QHash<K VX_COMMA V>)
VX_QT_OBJECT_SERIALIZABLE(template <class K VX_COMMA class V>, QMap<K VX_COMMA V>)
VX_QT_OBJECT_SERIALIZABLE(template <class A VX_COMMA class B>, QPair<A VX_COMMA B>)
#undef VX_COMMA
#undef VX_QT_OBJECT_SERIALIZABLE

namespace ZE {
namespace Dialog {
namespace QtArchive {

// The int32 count of a container being read, checked against the stream.
template <class Archive>
int readCount(Archive& ar) {
  qint32 count = 0;
  ar >> count;
  if (count <= 0) return 0;
  ar.checkCount(count);
  return count;
}

template <class Archive>
void writeCount(Archive& ar, int count) {
  const qint32 value = count;
  ar << value;
}

template <class Archive, class Sequence>
void sequence(Archive& ar, Sequence& items) {
  if constexpr (Archive::is_saving::value) {
    writeCount(ar, items.size());
    for (int i = 0; i < items.size(); ++i) ar << items.at(i);
  } else {
    items.clear();
    const int count = readCount(ar);
    for (int i = 0; i < count; ++i) {
      items.append(typename Sequence::value_type());
      ar >> items.last();
    }
  }
}

// The order hashed containers are written in (see the contract).
template <class K>
bool keyBefore(const K& a, const K& b) {
  if constexpr (std::is_pointer<K>::value)
    return archiveOrderBefore(a, b);
  else
    return a < b;
}

// The entries of a hashed container in ascending key order.
template <class Table>
QVarLengthArray<typename Table::const_iterator, 16> sortedEntries(const Table& entries) {
  QVarLengthArray<typename Table::const_iterator, 16> order;
  order.reserve(entries.size());
  for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) order.append(it);
  if (order.size() > 1)
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return keyBefore(a.key(), b.key()); });
  return order;
}

template <class T>
struct IsMap : std::false_type {};
template <class K, class V>
struct IsMap<QMap<K, V>> : std::true_type {};

template <class Archive, class Table>
void table(Archive& ar, Table& entries) {
  if constexpr (Archive::is_saving::value) {
    writeCount(ar, entries.size());
    if constexpr (IsMap<Table>::value) {
      for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        ar << it.key();
        ar << it.value();
      }
    } else {
      for (const auto& it : sortedEntries(entries)) {
        ar << it.key();
        ar << it.value();
      }
    }
  } else {
    entries.clear();
    const int count = readCount(ar);
    for (int i = 0; i < count; ++i) {
      typename Table::key_type key = typename Table::key_type();
      ar >> key;
      typename Table::mapped_type& value = entries[key];
      value = typename Table::mapped_type();
      ar >> value;
    }
  }
}

}  // namespace QtArchive
}  // namespace Dialog
}  // namespace ZE

template <class Archive>
void serialize(Archive& ar, QString& text, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    const QByteArray bytes = text.toUtf8();
    const std::string raw(bytes.constData(), static_cast<size_t>(bytes.size()));
    ar << raw;
  } else {
    std::string raw;
    ar >> raw;
    text = QString::fromUtf8(raw.data(), static_cast<int>(raw.size()));
  }
}

template <class Archive, class T>
void serialize(Archive& ar, QList<T>& list, const unsigned int) {
  ZE::Dialog::QtArchive::sequence(ar, list);
}

template <class Archive>
void serialize(Archive& ar, QStringList& list, const unsigned int) {
  ZE::Dialog::QtArchive::sequence(ar, static_cast<QList<QString>&>(list));
}

template <class Archive, class T>
void serialize(Archive& ar, QVector<T>& vector, const unsigned int) {
  ZE::Dialog::QtArchive::sequence(ar, vector);
}

template <class Archive, class T>
void serialize(Archive& ar, QSet<T>& set, const unsigned int) {
  QList<T> values;
  if constexpr (Archive::is_saving::value) {
    values = set.values();
    std::sort(values.begin(), values.end(), ZE::Dialog::QtArchive::keyBefore<T>);
    ZE::Dialog::QtArchive::sequence(ar, values);
  } else {
    ZE::Dialog::QtArchive::sequence(ar, values);
    set.clear();
    for (const T& value : values) set.insert(value);
  }
}

template <class Archive, class K, class V>
void serialize(Archive& ar, QHash<K, V>& hash, const unsigned int) {
  ZE::Dialog::QtArchive::table(ar, hash);
}

template <class Archive, class K, class V>
void serialize(Archive& ar, QMap<K, V>& map, const unsigned int) {
  ZE::Dialog::QtArchive::table(ar, map);
}

template <class Archive, class A, class B>
void serialize(Archive& ar, QPair<A, B>& pair, const unsigned int) {
  ar& pair.first;
  ar& pair.second;
}

template <class Archive>
void serialize(Archive& ar, QTime& time, const unsigned int) {
  qint32 parts[4] = {-1, -1, -1, -1};
  if constexpr (Archive::is_saving::value) {
    if (time.isValid()) {
      parts[0] = time.hour();
      parts[1] = time.minute();
      parts[2] = time.second();
      parts[3] = time.msec();
    }
    for (qint32 part : parts) ar << part;
  } else {
    for (qint32& part : parts) ar >> part;
    time = QTime();
    if (parts[0] >= 0) time.setHMS(parts[0], parts[1], parts[2], parts[3]);
  }
}
