#pragma once
// The invisible text over a scanned page: each recognised word set in the glyphless font on the
// box where it stands in the picture, its width matched by horizontal scaling, in text render
// mode 3 (neither filled nor stroked), so that selecting, searching and copying find the words
// where the picture shows them.

#include <string>
#include <vector>

#include "glyphless_font.hpp"
#include "ocr/text_recogniser.hpp"

namespace quorvane {

// The resource name under which a page's text layer uses the glyphless font.
inline constexpr const char* text_layer_font = "/F0";

struct TextLayerPage {
    // The page in points, and the picture's pixels on it.
    double width = 0;
    double height = 0;
    int pixels_wide = 0;
    int pixels_high = 0;
    // How far the picture is turned from upright; the words' boxes are in the picture turned
    // upright.
    ocr::QuarterTurns turns = 0;
};

// The content stream that draws `lines` over the page, or nothing when there are no words; the
// characters' codes come from the file's `codes`.
std::string text_layer_content(const std::vector<ocr::RecognisedLine>& lines,
                               const TextLayerPage& page, GlyphlessCodes& codes);

// `image` turned upright from `turns` quarter turns clockwise.
ocr::GreyImage turned_upright(const ocr::GreyImage& image, ocr::QuarterTurns turns);

}  // namespace quorvane
