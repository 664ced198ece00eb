#pragma once

#include <vector>

#include <QImage>

namespace torvelin {

// Decodes the pictures the image holders carry, in holder order. Decoding is
// spread over a few threads; a picture that fails to decode raises RuntimeError.
std::vector<QImage> decodeHolderPictures();

}  // namespace torvelin
