// The archive's writing side: the model's output archive against the
// library's binary archive on a small graph of every form the model uses,
// and the sealed file buffer across its blocks.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/void_cast.hpp>
#include <boost/shared_ptr.hpp>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/archivefilebuffer.h"
#include "model/archiveseal.h"
#include "model/modeloarchive.h"

namespace archivetest {

struct Point {
  int x = 0, y = 0;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar& x;
    ar& y;
  }
};

struct Shape {
  virtual ~Shape() = default;
  int id = 0;
  Point* anchor = nullptr;
  // Never written as such: its classes write these members themselves.
  template <class Archive>
  void serialize(Archive&, const unsigned int) {}
};

struct Circle : Shape {
  double radius = 0;
  Shape* next = nullptr;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    boost::serialization::void_cast_register<Circle, Shape>();
    ar& id;
    ar& anchor;
    ar& radius;
    ar& next;
  }
};

struct Square : Shape {
  std::vector<int> sides;
  std::string label;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    boost::serialization::void_cast_register<Square, Shape>();
    ar& id;
    ar& anchor;
    ar& sides;
    ar& label;
  }
};

// What the model's graph holds: base pointers to objects of several
// classes (one class first met in place, one first met through a pointer of
// its own class), the same object through several pointers, a cycle, null
// pointers, plain pointers to an object written in place before, shared
// pointers, vectors and texts.
struct Scene {
  Circle* first = nullptr;
  Point origin;
  Point* toOrigin = nullptr;
  Square inPlace;
  std::vector<Shape*> shapes;
  boost::shared_ptr<Square> shared;
  boost::shared_ptr<Square> sharedAgain;
  Point* none = nullptr;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar& first;
    ar& origin;
    ar& toOrigin;
    ar& inPlace;
    ar& shapes;
    ar& shared;
    ar& sharedAgain;
    ar& none;
  }
};

// An object written through a pointer, then in place: the library refuses.
struct PointerThenInPlace {
  Point point;
  Point* toPoint = nullptr;
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) {
    ar& toPoint;
    ar& point;
  }
};

}  // namespace archivetest

BOOST_CLASS_EXPORT_GUID(archivetest::Circle, "archivetest::Circle")
BOOST_CLASS_EXPORT_GUID(archivetest::Square, "archivetest::Square")
BOOST_SERIALIZATION_ASSUME_ABSTRACT(archivetest::Shape)

using namespace ZE::Dialog;
using namespace archivetest;

namespace {

template <class T>
std::string libraryBytes(const T& root) {
  std::ostringstream stream(std::ios_base::out | std::ios_base::binary);
  {
    boost::archive::binary_oarchive archive(stream);
    archive << root;
  }
  return stream.str();
}

template <class T>
std::string modelBytes(const T& root) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  {
    ModelOArchive archive(buffer);
    archive << root;
  }
  return buffer.str();
}

TEST(ModelOArchiveTest, WritesTheBytesOfTheLibrarysBinaryArchive) {
  Scene scene;
  scene.origin = {3, 4};
  scene.toOrigin = &scene.origin;
  scene.inPlace.id = 1;
  scene.inPlace.sides = {1, 2, 3};
  scene.inPlace.label = "in place";
  Point corner{7, 8};
  auto* square = new Square;
  square->id = 2;
  square->anchor = &corner;
  square->label = std::string("with\0nul", 8);
  auto* ring = new Circle;
  ring->id = 3;
  ring->radius = 1.5;
  ring->anchor = &corner;
  auto* other = new Circle;
  other->id = 4;
  other->next = ring;
  ring->next = other;
  scene.first = ring;
  scene.shapes = {ring, square, &scene.inPlace, nullptr, other, ring, square};
  scene.shared = boost::shared_ptr<Square>(new Square);
  scene.shared->id = 5;
  scene.sharedAgain = scene.shared;

  const std::string expected = libraryBytes(scene);
  EXPECT_EQ(modelBytes(scene), expected);
  // A second save of the same graph in a fresh archive writes it again whole.
  EXPECT_EQ(modelBytes(scene), expected);

  delete ring;
  delete other;
  delete square;
}

TEST(ModelOArchiveTest, RefusesWhatTheLibraryRefuses) {
  PointerThenInPlace root;
  root.toPoint = &root.point;
  const auto codeOf = [&](auto save) {
    try {
      save(root);
    } catch (const boost::archive::archive_exception& error) {
      return static_cast<int>(error.code);
    }
    return -1;
  };
  const int library = codeOf([](const PointerThenInPlace& r) { libraryBytes(r); });
  EXPECT_EQ(library, boost::archive::archive_exception::pointer_conflict);
  EXPECT_EQ(codeOf([](const PointerThenInPlace& r) { modelBytes(r); }), library);
}

class ArchiveFileBufferTest : public ::testing::Test {
protected:
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  static QByteArray contentOf(const QString& file) {
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return in.readAll();
  }
  static void writeFile(const QString& file, const QByteArray& bytes) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }
  QTemporaryDir dir;
};

// Pieces of every size, some far larger than a block, some ending on a
// block's edge: the file is the bytes then their seal.
TEST_F(ArchiveFileBufferTest, TheFileIsTheBytesThenTheirSeal) {
  std::mt19937 random(27);
  std::string bytes;
  ArchiveFileBuffer buffer(path("sealed"));
  ASSERT_TRUE(buffer.open());
  std::ostream stream(&buffer);
  for (const std::size_t size : {std::size_t(1), std::size_t(7), std::size_t(3) << 20, std::size_t(5),
                                 (std::size_t(1) << 20) - 13, std::size_t(0), std::size_t(1) << 20}) {
    std::string piece(size, '\0');
    for (char& c : piece) c = static_cast<char>(random());
    if (size == 1) {
      stream.put(piece[0]);
    } else {
      stream.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    bytes += piece;
  }
  ASSERT_TRUE(stream.good());
  ASSERT_TRUE(buffer.commit());
  EXPECT_FALSE(buffer.failed());

  std::string expected = bytes;
  ArchiveSeal::seal(expected);
  const QByteArray file = contentOf(path("sealed"));
  EXPECT_TRUE(file == QByteArray(expected.data(), static_cast<int>(expected.size())));
  int bodySize = 0;
  EXPECT_TRUE(ArchiveSeal::checkSeal(file, bodySize));
  EXPECT_EQ(static_cast<std::size_t>(bodySize), bytes.size());
}

TEST_F(ArchiveFileBufferTest, WithoutACommitTheEarlierFileStays) {
  writeFile(path("model"), "earlier");
  {
    ArchiveFileBuffer buffer(path("model"));
    ASSERT_TRUE(buffer.open());
    std::ostream stream(&buffer);
    stream << std::string(3 << 20, 'x');
  }
  EXPECT_EQ(contentOf(path("model")), QByteArray("earlier"));

  // A file that cannot be made fails to open and commits nothing.
  ArchiveFileBuffer folder(path("missing/model"));
  EXPECT_FALSE(folder.open());
  EXPECT_TRUE(folder.failed());
  std::ostream stream(&folder);
  stream << "bytes";
  EXPECT_FALSE(folder.commit());
}

}  // namespace
