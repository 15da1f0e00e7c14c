/*
 * Checks how TamberonDialogs::standardButtons turns button texts into return codes and keys, and
 * how ScriptedDialogs replays scripted answers while recording each question it was asked.
 */
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace
{
// One expected layout: the button texts, the code each button returns and each button's first key.
struct ButtonCase
{
    juce::StringArray texts;
    std::vector<int> codes;
    std::vector<juce::KeyPress> firstKeys;
};
}

TEST (TamberonDialogs, StandardButtonsFollowTheAlertBoxRule)
{
    using K = juce::KeyPress;
    // In these cases the last button of several is the cancel button with code 0 and Escape, a
    // single OK also gets 0 and Escape, and an empty list gives no buttons.
    const std::vector<ButtonCase> cases {
        { { "OK" }, { 0 }, { K (K::escapeKey) } },
        { { "Overwrite", "Cancel" }, { 1, 0 }, { K (K::returnKey), K (K::escapeKey) } },
        { { "Yes", "No", "Cancel" }, { 1, 2, 0 }, { K ('y'), K ('n'), K (K::escapeKey) } },
        { {}, {}, {} },
    };

    for (auto& c : cases)
    {
        auto buttons = TamberonDialogs::standardButtons (c.texts);
        ASSERT_EQ (buttons.size(), c.codes.size()) << c.texts.joinIntoString (",");
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            EXPECT_EQ (buttons[i].text, c.texts[(int) i]);
            EXPECT_EQ (buttons[i].code, c.codes[i]);
            EXPECT_EQ (buttons[i].key1, c.firstKeys[i]);
        }
    }

    // Two buttons with the same first letter: the second gets no letter key.
    auto same = TamberonDialogs::standardButtons ({ "Save", "Skip" });
    // key2 is the button's lowercase first letter; "Skip" clashes with "Save" on 's', so it gets
    // no letter key.
    EXPECT_EQ (same[0].key2, juce::KeyPress ('s'));
    EXPECT_FALSE (same[1].key2.isValid());
    auto other = TamberonDialogs::standardButtons ({ "Overwrite", "Cancel" });
    EXPECT_EQ (other[1].key2, juce::KeyPress ('c'));
}

TEST (TamberonDialogs, ScriptedAnswersAreTakenInOrderThenCancel)
{
    ScriptedDialogs dialogs;
    // Answers are used in order; once they run out ask returns 0, the cancel code, and
    // chooseFolder returns an empty File.
    dialogs.answers = { 1, 2 };
    EXPECT_EQ (dialogs.ask ("Warning", "a", TamberonDialogs::standardButtons ({ "Yes", "No", "Cancel" })), 1);
    EXPECT_EQ (dialogs.ask ("Warning", "b", TamberonDialogs::standardButtons ({ "Yes", "No", "Cancel" })), 2);
    EXPECT_EQ (dialogs.ask ("Warning", "c", TamberonDialogs::standardButtons ({ "Yes", "No", "Cancel" })), 0);
    ASSERT_EQ (dialogs.questions.size(), 3u);
    EXPECT_EQ (dialogs.questions[1].message, "b");
    EXPECT_EQ (dialogs.questions[2].buttons.joinIntoString ("|"), "Yes|No|Cancel");
    EXPECT_EQ (dialogs.chooseFolder ("Choose", {}), juce::File());
}
