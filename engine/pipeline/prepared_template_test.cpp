#include "engine/pipeline/prepared_template.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/pipeline/render_pipeline.hpp"
#include "engine/pipeline/template_cache.hpp"
#include "engine/psd/testing/fixtures.hpp"
#include "engine/psd/testing/psd_builder.hpp"

namespace quillmere::engine {
namespace {

namespace fs = std::filesystem;

// Every usable fixture template renders with its embedded designs to the
// same bytes whether the layers below its placements are composited once
// and reused or drawn for each render (or stops with the same text).
TEST(PreparedTemplate, ScansLikeTheScanAndReuseChangesNoByte) {
  REQUIRE_FIXTURES(root);
  EngineContext engine(2);
  const Executor executor = engine.executor();
  int rendered = 0, reused = 0;
  for (const auto& path : psd::testing::all_fixtures(*root)) {
    if (fs::file_size(path) > 40 * 1024 * 1024) continue;
    const auto bytes = psd::testing::read_bytes(path);
    const std::string name = path.filename().string();
    std::shared_ptr<const PreparedTemplate> with_base, without_base;
    try {
      with_base = prepare_template(bytes, path.string(), name, executor, true);
      without_base = prepare_template(bytes, path.string(), name, executor, false);
    } catch (const EngineError& error) {
      continue;  // the scan accepts it, the full read does not
    }
    if (!with_base->usable()) continue;
    reused += with_base->base() != nullptr;
    const auto render = [&](const PreparedTemplate& prepared) {
      try {
        RenderSettings settings;
        return render_designs(prepared, embedded_designs(prepared, executor), settings, executor).bytes;
      } catch (const EngineError& error) {
        const std::string text = std::string("stopped: ") + error.what();
        return std::vector<std::uint8_t>(text.begin(), text.end());
      }
    };
    const auto reusing = render(*with_base);
    EXPECT_TRUE(reusing == render(*without_base)) << path;
    rendered += std::string(reusing.begin(), reusing.end()).rfind("stopped: ", 0) != 0;
  }
  EXPECT_GE(rendered, 4);
  EXPECT_GE(reused, 2);
}

// One preparation per key however many ask at once; a changed file (size
// or time) or another name is prepared again; failures are not kept; the
// byte bound evicts the least recently used.
TEST(TemplateCache, PreparesOncePerContentAndStaysBounded) {
  REQUIRE_FIXTURES(root);
  const auto bytes = psd::testing::read_bytes(*root / "psd-tools/placedLayer.psd");
  EngineContext engine(2);
  const Executor executor = engine.executor();
  TemplateCache cache;
  std::atomic<int> reads{0};
  const auto reader = [&] {
    ++reads;
    return bytes;
  };
  const TemplateCache::Key key{"/t/a.psd", "a.psd", bytes.size(), 1};
  std::vector<std::thread> threads;
  std::vector<std::shared_ptr<const PreparedTemplate>> got(6);
  for (std::size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = cache.get(key, reader, executor); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(reads.load(), 1);
  for (const auto& prepared : got) EXPECT_EQ(prepared, got[0]);
  EXPECT_EQ(got[0]->name(), "a.psd");
  EXPECT_EQ(got[0]->path(), "/t/a.psd");

  TemplateCache::Key touched = key;
  touched.modifiedNs = 2;
  EXPECT_NE(cache.get(touched, reader, executor), got[0]);
  TemplateCache::Key renamed = touched;
  renamed.name = "b.psd";
  EXPECT_EQ(cache.get(renamed, reader, executor)->name(), "b.psd");
  EXPECT_EQ(reads.load(), 3);

  const TemplateCache::Key broken{"/t/broken.psd", "broken.psd", 3, 1};
  int broken_reads = 0;
  const auto failing = [&]() -> std::vector<std::uint8_t> {
    ++broken_reads;
    throw EngineError("Failed to read file '/t/broken.psd': gone");
  };
  EXPECT_THROW(cache.get(broken, failing, executor), EngineError);
  EXPECT_THROW(cache.get(broken, failing, executor), EngineError);
  EXPECT_EQ(broken_reads, 2);

  // A bound below one template keeps only the newest.
  TemplateCache small(1);
  const auto first = small.get({"/t/1.psd", "1.psd", 1, 1}, reader, executor);
  small.get({"/t/2.psd", "2.psd", 1, 1}, reader, executor);
  const int before = reads.load();
  EXPECT_NE(small.get({"/t/1.psd", "1.psd", 1, 1}, reader, executor), first);
  EXPECT_EQ(reads.load(), before + 1);
  EXPECT_EQ(small.counts().hits, 0u);
}

}  // namespace
}  // namespace quillmere::engine
