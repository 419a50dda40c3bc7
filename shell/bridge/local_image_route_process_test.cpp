// Library previews through the bridge of a real serve-mode desktop: which
// files GET /files hands out, with which headers, and when it answers 304.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/test_support/temp_dir.hpp"
#include "shell/testing/desktop_process.hpp"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using shell::testing::ServingDesktop;

// Written out again rather than shared with the route, so a change of the policy there fails here.
constexpr const char* kPolicy = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

// What the front end's previewUrlForPath does.
std::string preview_url(const std::string& path) {
  std::string url = "/files?path=";
  // Taken as unsigned because std::isalnum is undefined for negative values and the shift below
  // needs an index from 0 to 15. Non-ASCII letters are encoded byte by byte: "Ü" in UTF-8 becomes
  // "%C3%9C", and a slash becomes "%2F".
  for (const unsigned char c : path) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      url.push_back(static_cast<char>(c));
    } else {
      static const char* digits = "0123456789ABCDEF";
      url += {'%', digits[c >> 4], digits[c & 15]};
    }
  }
  return url;
}

// The stream is a temporary, so the file is written out and closed when this returns. An existing
// file is replaced.
void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(LocalImageRoute, ServesOnlyRegularImageFilesWithTheirTypeAndASandbox) {
  test::TempDir data, files;
  // The 17 bytes include the zero that ends the literal, so the body comparison also covers a zero
  // byte.
  const std::string png("\x89PNG\r\n\x1a\n-pixels-", 17);
  write(files / "Photo Ünïcode.PNG", png);
  write(files / "mark.svg", "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>");
  write(files / "notes.txt", "text");
  write(files / "linked-target.webp", "RIFF----WEBP");
  // The route's checks follow symbolic links, so the link counts as the regular file it points to.
  fs::create_symlink(files / "linked-target.webp", files / "link.webp");
  fs::create_directory(files / "folder.png");
  // Nothing ever writes to this FIFO: a route that opened it in the ordinary way would wait for a
  // writer and not answer.
  ASSERT_EQ(::mkfifo((files / "pipe.jpg").c_str(), 0600), 0);
  ServingDesktop desktop(data.path());

  struct Case {
    std::string label;
    std::string url;
    bool with_token;
    int status;
    std::string content_type;  // empty: not checked
    std::string body;          // the whole body when status is 200
  };
  // The FIFO and the folder carry served extensions, so the kind of file is what refuses them. The
  // path with a line break ends in ".png" for the same reason: the extension check alone would let
  // it through.
  const Case cases[] = {
      {"png, name in any case", preview_url((files / "Photo Ünïcode.PNG").string()), true, 200, "image/png", png},
      {"svg", preview_url((files / "mark.svg").string()), true, 200, "image/svg+xml",
       "<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>"},
      {"link to an image", preview_url((files / "link.webp").string()), true, 200, "image/webp", "RIFF----WEBP"},
      {"FIFO", preview_url((files / "pipe.jpg").string()), true, 404, "", ""},
      {"folder", preview_url((files / "folder.png").string()), true, 404, "", ""},
      {"other extension", preview_url((files / "notes.txt").string()), true, 404, "", ""},
      {"missing", preview_url((files / "gone.jpeg").string()), true, 404, "", ""},
      {"relative", preview_url("mark.svg"), true, 404, "", ""},
      {"control character", preview_url((files / "mark.svg").string() + "\n.png"), true, 404, "", ""},
      {"no path", "/files", true, 404, "", ""},
      {"no token", preview_url((files / "mark.svg").string()), false, 401, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto res = desktop.get(c.url, c.with_token);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    // Checked before the status is looked at, because refusals must carry these headers too, the
    // 401 without a token included.
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), kPolicy);
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    if (c.status != 200) {
      // The word occurs in mark.svg, which two of the refused requests name; its content must not
      // slip into their answers.
      EXPECT_EQ(res->body.find("alert"), std::string::npos);
      continue;
    }
    EXPECT_EQ(res->get_header_value("Content-Type"), c.content_type);
    EXPECT_EQ(res->body, c.body);
    EXPECT_EQ(res->get_header_value("Cache-Control"), "private, no-cache");
    EXPECT_EQ(res->get_header_value_count("Cache-Control"), 1u);
  }
}

TEST(LocalImageRoute, AnUnchangedFileAnswers304AndAChangedOneIsSentAgain) {
  test::TempDir data, files;
  const fs::path image = files / "preview.jpg";
  write(image, "first-version");
  ServingDesktop desktop(data.path());
  httplib::Client client("127.0.0.1", desktop.port());
  // An empty tag sends no If-None-Match at all, as on a first visit.
  const auto get = [&](const std::string& etag) {
    httplib::Headers headers{{"X-Quillmere-Token", desktop.token()}};
    if (!etag.empty()) headers.emplace("If-None-Match", etag);
    return client.Get(preview_url(image.string()).c_str(), headers);
  };

  const auto first = get("");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);
  const std::string etag = first->get_header_value("ETag");
  ASSERT_FALSE(etag.empty());

  struct Case {
    std::string label;
    std::string if_none_match;
    int status;
  };
  // "first-version" is 13 bytes long, so the tag "13-1" has the right size and a wrong time and
  // must not match. The second case hides the right tag behind another one and marks it as weak.
  const Case cases[] = {
      {"same tag", etag, 304},
      {"tag among others", "\"1-2\", W/" + etag, 304},
      {"other tag", "\"13-1\"", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto res = get(c.if_none_match);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->get_header_value("ETag"), etag);
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), kPolicy);
    // A 304 has no body; the client is expected to use the copy it holds.
    EXPECT_EQ(res->body, c.status == 200 ? "first-version" : "");
  }

  // Same size, new content: the modification time alone changes the tag.
  write(image, "other-version");
  // Sends the old tag on purpose: "other-version" also has 13 bytes, so a tag made from the size
  // alone would wrongly give a 304.
  const auto changed = get(etag);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, "other-version");
  EXPECT_NE(changed->get_header_value("ETag"), etag);
}

}  // namespace
}  // namespace quillmere
