// The router's copy of the track-to-pin map: current only at the version it was made at.
#include "splitter/track_pin_cache.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(TrackPinCacheTest, ACopyServesItsVersionOnlyAndARefillReplacesIt) {
    // Stand-ins: the cache never dereferences its pins.
    alignas(8) char pins[2];
    auto* audio = reinterpret_cast<CBaseSplitterOutputPin*>(&pins[0]);
    auto* video = reinterpret_cast<CBaseSplitterOutputPin*>(&pins[1]);
    TrackPinCache cache;
    EXPECT_FALSE(cache.IsCurrent(0)) << "never filled";
    cache.Refill(std::map<DWORD, CBaseSplitterOutputPin*>{{8, audio}, {9, video}}, 3);
    EXPECT_TRUE(cache.IsCurrent(3));
    EXPECT_FALSE(cache.IsCurrent(4)) << "the pins changed since";
    EXPECT_EQ(cache.Find(8), audio);
    EXPECT_EQ(cache.Find(9), video);
    EXPECT_EQ(cache.Find(18), nullptr);
    cache.Refill(std::map<DWORD, CBaseSplitterOutputPin*>{{9, audio}}, 4);
    EXPECT_EQ(cache.Find(8), nullptr) << "a pin removed by the reconnection is gone";
    EXPECT_EQ(cache.Find(9), audio);
}

} // namespace
