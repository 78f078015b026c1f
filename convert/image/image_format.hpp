#pragma once
// Recognising an image's format from its first bytes (never from its name) and opening the
// matching decoder.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "image/byte_source.hpp"
#include "image/image_decoder.hpp"

namespace quorvane::image {

enum class ImageFormat { jpeg, png, tiff, webp, bmp };

// The format whose signature starts `head`, if any.
std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> head);

// Reads the first bytes of `source` and returns its format. Throws ImageError naming the file
// for an empty file and for content that is none of the formats read here.
ImageFormat detect_format(ByteSource& source);

// Detects the format and opens the decoder, which reads the header. The source must outlive
// the decoder.
std::unique_ptr<ImageDecoder> open_image(ByteSource& source);

}  // namespace quorvane::image
