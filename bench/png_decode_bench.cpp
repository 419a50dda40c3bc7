// Decoding a design PNG: the plain decoder (libdeflate, our unfiltering)
// beside libpng's simplified reader, in the same run, with the pixels
// checked equal.
//
//   build/bin/png_decode_bench DESIGN.png [RUNS=10]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/best_seconds.hpp"
#include "engine/codec/plain_png_decoder.hpp"
#include "engine/codec/testing/libpng_reference.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: png_decode_bench DESIGN.png [RUNS=10]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto plain = quillmere::engine::decode_plain_png(file, 2ull << 30);
  if (!plain) {
    std::fprintf(stderr, "%s is not a plain PNG (libpng decodes it in the engine)\n", argv[1]);
    return 1;
  }
  const auto reference = quillmere::engine::testing::libpng_rgba(file);
  if (std::vector<std::uint8_t>(plain->data.begin(), plain->data.end()) != reference) {
    std::fprintf(stderr, "the decoders disagree on %s\n", argv[1]);
    return 1;
  }
  const double megapixels = static_cast<double>(plain->width) * plain->height / 1e6;
  const double ours = best_seconds(runs, [&] { quillmere::engine::decode_plain_png(file, 2ull << 30); });
  const double theirs = best_seconds(runs, [&] { quillmere::engine::testing::libpng_rgba(file); });
  std::printf("%dx%d PNG, best of %d, same pixels\n", plain->width, plain->height, runs);
  std::printf("  plain decoder (libdeflate)  %7.1f ms  %6.1f Mpx/s\n", ours * 1e3, megapixels / ours);
  std::printf("  libpng simplified reader    %7.1f ms  %6.1f Mpx/s\n", theirs * 1e3, megapixels / theirs);
  std::printf("  ratio                       %7.2fx\n", theirs / ours);
  return 0;
}
