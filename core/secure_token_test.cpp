/*
 * Checks the form and distinctness of generated tokens and the results of the comparison, but not
 * its timing.
 */
#include "core/secure_token.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quillmere {
namespace {

TEST(SecureToken, SixtyFourHexDigitsAndNeverRepeated) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string token = make_secure_token();
    ASSERT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    // insert reports false in `second` when the set already holds the token, so a repeat within
    // the 100 rounds fails here.
    EXPECT_TRUE(seen.insert(token).second);
  }
}

TEST(SecureToken, Comparison) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"abc", "abc", true}, {"abc", "abd", false}, {"abc", "ab", false},
      {"", "", true},       {"", "a", false},      {"Abc", "abc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace quillmere
