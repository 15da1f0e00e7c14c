// The warning pop-ups, under a display: a timer answers each modal alert (ticking the check box when
// asked) and records what it saw.
#include "Widgets/TamberonCheckBox.h"
#include "Widgets/TamberonWarningPopUps.h"
#include "LookAndFeel/TamberonLookAndFeel.h"
#include "Screenshots.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace
{
    using Kind = TamberonMessageBox::MessageType;

    struct Seen
    {
        juce::String title;
        juce::String checkBoxText; // empty when the alert has no box
        juce::Rectangle<int> bounds;
    };

    /** Answers every modal alert with Return, after ticking its check box when its kind is listed. */
    class Answerer : private juce::Timer
    {
    public:
        explicit Answerer (juce::Array<Kind> kindsToTick) : tick (std::move (kindsToTick))   { startTimer (10); }
        std::vector<Seen> seen;

        /** Runs on each alert before it is answered (what the message loop delivers meanwhile). */
        std::function<void (juce::AlertWindow&)> whileOpen;

    private:
        void timerCallback() override
        {
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));

            // An answered alert stays up until its button's click message is handled; the timer may
            // fire again before that, and must not count or answer it twice.
            if (alert == nullptr || ! alert->isVisible() || alert == answered.getComponent())
                return;

            answered = alert;
            Seen s { alert->getName(), {}, alert->getBounds() };

            if (whileOpen)
                whileOpen (*alert);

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

TEST_F (WarningPopUps, WarningsThatArriveWhileTheAlertsAreOpenAreShownAfterThem)
{
    TamberonMessageBox::setMessage ("/a/first.wav", TamberonMessageBox::missingFile);
    TamberonMessageBox::setMessage ("/a/short.wav (3secs)", TamberonMessageBox::shortTracks);

    // While the first alert is open, a warning of a kind already being shown, and one of another kind.
    Answerer answerer (juce::Array<Kind> {});
    answerer.whileOpen = [registered = false] (juce::AlertWindow&) mutable
    {
        if (! std::exchange (registered, true))
        {
            TamberonMessageBox::setMessage ("/a/late.wav", TamberonMessageBox::missingFile);
            TamberonMessageBox::setMessage ("/a/late-rate.wav (48 kHz; the group is at 44.1 kHz)", TamberonMessageBox::differentSampleRate);
        }
    };

    EXPECT_TRUE (TamberonWarningPopUps::showPopUps ({}).isEmpty());

    juce::StringArray titles;
    for (auto& s : answerer.seen)
        titles.add (s.title);

    juce::StringArray expected;
    for (auto kind : { TamberonMessageBox::missingFile, TamberonMessageBox::shortTracks,
                       TamberonMessageBox::differentSampleRate, TamberonMessageBox::missingFile })
        expected.add (title (kind));

    EXPECT_EQ (titles, expected);
    EXPECT_FALSE (TamberonMessageBox::hasErrorToReport());
}

TEST_F (WarningPopUps, ALongListIsCutSoTheAlertFitsTheScreen)
{
    juce::StringArray texts;
    for (int i = 0; i < 60; ++i)
        texts.add ("/recordings/a long folder name of the session/take " + juce::String (i) + "/Overhead Left.wav");

    EXPECT_EQ (TamberonMessageBox::listText (texts), texts.joinIntoString ("\n", 0, 11) + "\n... and 49 more\n");
    EXPECT_EQ (TamberonMessageBox::listText (juce::StringArray ("a", "b"), 2), "a\nb\n");
    EXPECT_EQ (TamberonMessageBox::listText (juce::StringArray ("a", "b")), "a\nb\n");

    texts.set (0, "/recordings/" + juce::String::repeatedString ("a very deep folder/", 12) + "Kick In.wav");

    for (auto& text : texts)
        TamberonMessageBox::setMessage (text, TamberonMessageBox::missingFile);

    Answerer answerer (juce::Array<Kind> {});
    answerer.whileOpen = [] (juce::AlertWindow& alert)
    {
        EXPECT_TRUE (Screenshots::write (alert.createComponentSnapshot (alert.getLocalBounds()), "warning-long-list"));
    };
    TamberonWarningPopUps::showPopUps ({});

    ASSERT_EQ (answerer.seen.size(), 1u);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_LE (answerer.seen[0].bounds.getHeight(), screen.getHeight() - 50);
}

TEST_F (WarningPopUps, TheSampleRateAndShortTrackAlertsNameTheFileAndReadWhole)
{
    const juce::String folder ("/home/drummer/Recordings/Session 12/");
    TamberonMessageBox::setMessage (TamberonMessageBox::differentRateText (folder + "Snare Bottom.wav", 48000.0, 44100.0),
                                    TamberonMessageBox::differentSampleRate);
    TamberonMessageBox::setMessage (folder + "Floor Tom.wav (20secs)", TamberonMessageBox::shortTracks);
    TamberonMessageBox::setMessage (folder + "Overheads/Overhead Left Channel.wav (20secs)", TamberonMessageBox::shortTracks);

    Answerer answerer (juce::Array<Kind> {});
    answerer.whileOpen = [] (juce::AlertWindow& alert)
    {
        const auto name = alert.getName() == title (TamberonMessageBox::differentSampleRate) ? "warning-sample-rate" : "warning-short-track";
        EXPECT_TRUE (Screenshots::write (alert.createComponentSnapshot (alert.getLocalBounds()), name));
    };

    TamberonWarningPopUps::showPopUps ({});
    ASSERT_EQ (answerer.seen.size(), 2u);
    EXPECT_EQ (answerer.seen[0].title, "The following files were not added: their sample rate differs from the group's.");
}
