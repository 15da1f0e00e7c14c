// The warning pop-ups, under a display: a timer answers each modal alert (ticking the check box when
// asked) and records what it saw.
#include "Widgets/TamberonCheckBox.h"
#include "Widgets/TamberonWarningPopUps.h"
#include "LookAndFeel/TamberonLookAndFeel.h"
#include "Formats/TamberonAudioFormats.h"
#include "Screenshots.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

namespace
{
    using Kind = TamberonMessageBox::MessageType;

    // One record per alert the answerer handles, kept in the order they came up, so tests can
    // check which kinds showed and in what order.
    struct Seen
    {
        juce::String title;
        juce::String checkBoxText; // empty when the alert has no box
        // The alert's bounds when it was first found; the long-list test compares their height
        // with the screen.
        juce::Rectangle<int> bounds;
    };

    /** Answers every modal alert with Return, after ticking its check box when its kind is listed. */
    class Answerer : private juce::Timer
    {
    public:
        // The timer starts in the constructor, so an answerer must exist before showPopUps is
        // called: that call blocks in each alert's modal loop, and only this timer ends those
        // loops. With an empty list every alert is still answered, but no box is ticked.
        explicit Answerer (juce::Array<Kind> kindsToTick) : tick (std::move (kindsToTick))   { startTimer (10); }
        // Tests read this after showPopUps has returned.
        std::vector<Seen> seen;

        /** Runs on each alert before it is answered (what the message loop delivers meanwhile). */
        std::function<void (juce::AlertWindow&)> whileOpen;

    private:
        // Runs every 10 ms. If the top-most modal component is not an AlertWindow, or there is
        // none, the tick does nothing and the next one looks again.
        void timerCallback() override
        {
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));

            // An answered alert stays up until its button's click message is handled; the timer may
            // fire again before that, and must not count or answer it twice.
            if (alert == nullptr || ! alert->isVisible() || alert == answered.getComponent())
                return;

            // The SafePointer turns null once this alert is deleted, so a later alert is never
            // taken for it, even at the same address.
            answered = alert;
            // checkBoxText stays empty unless a TamberonCheckBox is among the alert's custom
            // components.
            Seen s { alert->getName(), {}, alert->getBounds() };

            // This runs before any ticking or Return, so it sees the alert exactly as shown.
            // Messages it registers arrive while showPopUps is still working through its alerts.
            if (whileOpen)
                whileOpen (*alert);

            // Every TamberonCheckBox found must have the 300 by 30 size. If there were more than
            // one, the recorded text would be the last one's.
            for (int i = 0; i < alert->getNumCustomComponents(); ++i)
                if (auto* box = dynamic_cast<TamberonCheckBox*> (alert->getCustomComponent (i)))
                {
                    s.checkBoxText = box->getText();
                    EXPECT_EQ (box->getWidth(), 300);
                    EXPECT_EQ (box->getHeight(), 30);

                    // Kinds are matched by title. sendNotification tells the box's listeners, as a
                    // click would, so the ticked kind ends up in showPopUps' result.
                    for (auto k : tick)
                        if (alert->getName() == TamberonMessageBox::getMessageTypeDescription (k))
                            box->setToggleState (true, juce::sendNotification);
                }

            // The record is stored before the alert is answered, so it exists whatever answering
            // does to the alert.
            seen.push_back (s);
            // Return presses the default button, called through the Component interface. The alert
            // only closes once the resulting click message is handled, which is why answered is
            // checked above.
            static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        }

        juce::Array<Kind> tick;
        // The last alert answered; null once it has been deleted.
        juce::Component::SafePointer<juce::AlertWindow> answered;
    };

    class WarningPopUps : public ::testing::Test
    {
    protected:
        // The pop-ups need real modal windows, so without a display the test is skipped. Clearing
        // the messages keeps an earlier test's warnings from showing here.
        void SetUp() override
        {
            if (! TestDisplay::prepare())
                GTEST_SKIP() << "no display";
            TamberonMessageBox::clearMessages();
            // Alerts take the default look-and-feel, so they are built and drawn by the program's
            // look.
            juce::LookAndFeel::setDefaultLookAndFeel (&laf);
        }

        void TearDown() override
        {
            // Resets the default before the member laf is destroyed, so no component is left
            // pointing at it.
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            TamberonMessageBox::clearMessages();
        }

        // A kind's title, which is also its alert's name; Answerer matches kinds against this.
        static juce::String title (Kind k)   { return TamberonMessageBox::getMessageTypeDescription (k); }

        TamberonLookAndFeel laf;
    };
}

// Four messages of three kinds give three alerts, because the two sample-rate messages share one.
// The kinds come up in the reverse of the order they were set here, and the returned ticked kinds
// follow the order they were shown.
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
    // The sample-rate alert has no box, so it can't be suppressed.
    EXPECT_TRUE (answerer.seen[0].checkBoxText.isEmpty());
    EXPECT_EQ (answerer.seen[1].title, title (TamberonMessageBox::shortTracks));
    EXPECT_EQ (answerer.seen[1].checkBoxText, "Don't show this warning again.");
    EXPECT_EQ (answerer.seen[2].title, title (TamberonMessageBox::longTracks));
    EXPECT_EQ (answerer.seen[2].checkBoxText, "Don't show this warning again.");

    EXPECT_EQ (ticked, (juce::Array<Kind> { TamberonMessageBox::shortTracks, TamberonMessageBox::longTracks }));
    EXPECT_FALSE (TamberonMessageBox::hasErrorToReport());
}

// Both alerts still show, but only the kind whose box was ticked comes back.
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
    // showPopUps' argument lists suppressed kinds: shortTracks gets no alert and its message is
    // removed, while missingFile is still shown.
    EXPECT_TRUE (TamberonWarningPopUps::showPopUps ({ TamberonMessageBox::shortTracks }).isEmpty());

    ASSERT_EQ (answerer.seen.size(), 1u);
    EXPECT_EQ (answerer.seen[0].title, title (TamberonMessageBox::missingFile));
    EXPECT_FALSE (TamberonMessageBox::hasErrorToReport());
    EXPECT_TRUE (TamberonMessageBox::getMessage (TamberonMessageBox::shortTracks).isEmpty());
}

TEST_F (WarningPopUps, AnEmptyTextStillShowsItsKind)
{
    // An empty text still registers its kind, so the kind's alert appears.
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
    // registered lives in the mutable lambda. std::exchange returns false only on its first call,
    // so the late messages are set just once, during the first alert; otherwise every alert would
    // add more and the alerts would never run out.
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
    // The late missingFile message gets a second alert of its own kind after everything already
    // pending. It does not join the first one, which was already open.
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

    // Sixty entries: entries 0 to 10 are listed, then a line for the other 60 - 11 = 49. Two
    // entries fit within an explicit maximum of 2 and within the default, so neither gets a "more"
    // line.
    EXPECT_EQ (TamberonMessageBox::listText (texts), texts.joinIntoString ("\n", 0, 11) + "\n... and 49 more\n");
    EXPECT_EQ (TamberonMessageBox::listText (juce::StringArray ("a", "b"), 2), "a\nb\n");
    EXPECT_EQ (TamberonMessageBox::listText (juce::StringArray ("a", "b")), "a\nb\n");

    // Entry 0 is made very long, so the listed part also holds one very wide line.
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
    // The height is checked against the user area less 50 pixels.
    EXPECT_LE (answerer.seen[0].bounds.getHeight(), screen.getHeight() - 50);
}

namespace
{
    /** The program's look, noting for each alert the message it was given and the lines its text was
        laid out in when it was drawn. */
    class LayoutRecorder : public TamberonLookAndFeel
    {
    public:
        // Keyed by title, so a second alert with the same title would replace the first one's
        // record; the test checks each title is there exactly once.
        struct Shown
        {
            juce::String message;
            juce::StringArray lines;   // title and message as the alert draws them, line by line
        };

        std::map<juce::String, Shown> shown;   // by title

        juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                              const juce::String& button2, const juce::String& button3,
                                              juce::MessageBoxIconType iconType, int numButtons,
                                              juce::Component* associatedComponent) override
        {
            // message is the text as the pop-ups passed it to the alert. The test expects no-break
            // spaces inside entries and a newline after each entry. lines is reset for each new
            // alert.
            shown[title] = { message, {} };
            return TamberonLookAndFeel::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                           associatedComponent);
        }

        void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                           juce::TextLayout& layout) override
        {
            // The alert lays out its title, an empty line and its message as one text.
            auto& s = shown[alert.getName()];
            // Rebuilds the text the layout was made from, so each line's stringRange can be cut
            // out of it. trimEnd drops the space or newline at each break.
            const auto text = alert.getName() + "\n\n" + s.message;
            s.lines.clear();

            for (auto& line : layout)
                s.lines.add (text.substring (line.stringRange.getStart(), line.stringRange.getEnd()).trimEnd());

            // Drawing is left to the program's look, so the screenshots look as the program does.
            TamberonLookAndFeel::drawAlertBox (g, alert, textArea, layout);
        }
    };

    /** Spaces as the alerts show them inside an entry: no-break spaces. */
    juce::String asShown (const juce::String& entry)
    {
        // Every ordinary space becomes U+00A0.
        return entry.replace (" ", juce::String::charToString ((juce::juce_wchar) 0x00a0));
    }
}

TEST_F (WarningPopUps, TheSampleRateAndShortTrackAlertsNameTheFileAndReadWhole)
{
    LayoutRecorder recorder;
    // The recorder becomes the default only for this test.
    juce::LookAndFeel::setDefaultLookAndFeel (&recorder);

    const juce::String folder ("/home/drummer/Recordings/Session 12/");
    const auto refused = folder + "Snare Bottom.wav (48 kHz; the group is at 44.1 kHz)";
    const juce::StringArray shortOnes { folder + "Floor Tom.wav (20secs)",
                                        folder + "Overheads/Overhead Left Channel.wav (20secs)",
                                        folder + "Overheads/Overhead Right Channel Of The Second Pair.wav (20secs)" };

    // The refused entry is the path followed by the file's rate and the group's rate in brackets.
    EXPECT_EQ (TamberonAudioFormats::differentRateText (folder + "Snare Bottom.wav", 48000.0, 44100.0), refused);
    TamberonMessageBox::setMessage (TamberonAudioFormats::differentRateText (folder + "Snare Bottom.wav", 48000.0, 44100.0),
                                    TamberonMessageBox::differentSampleRate);
    for (auto& text : shortOnes)
        TamberonMessageBox::setMessage (text, TamberonMessageBox::shortTracks);

    Answerer answerer (juce::Array<Kind> {});
    answerer.whileOpen = [] (juce::AlertWindow& alert)
    {
        const auto name = alert.getName() == title (TamberonMessageBox::differentSampleRate) ? "warning-sample-rate" : "warning-short-track";
        EXPECT_TRUE (Screenshots::write (alert.createComponentSnapshot (alert.getLocalBounds()), name));
    };

    TamberonWarningPopUps::showPopUps ({});
    // The default is restored before any ASSERT, because a failed ASSERT returns early and would
    // otherwise leave the local recorder as the default after it is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&laf);

    ASSERT_EQ (answerer.seen.size(), 2u);

    // The sample-rate alert says the file was not added, and names it with its rate and the group's.
    const auto rateTitle = title (TamberonMessageBox::differentSampleRate);
    EXPECT_EQ (answerer.seen[0].title, rateTitle);
    EXPECT_EQ (rateTitle, "The following files were not added: their sample rate differs from the group's.");
    ASSERT_EQ (recorder.shown.count (rateTitle), 1u);
    EXPECT_EQ (recorder.shown[rateTitle].message, asShown (refused) + "\n");
    // The whole entry appears as one laid-out line, so it did not wrap.
    EXPECT_TRUE (recorder.shown[rateTitle].lines.contains (asShown (refused)))
        << recorder.shown[rateTitle].lines.joinIntoString ("|");

    // Each short track is one line of its own, its duration with it: nothing of an entry wraps.
    const auto shortTitle = title (TamberonMessageBox::shortTracks);
    EXPECT_EQ (answerer.seen[1].title, shortTitle);
    ASSERT_EQ (recorder.shown.count (shortTitle), 1u);
    const auto& lines = recorder.shown[shortTitle].lines;

    for (auto& entry : shortOnes)
        EXPECT_TRUE (lines.contains (asShown (entry))) << entry << " in " << lines.joinIntoString ("|");

    // Counts lines holding a duration. Each must end with "(20secs)", and there must be one per
    // entry, so no duration was split from its entry or broken across lines.
    int durations = 0;
    for (auto& line : lines)
    {
        if (line.contains ("secs"))
        {
            ++durations;
            EXPECT_TRUE (line.endsWith ("(20secs)")) << line;
        }
    }

    EXPECT_EQ (durations, shortOnes.size());
}
