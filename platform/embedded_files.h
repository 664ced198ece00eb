#pragma once

#include <span>
#include <string_view>

#include <QByteArray>
#include <QString>

namespace torvelin {

// The resource path of a file built into the program (the pictures and the
// icon, by their paths in the window description), for QResource or any
// toolkit call that reads files. Makes sure the built-in files are
// registered; needs no application object.
QString embeddedPath(std::string_view path);

// The bytes of `bytes`, as the decoders read them; valid while `bytes` is.
std::span<const unsigned char> bytesOf(const QByteArray& bytes);

}  // namespace torvelin
