#include "model/archiveseal.h"

#include <QCryptographicHash>

namespace ZE {
namespace Dialog {
namespace ArchiveSeal {

namespace {
const char kMark[] = "VXSEAL01";
const int kMarkSize = 8;
const int kDigestSize = 32;

QByteArray digest(const char* data, int size) {
  return QCryptographicHash::hash(QByteArray::fromRawData(data, size), QCryptographicHash::Sha256);
}
}  // namespace

void seal(std::string& bytes) {
  const QByteArray sum = digest(bytes.data(), static_cast<int>(bytes.size()));
  bytes.append(kMark, kMarkSize);
  bytes.append(sum.constData(), static_cast<size_t>(sum.size()));
}

bool checkSeal(const QByteArray& bytes, int& bodySize) {
  bodySize = 0;
  const int sealSize = kMarkSize + kDigestSize;
  if (bytes.size() < sealSize) return false;
  const int body = bytes.size() - sealSize;
  if (bytes.mid(body, kMarkSize) != QByteArray(kMark, kMarkSize)) return false;
  if (digest(bytes.constData(), body) != bytes.mid(body + kMarkSize)) return false;
  bodySize = body;
  return true;
}

}  // namespace ArchiveSeal
}  // namespace Dialog
}  // namespace ZE
