#include "core/collections/collections_file.hpp"
#include "core/collections/testing/describe.hpp"

#include <gtest/gtest.h>

namespace quillmere::collections {
namespace {

using testing::describe;

TEST(CollectionsFile, ReadingNormalises) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  const std::string long_name(130, 'n');
  const Case cases[] = {
      {"no text", "", ""},
      {"blank text", " \n\t ", ""},
      {"not an object", "[1,2]", ""},
      {"no collections list", R"({"version":1})", ""},
      {"collections not a list", R"({"version":1,"collections":{"id":"a"}})", ""},
      {"a clean file", R"({"version":1,"collections":[{"id":"a","name":"Shirts","psds":["Tees/x.psd"]}]})",
       "a=Shirts[Tees/x.psd]"},
      {"same name ignoring case and blanks keeps the first",
       R"({"collections":[{"id":"a","name":"Shirts","psds":[]},{"id":"b","name":"  shirts ","psds":["x.psd"]}]})",
       "a=Shirts[]"},
      {"non-ASCII names compare ignoring case",
       R"({"collections":[{"id":"a","name":"Ärmel"},{"id":"b","name":"ärmel"},{"id":"c","name":"Émile"}]})",
       "a=Ärmel[]; c=Émile[]"},
      {"names are trimmed", R"({"collections":[{"id":"a","name":"\t Mugs  "}]})", "a=Mugs[]"},
      {"a name over 120 characters is kept", R"({"collections":[{"id":"a","name":")" + long_name + R"("}]})",
       "a=" + long_name + "[]"},
      {"repeated id keeps the first",
       R"({"collections":[{"id":"a","name":"One"},{"id":"a","name":"Two"},{"id":"A","name":"Three"}]})",
       "a=One[]; A=Three[]"},
      {"entries that are not objects", R"({"collections":[1,"a",null,[],{"id":"k","name":"Kept"}]})", "k=Kept[]"},
      {"invalid ids",
       R"({"collections":[{"id":"","name":"1"},{"id":"a b","name":"2"},{"id":"a.b","name":"3"},{"id":7,"name":"4"},)"
       R"({"name":"5"},{"id":"é","name":"6"},{"id":")" +
           std::string(65, 'x') + R"(","name":"7"},{"id":")" + std::string(64, 'x') +
           R"(","name":"8"},)"
           R"({"id":"Az09_-","name":"9"}]})",
       std::string(64, 'x') + "=8[]; Az09_-=9[]"},
      {"names that are missing, not text or blank",
       R"({"collections":[{"id":"a"},{"id":"b","name":3},{"id":"c","name":"  "},{"id":"d","name":""},)"
       R"({"id":"e","name":"ok"}]})",
       "e=ok[]"},
      {"a dropped entry does not reserve its id or name",
       R"({"collections":[{"id":"a","name":" "},{"id":"a","name":"x"},{"id":"b bad","name":"y"},{"id":"b","name":"y"}]})",
       "a=x[]; b=y[]"},
      {"psds that are not a list", R"({"collections":[{"id":"a","name":"x","psds":"a.psd"}]})", "a=x[]"},
      {"psd paths are normalised",
       R"({"collections":[{"id":"a","name":"x","psds":["./a//b.psd","Tees/../x.psd","c\\d.psd","/e/./f.psd/",)"
       R"(3,null,"",".","..","  ","g/h.psd"]}]})",
       "a=x[a/b.psd,c/d.psd,e/f.psd,  ,g/h.psd]"},
      {"repeated psds ignoring case keep the first",
       R"({"collections":[{"id":"a","name":"x","psds":["A.psd","a.psd","Sets/Ä.psd","sets\\ä.psd","b.psd"]}]})",
       "a=x[A.psd,Sets/Ä.psd,b.psd]"},
      {"psds repeat across collections",
       R"({"collections":[{"id":"a","name":"x","psds":["p.psd"]},)"
       R"({"id":"b","name":"y","psds":["P.psd"]}]})",
       "a=x[p.psd]; b=y[P.psd]"},
  };
  for (const Case& c : cases) {
    const auto file = parse_collections(c.text);
    ASSERT_TRUE(file.ok()) << c.name << ": " << file.error();
    EXPECT_EQ(file.value().version, 1) << c.name;
    EXPECT_EQ(describe(file.value()), c.want) << c.name;
  }
}

TEST(CollectionsFile, TextThatIsNotJsonFailsNamingTheFile) {
  for (const char* text : {R"({"version":1,"collections":[)", "collections", "{} x"}) {
    const auto file = parse_collections(text);
    ASSERT_FALSE(file.ok()) << text;
    const std::string prefix = "collections.json is not valid JSON (";
    EXPECT_EQ(file.error().rfind(prefix, 0), 0u) << file.error();
    EXPECT_GT(file.error().size(), prefix.size() + 1) << "the parser's message is missing: " << file.error();
    EXPECT_EQ(file.error().back(), ')') << file.error();
    EXPECT_EQ(file.error().find("[json.exception"), std::string::npos) << file.error();
  }
}

TEST(CollectionsFile, WritesTwoSpaceJsonWithAFinalLineBreak) {
  const CollectionsFile file{1, {{"c-1", "Shirts \"2024\"", {"Tees/a.psd", "Mugs/Ä b.psd"}}, {"c-2", "Empty", {}}}};
  EXPECT_EQ(serialize_collections(file),
            "{\n"
            "  \"version\": 1,\n"
            "  \"collections\": [\n"
            "    {\n"
            "      \"id\": \"c-1\",\n"
            "      \"name\": \"Shirts \\\"2024\\\"\",\n"
            "      \"psds\": [\n"
            "        \"Tees/a.psd\",\n"
            "        \"Mugs/Ä b.psd\"\n"
            "      ]\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"c-2\",\n"
            "      \"name\": \"Empty\",\n"
            "      \"psds\": []\n"
            "    }\n"
            "  ]\n"
            "}\n");
  EXPECT_EQ(serialize_collections(CollectionsFile{}), "{\n  \"version\": 1,\n  \"collections\": []\n}\n");
}

TEST(CollectionsFile, WrittenTextReadsBackUnchanged) {
  const std::string text =
      R"({"version":1,"collections":[{"id":"b","name":" Mugs ","psds":["x\\y.psd","X/Y.psd"]},{"id":"a","name":"Tees"}]})";
  const auto first = parse_collections(text);
  ASSERT_TRUE(first.ok());
  const std::string written = serialize_collections(first.value());
  const auto second = parse_collections(written);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(serialize_collections(second.value()), written);
  EXPECT_EQ(describe(second.value()), "b=Mugs[x/y.psd]; a=Tees[]");
}

}  // namespace
}  // namespace quillmere::collections
