/*
 * Checks the texts of ids, the colours picked for them, and the ordering and length counting of
 * names. Most checks compare fixed inputs with fixed results; the id made from the real clock and
 * random source is checked for its shape only.
 */
#include "core/collections/collection_id.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "core/collections/collection_colour.hpp"
#include "core/collections/collection_names.hpp"

namespace quillmere::collections {
namespace {

TEST(CollectionId, NewIdsAreTimeAndRandomInBase36) {
  struct Case {
    std::int64_t now_ms;
    std::uint32_t random;
    std::string want;
  };
  // Random values may run past 36^6: 4294967295 leaves 2118184959, written z141z3. A time of -36
  // is "-" followed by 10, hence two dashes in a row.
  const Case cases[] = {
      {0, 0, "c-0-000000"},
      {35, 35, "c-z-00000z"},
      {36, 36, "c-10-000010"},
      {1700000000000, 123456, "c-loyw3v28-002n9c"},
      {1700000000000, 2176782336u, "c-loyw3v28-000000"},  // 36^6 wraps to 0
      {1700000000000, 4294967295u, "c-loyw3v28-z141z3"},
      {-36, 1, "c--10-000001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(new_collection_id(c.now_ms, c.random), c.want) << c.now_ms << " " << c.random;
    // A negative time gives a valid id too, since "-" is an id character.
    EXPECT_TRUE(is_valid_collection_id(c.want)) << c.want;
  }
  const std::string fresh = new_collection_id();
  // "c-", the time in base 36 (8 digits and more since 1973), "-", 6 digits.
  const auto base36 = [](std::string_view digits) {
    return !digits.empty() && digits.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") == std::string::npos;
  };
  // The last dash starts the random part, which has no dash of its own; `dash` less the two
  // characters of "c-" is the length of the time.
  const auto dash = fresh.rfind('-');
  ASSERT_EQ(fresh.rfind("c-", 0), 0u) << fresh;
  ASSERT_NE(dash, std::string::npos) << fresh;
  EXPECT_GE(dash - 2, 8u) << fresh;
  EXPECT_TRUE(base36(std::string_view(fresh).substr(2, dash - 2))) << fresh;
  EXPECT_EQ(fresh.size() - dash - 1, 6u) << fresh;
  EXPECT_TRUE(base36(std::string_view(fresh).substr(dash + 1))) << fresh;
  EXPECT_TRUE(is_valid_collection_id(fresh)) << fresh;
}

TEST(CollectionId, Validity) {
  // 64 characters is the longest id allowed; the 65 in the next list are one too many.
  for (const std::string& id :
       std::vector<std::string>{"a", "Z", "0", "_", "-", "c-lx2k9a1b-00a1b2", std::string(64, 'x')})
    EXPECT_TRUE(is_valid_collection_id(id)) << id;
  for (const std::string& id :
       std::vector<std::string>{"", " a", "a b", "a.b", "a/b", "é", "a\n", std::string(65, 'x')})
    EXPECT_FALSE(is_valid_collection_id(id)) << id;
}

// Expected values from a separate FNV-1a over the UTF-16 code units.
TEST(CollectionColour, HashOfTheUtf16UnitsPicksTheColour) {
  struct Case {
    std::string id;
    std::string want;
  };
  const Case cases[] = {
      {"", "#2b9be0"},
      {"a", "#8a5cf6"},
      {"b", "#2b9be0"},
      {"c", "#5b6cff"},
      {"shirts", "#12907f"},
      {"Tees_2024", "#d9488f"},
      {"c-lx2k9a1b-00a1b2", "#12907f"},
      {"\xC3\xA9", "#8a5cf6"},            // é: one unit, not its two UTF-8 bytes
      {"\xCE\xA9mega", "#5b6cff"},        // Ωmega
      {"x\xF0\x9F\x98\x80y", "#e0803a"},  // x😀y: the emoji is two surrogate units
  };
  for (const Case& c : cases) EXPECT_EQ(collection_colour(c.id), c.want) << c.id;
}

TEST(CollectionNames, ListingOrderIsByTrimmedLowerCaseNameThenId) {
  // Ids a and b both have the trimmed, lower-cased name alpha, and c and d share ärmel, so the id
  // decides within each pair; list order alone would put b before a.
  const std::vector<Collection> collections = {
      {"z", "beta", {}},  {"b", " Alpha", {}}, {"a", "alpha ", {}}, {"c", "Ärmel", {}},
      {"d", "ärmel", {}}, {"e", "Zeta", {}},   {"f", "10", {}},     {"g", "_x", {}},
  };
  std::vector<std::string> ids;
  for (const Collection& c : sorted_collections(collections)) ids.push_back(c.id);
  // Code point order of the lower-cased names: digits, "_", ASCII letters, other letters.
  EXPECT_EQ(ids, (std::vector<std::string>{"f", "g", "a", "b", "z", "e", "c", "d"}));
}

TEST(CollectionNames, CharactersAreCodePoints) {
  EXPECT_EQ(character_count(""), 0u);
  EXPECT_EQ(character_count("abc"), 3u);
  EXPECT_EQ(character_count("\xC3\xA4\xE4\xB8\xAD\xF0\x9F\x98\x80"), 3u);  // ä中😀
  // The stray byte counts as one character. The literal is split because "b" would otherwise be
  // read as a further hex digit of the escape.
  EXPECT_EQ(character_count("a\xFF"
                            "b"),
            3u);
}

}  // namespace
}  // namespace quillmere::collections
