// Writing a screenshot as a PNG file: 8-bit RGB, stored (uncompressed)
// deflate blocks, so no compression library is needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace paneltest {

// rgb: width x height pixels, top row first, 3 bytes each.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb);
// Width and height from a PNG file's header; false when it is not one.
bool readPngSize(const std::string& path, int& width, int& height);

}  // namespace paneltest
