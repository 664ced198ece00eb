#include "embedded_files.h"

// The built-in files live in an object file of their own; naming its
// initialiser here keeps the linker from dropping it out of the library.
static void registerEmbeddedFiles() { Q_INIT_RESOURCE(frameset); }

namespace torvelin {

QString embeddedPath(std::string_view path) {
  registerEmbeddedFiles();
  return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

std::span<const unsigned char> bytesOf(const QByteArray& bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

}  // namespace torvelin
