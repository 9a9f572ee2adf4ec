// The tablet over a fake source: availability, the context and its
// enabling, the first-packet rule with the queue drained, and the pressure of
// a packet, also from axes that cannot give one.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "items/WinTablet.h"
#include "tests/items/FakeHost.h"

TEST(WinTablet, PressureIsTheShareOfTheAxisRangeAndOneWhereThereIsNoRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double Raw, Min, Max;
    float Expect;
  } cases[] = {
      {0.5, 0, 1, 0.5f},
      {512, 0, 1024, 0.5f},
      {150, 100, 200, 0.5f},
      {0, 0, 1023, 0.0f},
      {1023, 0, 1023, 1.0f},
      {-3, 0, 1, 0.0f},     // below the axis
      {1500, 0, 1023, 1.0f}, // above it
      // No range: the mouse's pressure, never a division by zero.
      {5, 5, 5, 1.0f},
      {0, 0, 0, 1.0f},
      {0.3, 1, 0, 1.0f},  // a reversed axis
      {nan, 0, 1, 1.0f},
      {0.5, nan, 1, 1.0f},
      {0.5, 0, nan, 1.0f},
      {0.5, 0, inf, 1.0f},
      {0.5, -inf, 1, 1.0f},
      {inf, 0, 1, 1.0f},
      {-inf, 0, 1, 0.0f},
  };
  for (const Case& c : cases) {
    const float p = WinTablet::NormalPressure(c.Raw, c.Min, c.Max);
    EXPECT_FALSE(std::isnan(p)) << c.Raw << " " << c.Min << " " << c.Max;
    EXPECT_FLOAT_EQ(p, c.Expect) << c.Raw << " " << c.Min << " " << c.Max;
  }
}

TEST(WinTablet, AContextQueuesWhileEnabledAndTheFirstPacketIsReadTheRestDropped) {
  TFakeTablet source;
  TTablet tablet(&source);
  EXPECT_TRUE(tablet.Available);
  EXPECT_FALSE(tablet.Enabled);
  EXPECT_FALSE(tablet.Context);

  // Enabling without a context only records the wish; opening applies it.
  tablet.SetEnabled(true);
  EXPECT_TRUE(source.EnableCalls.empty());
  tablet.Open();
  EXPECT_TRUE(source.Enabled);

  TTabletPacket p;
  EXPECT_FALSE(tablet.ReadFirstPacket(p));  // nothing queued
  source.Put(10, 20, 0.25);
  source.Put(11, 21, 0.5);
  source.Put(12, 22, 0.75);
  ASSERT_TRUE(tablet.ReadFirstPacket(p));
  EXPECT_EQ(p.X, 10);
  EXPECT_EQ(p.Y, 20);
  EXPECT_EQ(p.Pressure, 0.25);
  EXPECT_TRUE(source.Queue.empty());
  EXPECT_EQ(source.Taken, 3);

  // Disabled, nothing is read.
  tablet.SetEnabled(false);
  EXPECT_FALSE(source.Enabled);
  source.Put(1, 1, 1);
  EXPECT_FALSE(tablet.ReadFirstPacket(p));
  tablet.SetEnabled(true);
  tablet.Close();
  EXPECT_FALSE(source.Enabled);
  EXPECT_FALSE(tablet.Context);
  source.Put(1, 1, 1);
  EXPECT_FALSE(tablet.ReadFirstPacket(p));

  // The tablet closes its context when it goes.
  tablet.Open();
  {
    TTablet other(&source);
    other.SetEnabled(true);
    other.Open();
    EXPECT_TRUE(source.Enabled);
  }
  EXPECT_FALSE(source.Enabled);
}

TEST(WinTablet, WithoutASourceThatAnswersItStaysUnavailable) {
  TTablet none(nullptr);
  EXPECT_FALSE(none.Available);
  none.SetEnabled(true);
  none.Open();
  TTabletPacket p;
  EXPECT_FALSE(none.ReadFirstPacket(p));
  EXPECT_FALSE(none.Enabled);

  TFakeTablet silent;
  silent.Answers = false;
  silent.Put(1, 2, 0.5);
  TTablet quiet(&silent);
  EXPECT_FALSE(quiet.Available);
  quiet.SetEnabled(true);
  quiet.Open();
  EXPECT_FALSE(quiet.ReadFirstPacket(p));
  EXPECT_TRUE(silent.EnableCalls.empty());
  EXPECT_EQ(silent.Queue.size(), 1u);
}
