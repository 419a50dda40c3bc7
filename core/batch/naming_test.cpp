/*
 * Checks the naming functions against tables of inputs and literal results; only the JSON text
 * test compares a single value. The slug, hash and JSON tests cover the pieces that
 * job_design_name and relative_output_path combine, so a change in one piece usually shows in the
 * later tests too. The design name literals end in a hash over JSON text, which means that a
 * different key order, escape or placement path changes the expected folder name even when the
 * readable part stays the same.
 */
#include "core/batch/naming.hpp"

#include <gtest/gtest.h>

namespace quillmere::batch {
namespace {

using Inputs = std::vector<std::pair<std::string, std::string>>;

// Leaves designId and exportFormatId empty because no naming function reads them. The defaults
// give a job without placement inputs, which takes the branch that uses the primary design's file
// name.
RenderJob job_of(std::string primary, std::string set = "", std::vector<std::string> psds = {}, Inputs inputs = {}) {
  RenderJob job;
  job.primaryDesignPath = std::move(primary);
  job.selectedTemplateSetPath = std::move(set);
  job.templatePaths = std::move(psds);
  job.placementInputs = std::move(inputs);
  return job;
}

// Slugs are cut in a fixed order: trim, drop the extension, replace, then limit the length.
// Trimming has to come first, or the white space after "Mockup.psd" would count as part of the
// extension only by luck of its position.
TEST(Naming, Slugs) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // Parentheses matter here: with braces the initializer-list constructor would win and make a
  // two-character string of character code 81 and 'a'.
  const std::string eighty_one(81, 'a');
  // For ".hidden" the last dot is at index 0, so nothing is left before it and the fallback "item"
  // applies. The 79 letters plus "-bcd" make 83 characters; the cut to 80 ends on the "-", which
  // is then dropped, leaving 79. The 80 letters plus ".txt" lose the extension before the length
  // is measured, so no cut happens.
  const Case cases[] = {
      {"design file", "Logo Final.PNG", "logo-final"},
      {"no extension", "T-Shirts", "t-shirts"},
      {"only the last extension goes", "v1.2.final.psd", "v1-2-final"},
      {"a final dot alone goes", "draft.", "draft"},
      {"a leading dot is the extension", ".hidden", "item"},
      {"white space trimmed before the extension", "  Mockup.psd \t\n", "mockup"},
      {"no-break space and ideographic space trimmed",
       "\xC2\xA0"
       "Front.psd\xE3\x80\x80",
       "front"},
      {"runs collapse, ends stripped", "--Hello,   World!!--.png", "hello-world"},
      {"only separators", "---", "item"},
      {"empty", "", "item"},
      {"non-ASCII letters separate", "Caf\xC3\xA9 \xF0\x9F\x98\x80 Art.png", "caf-art"},
      {"capital I with dot lower-cases to i and a mark", "\xC4\xB0stanbul.png", "i-stanbul"},
      {"Kelvin sign lower-cases to k",
       "\xE2\x84\xAA"
       "elvin.png",
       "kelvin"},
      {"81 characters cut to 80", eighty_one, std::string(80, 'a')},
      {"cut leaves a trailing separator", std::string(79, 'a') + "-bcd", std::string(79, 'a')},
      {"exactly 80 kept", std::string(80, 'b') + ".txt", std::string(80, 'b')},
  };
  for (const auto& c : cases) EXPECT_EQ(slug(c.text), c.want) << c.name;
}

// Expected values from an independent calculation over the UTF-16 units
// (python: ord per character, high surrogate for characters beyond U+FFFF).
TEST(Naming, Fnv1a64OverUtf16Units) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t want;
  };
  // U+1F600 minus 0x10000 is 0xF600, and shifted right by 10 that is 0x3D, so the one unit hashed
  // is 0xD83D. U+1F601 gives the same unit, so the last case mixes 0xD83D in twice. The empty text
  // never enters the loop and returns the starting value.
  const Case cases[] = {
      {"empty is the offset basis", "", 0xcbf29ce484222325ULL},
      {"ASCII", "a", 0xaf63dc4c8601ec8cULL},
      {"two-byte character is one unit", "caf\xC3\xA9", 0xb538f990e85962dcULL},
      {"three-byte character is one unit",
       "\xE2\x82\xAC"
       "10",
       0x0cc1077d5761509aULL},
      {"non-BMP character counts once", "\xF0\x9F\x98\x80", 0xb03bb04c8770a9c8ULL},
      {"non-BMP between ASCII",
       "a\xF0\x9F\x98\x80"
       "b",
       0x75009316f14c2993ULL},
      {"two non-BMP characters", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81", 0xe5de870a2411a34fULL},
  };
  for (const auto& c : cases) EXPECT_EQ(fnv1a64_utf16(c.text), c.want) << c.name;
}

// The design name hashes the compact JSON dump; the front end hashes
// JSON.stringify of the same value. The two must agree character for
// character on everything a path can hold.
TEST(Naming, CompactJsonMatchesTheFrontEndsStringify) {
  // The keys are given as "z" then "a" so that a JSON type that sorts its keys would fail here.
  // The text mixes characters that need an escape with ones that must stay raw: the slash, 0x7F,
  // U+2028 and everything else beyond ASCII.
  const Json value = Json::array(
      {"a\"b\\c/d\n\r\t\b\f\x01\x1f\x7f caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8", Json{{"z", "1"}, {"a", "2"}}});
  EXPECT_EQ(to_compact_json(value),
            "[\"a\\\"b\\\\c/d\\n\\r\\t\\b\\f\\u0001\\u001f\x7f caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8\","
            "{\"z\":\"1\",\"a\":\"2\"}]");
}

TEST(Naming, JobDesignNames) {
  struct Case {
    const char* name;
    RenderJob job;
    std::string want;
  };
  // The readable part of the two-placement name, "p1-logo-final-p2-back-art", is 25 characters and
  // stays whole. With three placements the cut at 60 falls inside "second" and removes the third
  // placement entirely, yet the hash still covers all three paths, so jobs that differ only past
  // the cut get different hash input.
  const Case cases[] = {
      {"automation job: primary file name", job_of("C:\\Designs\\Logo Final.PNG"), "Logo Final.PNG"},
      {"one placement: primary file name",
       job_of("/d/Logo Final.PNG", "/m", {"/m/a.psd"}, {{"front", "/d/Logo Final.PNG"}}), "Logo Final.PNG"},
      {"design without a path: its name", job_of("Pasted.png"), "Pasted.png"},
      // [["/m/T-Shirts/Front View.psd"],{"front":"/d/Logo Final.PNG","back":"/d/Back Art.png"}]
      {"two placements",
       job_of("/d/Logo Final.PNG", "/m/T-Shirts", {"/m/T-Shirts/Front View.psd"},
              {{"front", "/d/Logo Final.PNG"}, {"back", "/d/Back Art.png"}}),
       "p1-logo-final-p2-back-art-1857b188b353d69d"},
      // [["/m/Set/a.psd","/m/Set/b.psd"],{"p1":"/d/An extremely long design file name for the front.png",
      //   "p2":"C:\\d\\Second \"quoted\" design café 😀.png","p3":"plain"}]
      {"three placements cut to 60 before the hash",
       job_of("/d/An extremely long design file name for the front.png", "/m/Set", {"/m/Set/a.psd", "/m/Set/b.psd"},
              {{"p1", "/d/An extremely long design file name for the front.png"},
               {"p2", "C:\\d\\Second \"quoted\" design caf\xC3\xA9 \xF0\x9F\x98\x80.png"},
               {"p3", "plain"}}),
       "p1-an-extremely-long-design-file-name-for-the-front-p2-secon-43ee0ff938ad8ba9"},
  };
  for (const auto& c : cases) EXPECT_EQ(job_design_name(c.job), c.want) << c.name;
}

// The design name goes through slug a second time here. A hashed name survives that unchanged: it
// has no dot to be taken for an extension, and with at most 60 characters, a "-" and 16 digits it
// reaches 77, below the slug limit of 80.
TEST(Naming, RelativeOutputPaths) {
  struct Case {
    const char* name;
    RenderJob job;
    std::string psd;
    std::string extension;
    std::string want;
  };
  // The second set path ends in a separator, which must not produce an empty set name. In the
  // third case the set path is the PSD itself, so both halves of the file name come out the same.
  const Case cases[] = {
      {"design, set and mockup", job_of("/Designs/Logo Final.PNG", "/Library/Mockups/T-Shirts"),
       "/Library/Mockups/T-Shirts/Front View.psd", "jpg", "logo-final/t-shirts__front-view.jpg"},
      {"extension as the preset writes it", job_of("C:\\Designs\\Logo Final.PNG", "C:\\Mockups\\T-Shirts\\"),
       "C:\\Mockups\\T-Shirts\\Front View.psd", "jpeg", "logo-final/t-shirts__front-view.jpeg"},
      {"PSD from outside the library is its own set", job_of("Pasted Art.png", "/tmp/Loose Mockup.psd"),
       "/tmp/Loose Mockup.psd", "png", "pasted-art/loose-mockup__loose-mockup.png"},
      {"several placements file under the design name",
       job_of("/d/Logo Final.PNG", "/m/T-Shirts", {"/m/T-Shirts/Front View.psd"},
              {{"front", "/d/Logo Final.PNG"}, {"back", "/d/Back Art.png"}}),
       "/m/T-Shirts/Front View.psd", "webp", "p1-logo-final-p2-back-art-1857b188b353d69d/t-shirts__front-view.webp"},
  };
  for (const auto& c : cases) EXPECT_EQ(relative_output_path(c.job, c.psd, c.extension), c.want) << c.name;
}

TEST(Naming, FileNamesAndMimeTypes) {
  struct NameCase {
    std::string path;
    std::string want;
  };
  // A path made of separators alone has no name and gives the empty string. Both kinds of
  // separator count on every platform, even mixed in one path.
  const NameCase names[] = {
      {"/a/b.psd", "b.psd"}, {"C:\\a\\b.psd", "b.psd"},  {"/a\\mixed/b c.psd", "b c.psd"},
      {"/a/Set/", "Set"},    {"plain.png", "plain.png"}, {"/", ""},
  };
  for (const auto& c : names) EXPECT_EQ(file_name_of(c.path), c.want) << c.path;

  struct MimeCase {
    std::string input;
    std::string want;
  };
  // Input without a dot or separator is read as an extension, so "JPEG" is looked up as ".JPEG".
  // "/d.webp/noext" has separators and is passed on whole; its only dot belongs to the folder and
  // must not decide the type.
  const MimeCase types[] = {
      {"jpg", "image/jpeg"},
      {"JPEG", "image/jpeg"},
      {"webp", "image/webp"},
      {"SVG", "image/svg+xml"},
      {"png", "image/png"},
      {"tiff", "image/png"},
      {"", "image/png"},
      {"/d/Logo.JPG", "image/jpeg"},
      {"C:\\d\\art.svg", "image/svg+xml"},
      {"/d.webp/noext", "image/png"},
  };
  for (const auto& c : types) EXPECT_EQ(mime_type_for_extension(c.input), c.want) << c.input;
}

}  // namespace
}  // namespace quillmere::batch
