#pragma once
// One decoder per format. Each reads the header from `source` when it is made (throwing
// ImageError naming the file when the header is damaged) and decodes rows on demand. The source
// must outlive the decoder.

#include <memory>

#include "image/byte_source.hpp"
#include "image/image_decoder.hpp"

namespace quorvane::image {

std::unique_ptr<ImageDecoder> make_jpeg_decoder(ByteSource& source);
std::unique_ptr<ImageDecoder> make_png_decoder(ByteSource& source);
std::unique_ptr<ImageDecoder> make_tiff_decoder(ByteSource& source);
std::unique_ptr<ImageDecoder> make_webp_decoder(ByteSource& source);
std::unique_ptr<ImageDecoder> make_bmp_decoder(ByteSource& source);

}  // namespace quorvane::image
