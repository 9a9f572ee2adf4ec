/*
 * Checks the lookup of named byte strings in a store the calls share, so the expected miss on
 * "Palette" has to run before the first Add.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Resources.h"

TEST(Resources, FoundByNameWithoutRegardToCase) {
  std::string bytes = "untouched";
  EXPECT_FALSE(Resources::Find("Palette", bytes));
  EXPECT_FALSE(Resources::Find("", bytes));
  EXPECT_EQ(bytes, "untouched");

  // The explicit length 3 keeps the zero byte; built from the literal alone, the string would end
  // after "P".
  Resources::Add("Palette", std::string("P\0X", 3));
  ASSERT_TRUE(Resources::Find("PALETTE", bytes));
  EXPECT_EQ(bytes, std::string("P\0X", 3));
  Resources::Add("palette", "new");
  ASSERT_TRUE(Resources::Find("Palette", bytes));
  EXPECT_EQ(bytes, "new");
  const auto names = Resources::Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "palette"), 1);

  // Names are words, never paths.
  EXPECT_FALSE(Resources::Find("../Palette", bytes));
  EXPECT_FALSE(Resources::Find("/etc/passwd", bytes));
}
