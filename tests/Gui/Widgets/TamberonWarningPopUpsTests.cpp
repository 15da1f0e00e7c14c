// The warning pop-ups, under a display: a timer answers each modal alert (ticking the check box when
// asked) and records what it saw.
#include "Widgets/TamberonCheckBox.h"
#include "Widgets/TamberonWarningPopUps.h"
#include "LookAndFeel/TamberonLookAndFeel.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

namespace
{
    using Kind = TamberonMessageBox::MessageType;

    struct Seen
    {
        juce::String title;
        juce::String checkBoxText; // empty when the alert has no box
    };

    /** Answers every modal alert with Return, after ticking its check box when its kind is listed. */
    class Answerer : private juce::Timer
    {
    public:
        explicit Answerer (juce::Array<Kind> kindsToTick) : tick (std::move (kindsToTick))   { startTimer (10); }
        std::vector<Seen> seen;

    private:
        void timerCallback() override
        {
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));

            // An answered alert stays up until its button's click message is handled; the timer may
            // fire again before that, and must not count or answer it twice.
            if (alert == nullptr || ! alert->isVisible() || alert == answered.getComponent())
                return;

            answered = alert;
            Seen s { alert->getName(), {} };

            for (int i = 0; i < alert->getNumCustomComponents(); ++i)
                if (auto* box = dynamic_cast<TamberonCheckBox*> (alert->getCustomComponent (i)))
                {
                    s.checkBoxText = box->getText();
                    EXPECT_EQ (box->getWidth(), 300);
                    EXPECT_EQ (box->getHeight(), 30);

                    for (auto k : tick)
                        if (alert->getName() == TamberonMessageBox::getMessageTypeDescription (k))
                            box->setToggleState (true, juce::sendNotification);
                }

            seen.push_back (s);
            static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        }

        juce::Array<Kind> tick;
        juce::Component::SafePointer<juce::AlertWindow> answered;
    };

    class WarningPopUps : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! TestDisplay::prepare())
                GTEST_SKIP() << "no display";
            TamberonMessageBox::clearMessages();
            juce::LookAndFeel::setDefaultLookAndFeel (&laf);
        }

        void TearDown() override
        {
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            TamberonMessageBox::clearMessages();
        }

        static juce::String title (Kind k)   { return TamberonMessageBox::getMessageTypeDescription (k); }

        TamberonLookAndFeel laf;
    };
}

TEST_F (WarningPopUps, OneAlertPerKindInOrderAndTheTickedKindsComeBack)
{
    TamberonMessageBox::setMessage ("/a/long.wav", TamberonMessageBox::longTracks);
    TamberonMessageBox::setMessage ("/a/short.wav", TamberonMessageBox::shortTracks);
    TamberonMessageBox::setMessage ("/a/other-rate.wav", TamberonMessageBox::differentSampleRate);
    TamberonMessageBox::setMessage ("/a/second-rate.wav", TamberonMessageBox::differentSampleRate);

    Answerer answerer (juce::Array<Kind> { TamberonMessageBox::longTracks, TamberonMessageBox::shortTracks });
    const auto ticked = TamberonWarningPopUps::showPopUps ({});

    ASSERT_EQ (answerer.seen.size(), 3u);
    EXPECT_EQ (answerer.seen[0].title, title (TamberonMessageBox::differentSampleRate));
    EXPECT_TRUE (answerer.seen[0].checkBoxText.isEmpty());
    EXPECT_EQ (answerer.seen[1].title, title (TamberonMessageBox::shortTracks));
    EXPECT_EQ (answerer.seen[1].checkBoxText, "Don't show this warning again.");
    EXPECT_EQ (answerer.seen[2].title, title (TamberonMessageBox::longTracks));
    EXPECT_EQ (answerer.seen[2].checkBoxText, "Don't show this warning again.");

    EXPECT_EQ (ticked, (juce::Array<Kind> { TamberonMessageBox::shortTracks, TamberonMessageBox::longTracks }));
    EXPECT_FALSE (TamberonMessageBox::hasErrorToReport());
}

TEST_F (WarningPopUps, OnlyTheTickedKindIsReported)
{
    TamberonMessageBox::setMessage ("/a/short.wav", TamberonMessageBox::shortTracks);
    TamberonMessageBox::setMessage ("/a/long.wav", TamberonMessageBox::longTracks);

    Answerer answerer (juce::Array<Kind> { TamberonMessageBox::longTracks });
    EXPECT_EQ (TamberonWarningPopUps::showPopUps ({}), (juce::Array<Kind> { TamberonMessageBox::longTracks }));
    EXPECT_EQ (answerer.seen.size(), 2u);
}

TEST_F (WarningPopUps, SuppressedKindsShowNothingAndAreDropped)
{
    TamberonMessageBox::setMessage ("/a/short.wav", TamberonMessageBox::shortTracks);
    TamberonMessageBox::setMessage ("/a/missing.wav", TamberonMessageBox::missingFile);

    Answerer answerer (juce::Array<Kind> {});
    EXPECT_TRUE (TamberonWarningPopUps::showPopUps ({ TamberonMessageBox::shortTracks }).isEmpty());

    ASSERT_EQ (answerer.seen.size(), 1u);
    EXPECT_EQ (answerer.seen[0].title, title (TamberonMessageBox::missingFile));
    EXPECT_FALSE (TamberonMessageBox::hasErrorToReport());
    EXPECT_TRUE (TamberonMessageBox::getMessage (TamberonMessageBox::shortTracks).isEmpty());
}

TEST_F (WarningPopUps, AnEmptyTextStillShowsItsKind)
{
    TamberonMessageBox::setMessage ("", TamberonMessageBox::largeGroup);

    Answerer answerer (juce::Array<Kind> {});
    EXPECT_TRUE (TamberonWarningPopUps::showPopUps ({}).isEmpty());
    ASSERT_EQ (answerer.seen.size(), 1u);
    EXPECT_EQ (answerer.seen[0].title, title (TamberonMessageBox::largeGroup));
    EXPECT_FALSE (TamberonMessageBox::hasErrorToReport());
}

TEST_F (WarningPopUps, AnEmptyRegistryShowsNothing)
{
    Answerer answerer (juce::Array<Kind> {});
    EXPECT_TRUE (TamberonWarningPopUps::showPopUps ({}).isEmpty());
    EXPECT_TRUE (answerer.seen.empty());
}
