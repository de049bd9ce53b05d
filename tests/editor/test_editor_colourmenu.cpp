// The colour-map menu of the advanced panel, headless: the spot that opens
// it (the show function is recorded, as a menu shown without a display
// crashes the framework), the built menu with its 14 items and its look and
// feel, an item's drawing, and the answer that changes the map of both real
// sound-field views, or nothing for dismissals, bad results and a panel that
// is gone.
#include "panels_fixture.h"

#include "display/ColourMaps.h"
#include "display/OpenGLComponent.h"
#include "display/PolarComponent.h"

using edtest::mouseEvent;

namespace
{
using Panel = QuonAdvancedPanelComponent;

const char* const mapNames[] = { "Default",     "Meters",    "Perula",    "Plasma",   "Gold Flare",
                                 "Rain Forest", "Neon",      "Argon",     "Xenon",    "Peaks Green",
                                 "Peaks Blue",  "Peaks B&W", "Default 2", "Default 3" };

class ColourMenu : public edtest::PanelsFixture
{
protected:
    // A mouse-up at a point of the panel, delivered where the panel's hit
    // test sends it.
    void mouseUpAt (juce::Point<float> inPanel)
    {
        auto* target = advanced->getComponentAt (inPanel.toInt());
        ASSERT_NE (target, nullptr);
        const auto p = target->getLocalPoint (advanced.get(), inPanel);
        target->mouseUp (mouseEvent (*target, p, p));
    }

    struct Item
    {
        int id;
        ColourMapMenuItem* component;
        bool enabled;
        bool triggeredAutomatically;
    };

    static std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();
            auto* custom = dynamic_cast<ColourMapMenuItem*> (item.customComponent.get());
            items.push_back ({ item.itemID, custom, item.isEnabled,
                               item.customComponent != nullptr && item.customComponent->isTriggeredAutomatically() });
        }
        return items;
    }

    // Whether a view's ring colours are map `index` (the lowest entries'
    // alpha aside, which the view ramps).
    static bool holdsMap (const SurroundDisplayComponent& view, int index)
    {
        const auto expected = ColourMaps::makeColourMap (index);
        const auto& table = view.visualisation.colourTable;
        if (table.size() != expected.size())
            return false;
        for (int i = 0; i < table.size(); ++i)
            if ((table[i].getARGB() & 0xffffffu) != (expected[i].getARGB() & 0xffffffu))
                return false;
        return true;
    }
};
} // namespace

//==============================================================================
// A mouse-up inside the 18 x 18 spot opens the menu (left and top edges
// included, right and bottom excluded); anywhere else, the wordmark
// included, nothing opens.
TEST_F (ColourMenu, TheHotspotOpensIt)
{
    openAdvanced();
    struct Row
    {
        juce::Point<float> at;
        bool opens;
    };
    const Row rows[] = {
        { { 634.0f, 58.0f }, true },  { { 651.9f, 75.9f }, true },  { { 640.0f, 60.0f }, true },
        { { 652.0f, 60.0f }, false }, { { 640.0f, 76.0f }, false }, { { 633.9f, 60.0f }, false },
        { { 600.0f, 30.0f }, false }, { { 125.0f, 46.0f }, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.at.toString());
        advanced->shownMenus.clear();
        mouseUpAt (row.at);
        EXPECT_EQ (advanced->shownMenus.size(), row.opens ? 1u : 0u);
    }
}

// One enabled sub-menu, "Colour Map", with the 14 maps in order, each
// drawn by its own item, current only at colourMapIndex; the menu has the
// panel's look and feel.
TEST_F (ColourMenu, TheBuiltMenu)
{
    openAdvanced();
    processor.colourMapIndex.store (5);
    const auto menu = advanced->buildColourMapMenu();

    juce::PopupMenu::MenuItemIterator top (menu);
    ASSERT_TRUE (top.next());
    const auto& entry = top.getItem();
    EXPECT_EQ (entry.text, "Colour Map");
    EXPECT_TRUE (entry.isEnabled);
    EXPECT_FALSE (entry.isTicked);
    EXPECT_EQ (entry.image, nullptr);
    ASSERT_NE (entry.subMenu, nullptr);
    EXPECT_FALSE (top.next()) << "one entry only";

    const auto items = itemsOf (*entry.subMenu);
    ASSERT_EQ (items.size(), 14u);
    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE (i);
        const auto& item = items[(size_t) i];
        EXPECT_EQ (item.id, i + 1);
        ASSERT_NE (item.component, nullptr);
        EXPECT_EQ (item.component->name, mapNames[i]);
        EXPECT_EQ (item.component->isCurrent, i == 5);
        EXPECT_TRUE (item.enabled);
        EXPECT_TRUE (item.triggeredAutomatically);
        EXPECT_EQ (item.component->colours, ColourMaps::makeColourMap (i));

        int w = 0, h = 0;
        item.component->getIdealSize (w, h);
        EXPECT_EQ (w, 118);
        EXPECT_EQ (h, 25);
    }

    EXPECT_EQ (menu.getMenuLookAndFeel(), &advanced->getLookAndFeel());

    // The panel's own look and feel, when it has one, not the default.
    QuonLookAndFeel own;
    advanced->setLookAndFeel (&own);
    EXPECT_EQ (advanced->buildColourMapMenu().getMenuLookAndFeel(), &own);
    advanced->setLookAndFeel (nullptr);
}

TEST_F (ColourMenu, NoItemIsCurrentForAnIndexWithoutAMap)
{
    openAdvanced();
    for (const int index : { -1, 14, 99 })
    {
        processor.colourMapIndex.store (index);
        const auto menu = advanced->buildColourMapMenu();
        juce::PopupMenu::MenuItemIterator top (menu);
        ASSERT_TRUE (top.next());
        for (const auto& item : itemsOf (*top.getItem().subMenu))
            EXPECT_FALSE (item.component->isCurrent) << index;
    }
}

// At 118 x 25: column 16 + i is colour i, opaque; the name, in white, from
// x = 26 on; the white dot at (4, 10), 5 across, only on the current item.
TEST_F (ColourMenu, AnItemsDrawing)
{
    juce::Array<juce::Colour> colours;
    for (int i = 0; i < 100; ++i)
        colours.add (juce::Colour ((juce::uint8) (2 * i), (juce::uint8) (255 - 2 * i), (juce::uint8) 40,
                                   (juce::uint8) (i % 3 == 0 ? 0x40 : 0xff)));

    for (const bool current : { false, true })
    {
        SCOPED_TRACE (current ? "current" : "not current");
        ColourMapMenuItem item ("Rain Forest", colours, current);
        item.setSize (118, 25);
        const juce::Colour background (0xff000000);
        auto image = guitest::sentinelImage (118, 25, background);
        {
            juce::Graphics g (image);
            item.paint (g);
        }

        for (int i = 0; i < 100; ++i)
        {
            GUITEST_EXPECT_PIXEL (image, 16 + i, 2, colours[i].withAlpha ((juce::uint8) 255), 0);
            GUITEST_EXPECT_PIXEL (image, 16 + i, 22, colours[i].withAlpha ((juce::uint8) 255), 0);
        }
        GUITEST_EXPECT_PIXEL (image, 16, 1, background, 0);
        GUITEST_EXPECT_PIXEL (image, 16, 23, background, 0);
        GUITEST_EXPECT_PIXEL (image, 116, 12, background, 0);

        // The dot: white at its centre (6.5, 12.5) when current.
        GUITEST_EXPECT_PIXEL (image, 6, 12, current ? juce::Colours::white : background, current ? 60 : 0);
        GUITEST_EXPECT_PIXEL (image, 2, 12, background, 0);
        GUITEST_EXPECT_PIXEL (image, 10, 12, background, 0);

        // The name: whitish pixels over the strip, none left of x = 26.
        int firstWhite = 118;
        for (int y = 3; y < 22; ++y)
            for (int x = 12; x < 118; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getRed() > 230 && c.getGreen() > 230 && c.getBlue() > 230)
                    firstWhite = juce::jmin (firstWhite, x);
            }
        EXPECT_GE (firstWhite, 26);
        EXPECT_LT (firstWhite, 40);
    }
}

//==============================================================================
// Choosing "Default 3" stores map 13 and both views switch to it; every
// other result, or a panel that is gone, changes nothing.
TEST_F (ColourMenu, TheAnswerChangesTheMapOfBothViews)
{
    OpenGLComponent gl;
    SurroundDisplayComponent top (processor, SurroundDisplayComponent::TopView, gl);
    SurroundDisplayComponent side (processor, SurroundDisplayComponent::SideView, gl);
    top.setSize (347, 347);
    side.setSize (347, 347);
    openAdvanced();
    processor.colourMapIndex.store (2);
    processor.applyColourMapToViews();
    ASSERT_TRUE (holdsMap (top, 2) && holdsMap (side, 2));

    for (const int result : { 0, -1, 15, 100 })
    {
        Panel::menuCallback (result, advanced.get());
        EXPECT_EQ (processor.colourMapIndex.load(), 2) << result;
    }
    Panel::menuCallback (7, nullptr);
    EXPECT_EQ (processor.colourMapIndex.load(), 2);
    EXPECT_TRUE (holdsMap (top, 2) && holdsMap (side, 2));

    Panel::menuCallback (14, advanced.get());
    EXPECT_EQ (processor.colourMapIndex.load(), 13);
    EXPECT_TRUE (holdsMap (top, 13));
    EXPECT_TRUE (holdsMap (side, 13));

    Panel::menuCallback (1, advanced.get());
    EXPECT_EQ (processor.colourMapIndex.load(), 0);
    EXPECT_TRUE (holdsMap (top, 0) && holdsMap (side, 0));

    // Saved and restored, the choice comes back.
    Panel::menuCallback (14, advanced.get());
    const auto state = proctest::save (processor);
    processor.colourMapIndex.store (0);
    proctest::load (processor, state);
    EXPECT_EQ (processor.colourMapIndex.load(), 13);
    EXPECT_TRUE (holdsMap (top, 13) && holdsMap (side, 13));
}
