// The lists' tips in the real window, with the real mouse (xdotool) on an X server of the test's own:
// the tip of a track's name, which shows the source file's path below the row, lies over the next
// row; a click there, made at once, reaches that row.
#include "Lists/FileBrowserGroupComponent.h"
#include "Widgets/TamberonDesktopWindows.h"
#include "Widgets/TamberonTooltipWindow.h"
#include "CommandsTestSupport.h"
#include "RealKeysWindow.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace
{
    using namespace RealKeys;

    class OnOwnDisplayListTips : public MainWindowTest {};

    /** The tip on show, inside the component or in a window of its own; null when none shows. */
    TamberonTooltipWindow* tipShown (juce::Component& content)
    {
        juce::Array<juce::Component*> candidates (content.getChildren().data(), content.getChildren().size());

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            candidates.add (juce::Desktop::getInstance().getComponent (i));

        for (auto* c : candidates)
            if (auto* tip = dynamic_cast<TamberonTooltipWindow*> (c); tip != nullptr && tip->isShowing() && tip->getTipShowing().isNotEmpty())
                return tip;

        return nullptr;
    }
}

TEST_F (OnOwnDisplayListTips, AClickWhereATracksTipLiesOverTheNextRowSelectsThatRow)
{
    TestSupport::TempFolder temp ("list-tips");
    const auto file = temp.file ("take.tbg");
    ASSERT_TRUE (CommandsTestSupport::writeAnalysedGroupFile (file, temp.file ("rec")));
    auto& workspace = content->getWorkspace();
    auto group = workspace.addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    workspace.selectGroup (group, 0, true);

    auto* list = dynamic_cast<FileBrowserGroupComponent*> (child ("trackList"));
    ASSERT_NE (list, nullptr);
    auto& table = list->getTable();
    auto row = [&table] (int index) { return table.getCellComponent (1, index); };
    const auto handle = juce::String (TamberonDesktopWindows::getWindow (*window));

    Script script;
    script.then ("the two rows", [&] { return row (0) != nullptr && row (1) != nullptr && row (1)->isShowing(); }, [&]
                 {
                     // The mouse rests on the first row's name.
                     const auto spot = window->getLocalPoint (row (0), juce::Point<int> (40, row (0)->getHeight() / 2));
                     EXPECT_TRUE (xdotool ({ "mousemove", "--window", handle, juce::String (spot.x), juce::String (spot.y) }));
                 })
          .then ("the first row's tip, over the second row", [&]
                 {
                     auto* tip = tipShown (*content);
                     return tip != nullptr && tip->getScreenBounds().intersects (row (1)->getScreenBounds());
                 },
                 [&]
                 {
                     const auto spot = tipShown (*content)->getScreenBounds().getIntersection (row (1)->getScreenBounds()).getCentre();
                     // Straight there and pressed at once, before the tip has gone.
                     EXPECT_TRUE (xdotool ({ "mousemove", juce::String (spot.x), juce::String (spot.y) }));
                     EXPECT_TRUE (xdotool ({ "click", "1" }));
                 })
          .then ("the second row selected by the click", [&] { return table.getSelectedRows().size() == 1 && table.isRowSelected (1); });

    EXPECT_EQ (script.run(), juce::String());
}

TEST (ListTips, AClickWhereATracksTipLiesOverTheNextRowSelectsThatRow)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayListTips.AClickWhereATracksTipLiesOverTheNextRowSelectsThatRow");
}
