// Image decoders on bytes in memory, and the whole images-to-PDF converter on a file.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/safe_output.hpp"
#include "fuzz_entries.hpp"
#include "image/byte_source.hpp"
#include "image/decoders.hpp"
#include "image/image_format.hpp"
#include "image/image_mode.hpp"
#include "image/jpeg.hpp"
#include "image_pdf/pdf_from_images.hpp"

namespace quorvane::fuzz {

namespace {

using namespace quorvane::image;

using MakeDecoder = std::unique_ptr<ImageDecoder> (*)(ByteSource&);

// A header may declare any size; past this many decoded bytes the rows prove nothing new and
// would only slow the fuzzer down.
constexpr std::size_t row_budget = std::size_t{1} << 23;
// Decoders that hold a whole image clear up to 1 GiB before the first row, which takes the
// sanitizer longer than the fuzzer's time limit; such images are only opened.
constexpr std::uint64_t pixel_budget = std::uint64_t{1} << 26;

void decode_rows(ImageDecoder& decoder, const std::string& name) {
    const ImageInfo& info = decoder.info();
    if (info.width == 0 || info.height == 0) {
        fuzz_fault("a decoder accepted an image without pixels");
    }
    if (info.mode == PixelMode::p && info.palette.size() != 256) {
        fuzz_fault("a palette image without 256 entries");
    }
    if (std::uint64_t{info.width} * info.height > pixel_budget) {
        return;
    }
    std::vector<std::uint8_t> raw(row_bytes(name, info.width, info.mode));
    std::vector<std::uint8_t> rgb(row_bytes(name, info.width, PixelMode::rgb));
    const std::size_t rows =
        std::min<std::size_t>(info.height, std::max<std::size_t>(1, row_budget / raw.size()));
    for (std::size_t y = 0; y < rows; ++y) {
        decoder.read_row(raw.data());
        row_to_rgb(info, raw.data(), rgb.data());
    }
}

// The image's header, when it opened.
std::optional<ImageInfo> run_decoder(MakeDecoder make, Bytes input) {
    MemorySource source(input, "input");
    try {
        const auto decoder = make(source);
        decode_rows(*decoder, source.name());
        return decoder->info();
    } catch (const Error&) {
        // A clear error is the expected end of most inputs.
        return std::nullopt;
    }
}

// Converting costs per pixel and per row (each row is filtered and compressed by itself); past
// this, a few bytes of BMP can keep the sanitizer busy beyond the fuzzer's time limit.
bool cheap_to_convert(const ImageInfo& info) {
    constexpr std::uint64_t budget = std::uint64_t{1} << 24;
    return std::uint64_t{info.width} * info.height + std::uint64_t{info.height} * 16 <= budget;
}

// The embedding path of the converter: a JPEG that can be placed as it is is copied whole.
void run_jpeg_embedding(Bytes input) {
    MemorySource source(input, "input");
    try {
        const JpegEmbedding jpeg = inspect_jpeg(source);
        if (!jpeg.possible) {
            return;
        }
        std::uint64_t copied = 0;
        source.seek(0);
        copy_whole_jpeg(source, jpeg,
                        [&copied](const std::uint8_t*, std::size_t size) { copied += size; });
        if (copied != input.size()) {
            fuzz_fault("a JPEG was not copied whole");
        }
    } catch (const Error&) {
    }
}

}  // namespace

void fuzz_jpeg(Bytes input) {
    run_decoder(make_jpeg_decoder, input);
    run_jpeg_embedding(input);
}

void fuzz_png(Bytes input) {
    run_decoder(make_png_decoder, input);
}

void fuzz_tiff(Bytes input) {
    run_decoder(make_tiff_decoder, input);
}

void fuzz_webp(Bytes input) {
    run_decoder(make_webp_decoder, input);
}

void fuzz_bmp(Bytes input) {
    run_decoder(make_bmp_decoder, input);
}

// Format recognition and then the converter itself, by path as a conversion runs it: either a
// complete PDF appears or nothing does, and no temporary stays behind.
void fuzz_image_format(Bytes input) {
    (void)sniff_format(input.first(std::min<std::size_t>(input.size(), 12)));
    const auto info = run_decoder(open_image, input);
    if (info && !cheap_to_convert(*info)) {
        return;
    }

    const std::string folder = scratch_file("image_format");
    std::filesystem::create_directories(folder);
    const std::string image = folder + "/input.img";
    const std::string output = folder + "/output.pdf";
    write_bytes(image, input);
    bool converted = false;
    try {
        pdf_from_images({image}, output);
        converted = true;
    } catch (const Error&) {
    }
    const bool exists = std::filesystem::exists(output);
    if (converted != exists) {
        fuzz_fault(converted ? "a conversion succeeded without an output"
                             : "a failed conversion left an output");
    }
    std::filesystem::remove(output);
    if (holds_other_than(folder, "input.img")) {
        fuzz_fault("a conversion left a file behind");
    }
}

}  // namespace quorvane::fuzz
