// PNG encoding of a real composite: the engine's writer (Up filter on every
// row, the whole image deflated at once by libdeflate) at levels 1, 3 and 6
// beside libpng (its adaptive filters, zlib) at levels 1, 3 and 6, in Mpx/s
// with the output size.
//
//   build/bin/png_encode_bench build/bench-data/big.psd
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/codec/png_codec.hpp"
#include "engine/psd/reader.hpp"
#include "engine/render/compositor.hpp"

namespace {

using namespace quillmere::engine;

// Holds the one composite that both benchmarks encode. Being a function-local static, it starts as
// a default raster and keeps whatever main assigns through the returned reference, so reading and
// compositing stay outside the timed loops.
Raster8& subject() {
  static Raster8 raster;
  return raster;
}

// Write callback for libpng: the I/O pointer is the output vector that encode_with_libpng
// registers, and each chunk is added at its end.
void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// The baseline: libpng with its default (adaptive) filters.
std::vector<std::uint8_t> encode_with_libpng(const Raster8& raster, int level) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> out;
  std::vector<png_bytep> rows(static_cast<std::size_t>(raster.height));
  // png_write_image wants one pointer per row, of a non-const type; the pointers refer to the
  // raster's own memory, so no pixels are copied.
  for (int row = 0; row < raster.height; ++row)
    rows[static_cast<std::size_t>(row)] = const_cast<png_bytep>(raster.pixel(0, row));
  // libpng reports an error by jumping back here with a nonzero value, which ends the run instead
  // of timing a broken encode.
  if (setjmp(png_jmpbuf(png))) std::abort();
  // The flush callback does nothing but must be given: with a null one libpng falls back to
  // flushing the I/O pointer as a stdio FILE.
  png_set_write_fn(png, &out, append, [](png_structp) {});
  png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width), static_cast<png_uint_32>(raster.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, level);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void report(benchmark::State& state, std::size_t bytes) {
  const double pixels = static_cast<double>(subject().width) * subject().height;
  // kIsRate divides the total by the elapsed time: 12 million pixels over 10 iterations count as
  // 120, and over 2 s show as 60 Mpx/s.
  state.counters["Mpx/s"] =
      benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_Libpng(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) size = encode_with_libpng(subject(), static_cast<int>(state.range(0))).size();
  report(state, size);
}

void BM_Engine(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) size = encode_png(subject(), static_cast<int>(state.range(0))).size();
  report(state, size);
}

// Each Arg arrives as state.range(0), the compression level. UseRealTime bases the rates on
// wall-clock time.
BENCHMARK(BM_Libpng)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Engine)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Initialize takes the benchmark flags it knows out of argv, so what remains at argv[1] is the
  // PSD path.
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::cerr << "usage: png_encode_bench FILE.psd (bench/make_big_psd.sh prints one)\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto document = psd::read_document(bytes, composite_read_options());
  CompositeContext context;
  context.fileBytes = bytes;
  // The composite has to be in place before the benchmarks run, since they read it through
  // subject().
  subject() = composite_document(document, context);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
