/*
 * Checks how kind words resolve to item classes and how attribute lists turn into script text. The
 * first test resets the registry, registers kinds in a set order and creates items through the
 * classes it finds. The second needs no registry and works on attribute lists alone.
 */
#include <gtest/gtest.h>

#include "items/Quelda.h"
#include "tests/items/TestKinds.h"

namespace {

// A second class answering to the same word: the first registered wins.
class TOtherCel : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "QLDCEL"; }
  std::string_view ClassKind() const override { return StaticKind(); }
};

} // namespace

TEST(QueldaRegistry, FindsKindsWithoutRegardToCase) {
  TQuelda::ResetRegistry();
  ASSERT_EQ(TQuelda::RegisteredClasses().size(), 1u);
  EXPECT_EQ(&TQuelda::FindClass("quelde"), &TQueldaClass::Of<TQuelda>());
  // An unregistered word yields the null class, not a null pointer, so New can still be called on
  // the result.
  EXPECT_EQ(&TQuelda::FindClass("QldMat"), &TQueldaClass::Of<TNullClass>());

  // Kinds registered after a lookup are found too.
  TQuelda::RegisterClass<TQldMat>();
  TQuelda::RegisterClass<TQldCel>();
  TQuelda::RegisterClass<TOtherCel>();
  EXPECT_EQ(&TQuelda::FindClass("qldcel"), &TQueldaClass::Of<TQldCel>());
  // Kind gives the class's own spelling, not the one searched for.
  EXPECT_EQ(TQuelda::FindClass("QLDMAT").Kind(), "QldMat");

  const TQueldaClass& none = TQuelda::FindClass("Nothing");
  EXPECT_EQ(&none, &TQueldaClass::Of<TNullClass>());
  EXPECT_EQ(none.Kind(), "Null");
  EXPECT_EQ(none.New()->ClassKind(), "Null");

  auto cel = TQuelda::FindClass("QldCel").New();
  EXPECT_EQ(cel->ClassKind(), "QldCel");
  EXPECT_TRUE(TQueldaClass::Of<TQldMat>().IsClassOf(cel.get()));
  EXPECT_TRUE(TQueldaClass::Of<TQuelda>().IsClassOf(cel.get()));
  // The test runs one way: a derived item belongs to its base classes, but a plain base item is no
  // TQldCel.
  EXPECT_FALSE(TQueldaClass::Of<TQldCel>().IsClassOf(TQuelda::New().get()));

  TQuelda::ResetRegistry();
  EXPECT_EQ(&TQuelda::FindClass("QldCel"), &TQueldaClass::Of<TNullClass>());
}

TEST(QueldaAttributes, SetGetAndScript) {
  TAtrb a;
  a.SetValue("Stem", "s1");
  a.SetValue("key", "two words");
  EXPECT_EQ(a.GetValue("STEM"), "s1");
  EXPECT_EQ(a.GetValue("none"), "");
  a.SetValue("stem", "s2");  // a changed value moves to the end
  // Setting "stem" replaced "Stem" along with its spelling, leaving key first.
  EXPECT_EQ(a.GetScript(), "atrb(key,\"two words\");atrb(stem,\"s2\");");
  a.SetValue("KEY", "");  // an empty value removes
  EXPECT_EQ(a.Count(), 1);
  a.SetValue("", "nameless");  // kept, but never written
  EXPECT_EQ(a.GetScript(), "atrb(stem,\"s2\");");

  TAtrb bad;
  bad.SetValue("k", "say \"hi\"");
  // SetValue accepts the inner quote; only writing the script throws.
  EXPECT_THROW(bad.GetScript(), EQuelde);
  TAtrb badName;
  badName.SetValue("two words", "v");
  EXPECT_THROW(badName.GetScript(), EQuelde);
}
