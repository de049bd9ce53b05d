// The colour maps against the table the reference generator computes on its
// own, the HSL rule's cases, the maps a view's colour table is made of, and
// the colour-table rebuild: message thread only, map 0 for any index
// without a map, and a state loaded on a host thread reaching the tables
// through the message loop.
#include "display/ColourUtils.h"
#include "tests/display/display_fixture.h"

#include <climits>
#include <thread>

using namespace displaytest;

namespace
{
const juce::uint32 referenceMaps[ColourMaps::numMaps][ColourMaps::numColours] = {
#include "tests/display/fixtures/colourmaps.inc"
};

juce::Array<juce::Colour> tableOf (View& view)
{
    const juce::ScopedLock sl (view.lock);
    return view.visualisation.colourTable;
}
} // namespace

TEST (ColourMaps, EveryMapEqualsTheReferenceTable)
{
    for (int index = 0; index < ColourMaps::numMaps; ++index)
    {
        SCOPED_TRACE ("map " + std::to_string (index) + " " + ColourMaps::getMapName (index).toStdString());
        const auto map = ColourMaps::makeColourMap (index);
        ASSERT_EQ (map.size(), ColourMaps::numColours);

        for (int i = 0; i < ColourMaps::numColours; ++i)
            ASSERT_EQ (map[i].getARGB(), referenceMaps[index][i]) << "entry " << i << ": 0x" << map[i].toString();
    }
}

TEST (ColourMaps, HslRuleWorksInWholePercents)
{
    struct Row
    {
        ColourUtils::HSL hsl;
        juce::uint32 argb;
    };

    const Row rows[] = {
        { { 245.0f, 100.0f, 37.6875f }, 0xff0f00bf }, // (15, 0, 191)
        { { 0.0f, 0.0f, 50.0f }, 0xff7f7f7f },        // grey: 50 % of 255 truncated
        { { 200.0f, 0.0f, 50.0f }, 0xff7f7f7f },      { { 360.0f, 0.0f, 50.0f }, 0xff7f7f7f },
        { { 120.0f, 0.0f, 50.9f }, 0xff7f7f7f },    // the lightness is truncated to a whole percent first
        { { 100.0f, 100.0f, -12.0f }, 0xff000000 }, // negative lightness clamps to black
        { { 100.0f, 100.0f, 150.0f }, 0xffffffff }, // and above 100 to white
        { { -40.0f, 100.0f, 50.0f }, 0xffff0000 },  // a negative hue is red
        { { 400.0f, 100.0f, 50.0f }, 0xffff0000 },  // so is one above 360
        { { 120.0f, 100.0f, 50.0f }, 0xff00ff00 },    { { 240.0f, 100.0f, 50.0f }, 0xff0000ff },
    };

    for (const auto& row : rows)
    {
        const auto colour = ColourUtils::HSLtoRGB (row.hsl);
        EXPECT_EQ (colour.getARGB(), row.argb)
            << row.hsl.hue << "/" << row.hsl.saturation << "/" << row.hsl.lightness << " gave 0x" << colour.toString();
    }
}

TEST (ColourMaps, MapsStartAndEndAsDescribed)
{
    const auto defaultMap = ColourMaps::makeColourMap (0);
    EXPECT_EQ (defaultMap[0].getARGB(), 0xff000000u);
    EXPECT_EQ (defaultMap[50].getARGB(), 0xff0f00bfu);
    EXPECT_EQ (defaultMap[99].getARGB(), 0xff7affeau);

    // The peaks maps start in black, clamped from negative lightness.
    for (const int peaks : { 9, 10 })
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ (ColourMaps::makeColourMap (peaks)[i].getARGB(), 0xff000000u) << peaks << " entry " << i;

    for (int index = 0; index < ColourMaps::numMaps; ++index)
        for (const auto& colour : ColourMaps::makeColourMap (index))
            ASSERT_TRUE (colour.isOpaque()) << index;
}

TEST (ColourMaps, IndicesWithoutAMapGiveNothing)
{
    for (const int index : { ColourMaps::numMaps, -1, INT_MIN, INT_MAX })
    {
        EXPECT_TRUE (ColourMaps::makeColourMap (index).isEmpty()) << index;
        EXPECT_TRUE (ColourMaps::getMapName (index).isEmpty()) << index;
    }

    EXPECT_EQ (ColourMaps::getMapName (0), "Default");
    EXPECT_EQ (ColourMaps::getMapName (11), "Peaks B&W");
    EXPECT_EQ (ColourMaps::getMapName (13), "Default 3");
}

TEST (ColourMaps, TheSameIndexTwiceGivesIdenticalTables)
{
    for (int index = 0; index < ColourMaps::numMaps; ++index)
        EXPECT_TRUE (sameColours (ColourMaps::makeColourMap (index), ColourMaps::makeColourMap (index))) << index;
}

//==============================================================================
// A view's colour table

using ViewColourTable = Views;

TEST_F (ViewColourTable, MapZeroWithItsLowestEntriesFadedIn)
{
    for (auto* view : { top.get(), side.get() })
    {
        const auto table = tableOf (*view);
        const auto map = ColourMaps::makeColourMap (0);
        ASSERT_EQ (table.size(), ColourMaps::numColours);

        const juce::uint8 alphas[] = { 0x00, 0x2a, 0x55, 0x7f, 0xaa, 0xd5 };
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ (table[i].getAlpha(), alphas[i]) << i;
            EXPECT_EQ (table[i].getARGB() & 0xffffffu, map[i].getARGB() & 0xffffffu) << i;
        }

        EXPECT_EQ (table[0].getARGB(), 0x00000000u);

        for (int i = 6; i < ColourMaps::numColours; ++i)
            ASSERT_EQ (table[i].getARGB(), map[i].getARGB()) << i;
    }

    // The ramp keeps a map's own colour where entry 0 is not black.
    side->rebuildColourMap (8);
    EXPECT_EQ (tableOf (*side)[0].getARGB(), 0x00010d1eu);
    EXPECT_TRUE (sameColours (tableOf (*side), rampedMap (8)));
}

TEST_F (ViewColourTable, IndicesWithoutAMapGiveMapZero)
{
    for (const int index : { 14, -1, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (index);
        top->rebuildColourMap (5);
        ASSERT_TRUE (sameColours (tableOf (*top), rampedMap (5)));

        top->rebuildColourMap (index);
        EXPECT_TRUE (sameColours (tableOf (*top), rampedMap (0)));

        top->rebuildColourMap (5);
        EXPECT_TRUE (top->visualisation.makeColourMap (index));
        EXPECT_TRUE (sameColours (tableOf (*top), rampedMap (0)));
    }
}

TEST_F (ViewColourTable, OtherThreadsChangeNothing)
{
    top->rebuildColourMap (3);
    const auto before = tableOf (*top);
    bool returned = true;

    std::thread elsewhere (
        [&]
        {
            top->rebuildColourMap (7);
            returned = top->visualisation.makeColourMap (7);
        });
    elsewhere.join();

    EXPECT_FALSE (returned);
    EXPECT_TRUE (sameColours (tableOf (*top), before));
}

// A host that loads on its own thread while the message thread is busy
// elsewhere: the load is done on the host thread once the message thread
// has kept it waiting, but the tables change only when the message loop
// runs again, and then to the loaded map.
TEST_F (ViewColourTable, StateLoadedOnAHostThreadReachesTheTablesThroughTheMessageLoop)
{
    processor->colourMapIndex = 6;
    const auto saved = proctest::save (*processor);
    processor->colourMapIndex = 0;
    top->rebuildColourMap (0);
    side->rebuildColourMap (0);

    std::thread host ([&] { proctest::load (*processor, saved); });
    host.join();

    EXPECT_EQ (processor->colourMapIndex.load(), 6);
    EXPECT_TRUE (sameColours (tableOf (*top), rampedMap (0)));
    EXPECT_TRUE (sameColours (tableOf (*side), rampedMap (0)));

    EXPECT_TRUE (guitest::pumpUntil (
        [&] { return sameColours (tableOf (*top), rampedMap (6)) && sameColours (tableOf (*side), rampedMap (6)); },
        5000));
}

// A load on the message thread applies the map to both views at once.
TEST_F (ViewColourTable, StateLoadedOnTheMessageThreadAppliesAtOnce)
{
    processor->colourMapIndex = 12;
    const auto saved = proctest::save (*processor);
    processor->colourMapIndex = 0;
    top->rebuildColourMap (0);
    side->rebuildColourMap (0);

    proctest::load (*processor, saved);
    EXPECT_TRUE (sameColours (tableOf (*top), rampedMap (12)));
    EXPECT_TRUE (sameColours (tableOf (*side), rampedMap (12)));
}
