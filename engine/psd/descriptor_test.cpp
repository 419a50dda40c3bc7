/*
 * Builds descriptors byte by byte, decodes them with read_descriptor and checks the JSON or the
 * error text that comes back. The first test packs items of many types into one descriptor, so an
 * item decoded with the wrong length would throw off those after it. The second feeds in damaged
 * descriptors and expects an exact message for each.
 */
#include "engine/psd/descriptor.hpp"

#include <gtest/gtest.h>

#include "engine/psd/testing/psd_builder.hpp"

namespace quillmere::engine::psd {
namespace {

using testing::Bytes;
using testing::descriptor_header;

Bytes key(const std::string& id) {
  return testing::descriptor_key(id);
}

Json decode(const Bytes& bytes) {
  ByteReader reader(bytes.data);
  return read_descriptor(reader);
}

TEST(Descriptor, EveryItemType) {
  // The count must match the items appended below; "Top " is counted by its own nested header
  // instead.
  Bytes d = descriptor_header("null", 13);
  d.bytes(key("doub").data).text("doub").f64(1.5);
  d.bytes(key("UntF").data).text("UntF").text("#Pxl").f64(2.0);
  d.bytes(key("TEXT").data).text("TEXT").unicode(u"hé");
  d.bytes(key("enum").data).text("enum").bytes(key("warpStyle").data).bytes(key("warpCustom").data);
  d.bytes(key("long").data).text("long").i32(-7);
  // 2^40 needs more than 32 bits, so a value cut to its low half would come back as 0.
  d.bytes(key("comp").data).text("comp").u64(1ull << 40);
  d.bytes(key("bool").data).text("bool").u8(1);
  d.bytes(key("VlLs").data).text("VlLs").u32(2).text("doub").f64(1).text("long").i32(2);
  d.bytes(key("tdta").data).text("tdta").u32(3).text("abc");
  d.bytes(key("type").data).text("type").unicode(u"").bytes(key("Clss").data);
  Bytes nested = descriptor_header("Rctn", 1);
  nested.bytes(key("Top ").data).text("UntF").text("#Pxl").f64(4);
  d.bytes(key("Objc").data).text("Objc").bytes(nested.data);
  d.bytes(key("obj ").data).text("obj ").u32(1).text("Idnt").u32(9);
  d.bytes(key("ObAr").data).text("ObAr").u32(16).unicode(u"").bytes(key("rationalPoint").data).u32(1);
  d.bytes(key("Hrzn").data).text("UnFl").text("#Pxl").u32(2).f64(1).f64(2);

  const Json value = decode(d);
  EXPECT_EQ(value["_class"], "null");
  EXPECT_EQ(value["doub"], 1.5);
  EXPECT_EQ(value["UntF"].dump(), R"({"units":"#Pxl","value":2.0})");
  EXPECT_EQ(value["TEXT"], "hé");
  EXPECT_EQ(value["enum"]["enum"], "warpCustom");
  EXPECT_EQ(value["long"], -7);
  EXPECT_EQ(value["comp"], 1ll << 40);
  EXPECT_EQ(value["bool"], true);
  // Comparing the dumped text shows that a double stays a double (1.0) and an integer stays an
  // integer (2).
  EXPECT_EQ(value["VlLs"].dump(), "[1.0,2]");
  EXPECT_EQ(value["tdta"]["bytes"], 3);
  EXPECT_EQ(value["type"]["class"], "Clss");
  EXPECT_EQ(value["Objc"]["Top "]["value"], 4.0);
  EXPECT_EQ(value["obj "]["reference"][0]["value"], 9);
  EXPECT_EQ(value["ObAr"]["Hrzn"]["values"].dump(), "[1.0,2.0]");
}

TEST(Descriptor, HostileInputFailsCleanly) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  Bytes unknown = descriptor_header("null", 1);
  unknown.bytes(key("what").data).text("????");
  // Promises 0x7fffffff items and supplies none, so the count has to be checked against the bytes
  // left.
  Bytes lying = descriptor_header("null", 0x7fffffff);
  Bytes long_key = descriptor_header("null", 1);
  // The key length is just below 2^32 while only twelve bytes follow; added to an offset in 32
  // bits it could wrap round to a small number.
  long_key.u32(0xfffffff0).u32(0).u32(0).u32(0);
  // Descriptors nested a thousand deep.
  Bytes deep;
  // Each round opens a descriptor inside the one before and closes none. The data also end
  // abruptly after the last "Objc", so the depth limit has to stop the read before that end is
  // reached.
  for (int i = 0; i < 1000; ++i) deep.bytes(descriptor_header("null", 1).data).bytes(key("next").data).text("Objc");
  const Case cases[] = {
      {"unknown item type", unknown, "Invalid descriptor type: ????"},
      {"count larger than the data", lying, "Invalid descriptor: count exceeds data"},
      {"key longer than the data", long_key, "Invalid descriptor: key exceeds data"},
      {"deep nesting", deep, "Invalid descriptor: nested too deeply"},
  };
  for (const auto& c : cases) {
    try {
      decode(c.bytes);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EngineError& error) {
      EXPECT_EQ(std::string(error.what()), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace quillmere::engine::psd
