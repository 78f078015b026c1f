/*
 * Recognises an image format from the first bytes of a file and opens the decoder for it.
 * sniff_format checks a short buffer against fixed signatures in a set order and returns the first
 * match. detect_format reads up to 12 bytes from the source, sniffs them, and throws ImageError
 * naming the file when the file is empty or matches nothing. open_image then rewinds the source
 * and hands it to the decoder factory for that format.
 */
#include "image/image_format.hpp"

#include <algorithm>
#include <array>

#include "core/errors.hpp"
#include "image/decoders.hpp"

namespace quorvane::image {

namespace {

bool starts_with(std::span<const std::uint8_t> head, std::initializer_list<int> signature,
                 std::size_t at = 0) {
    // Keeps the comparison inside `head`, so a short buffer simply fails to match. For example,
    // the WEBP check at offset 8 needs 12 bytes, so a 10-byte head returns false.
    if (head.size() < at + signature.size()) {
        return false;
    }
    return std::equal(signature.begin(), signature.end(), head.begin() + at,
                      [](int s, std::uint8_t b) { return s == b; });
}

}  // namespace

std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> head) {
    if (starts_with(head, {0xFF, 0xD8, 0xFF})) {
        return ImageFormat::jpeg;
    }
    if (starts_with(head, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) {
        return ImageFormat::png;
    }
    // Classic TIFF and BigTIFF, in both byte orders.
    if (starts_with(head, {'I', 'I', 42, 0}) || starts_with(head, {'M', 'M', 0, 42}) ||
        starts_with(head, {'I', 'I', 43, 0}) || starts_with(head, {'M', 'M', 0, 43})) {
        return ImageFormat::tiff;
    }
    if (starts_with(head, {'R', 'I', 'F', 'F'}) && starts_with(head, {'W', 'E', 'B', 'P'}, 8)) {
        return ImageFormat::webp;
    }
    if (starts_with(head, {'B', 'M'})) {
        return ImageFormat::bmp;
    }
    return std::nullopt;
}

ImageFormat detect_format(ByteSource& source) {
    // Twelve bytes is exactly the longest check: the WEBP tag at offset 8 plus its 4 bytes.
    std::array<std::uint8_t, 12> head{};
    const std::size_t got = source.read(head.data(), head.size());
    if (got == 0) {
        throw ImageError(source.name() + ": the file is empty");
    }
    // Only the bytes actually read are sniffed. A 3-byte file "II*" must not match TIFF through
    // the zero-filled rest of the array.
    const auto format = sniff_format(std::span(head.data(), got));
    if (!format) {
        throw ImageError(source.name() +
                         ": not an image in a supported format (JPEG, PNG, TIFF, WEBP, BMP)");
    }
    return *format;
}

std::unique_ptr<ImageDecoder> open_image(ByteSource& source) {
    const ImageFormat format = detect_format(source);
    // Detection consumed the first bytes, and every decoder reads its header from the start.
    source.seek(0);
    switch (format) {
        case ImageFormat::jpeg:
            return make_jpeg_decoder(source);
        case ImageFormat::png:
            return make_png_decoder(source);
        case ImageFormat::tiff:
            return make_tiff_decoder(source);
        case ImageFormat::webp:
            return make_webp_decoder(source);
        case ImageFormat::bmp:
            return make_bmp_decoder(source);
    }
    // Reached only for a value outside the five enumerators, since every case returns.
    throw ImageError(source.name() + ": unsupported format");
}

}  // namespace quorvane::image
