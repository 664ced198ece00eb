#pragma once

#include <span>
#include <string>
#include <vector>

#include <QIcon>
#include <QImage>

namespace torvelin {

// The images of an icon file (.ico) whose images are palette bitmaps, in the
// file's order, as QImage::Format_ARGB32: transparent where the icon's mask
// is set, opaque elsewhere. Empty, with `error` saying why, when the file is
// malformed or holds another kind of image.
std::vector<QImage> decodeIconFile(std::span<const unsigned char> file, std::string& error);

// The program's embedded icon, read without the toolkit's image-format
// plugins, whose loading costs start-up time. Needs the application object.
QIcon programIcon();

}  // namespace torvelin
