#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The value bubble under a rotary knob.

    Shows the knob's value as a whole percentage after every change and fades out over about three
    seconds, one step per call of timerCallbackUpdateFX from its owner's 33 ms timer. A click on the
    visible bubble opens an editor that takes up to four digits or "%"; the owner (the bubble's
    Label::Listener) turns the typed percentage back into a knob value. */
class TamberonKnobTooltip : public juce::Label,
                            public juce::Slider::Listener
{
public:
    TamberonKnobTooltip();
    ~TamberonKnobTooltip() override;

    void sliderValueChanged (juce::Slider*) override;

    /** Keeps the bubble, while it is up, showing the knob's value also when the knob is set without
        notifying its listeners (another track selected): the knob calls this for its bubble. */
    void follow (juce::Slider& knob);

    /** One fade step: lowers the text's opacity by 3 while fading and hides the bubble once it has
        faded out; resumes fading whenever the bubble is not being edited. */
    void timerCallbackUpdateFX();

    /** Opacity of the text, 255 opaque. The owner restarts the fade by writing 255 here and fading = true. */
    juce::uint8 alpha = 255;
    /** Whether each fade step lowers alpha. */
    bool fading = false;

    /** Step by which each fade step lowers alpha; at or below it the bubble hides. */
    static constexpr int fadeStep = 3;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textEditorFocusLost (juce::TextEditor&) override;

private:
    /** Told of every change of the followed knob's value, a moment after it. */
    struct FollowedKnob : public juce::Value::Listener
    {
        explicit FollowedKnob (TamberonKnobTooltip& b) : bubble (b) {}
        void valueChanged (juce::Value&) override   { bubble.showFollowedValue(); }

        TamberonKnobTooltip& bubble;
        juce::Component::SafePointer<juce::Slider> knob;
        juce::Value value;
    };

    void showFollowedValue();

    FollowedKnob followed { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonKnobTooltip)
};
