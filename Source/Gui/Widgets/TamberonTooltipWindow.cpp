#include "Widgets/TamberonTooltipWindow.h"

#include "LookAndFeel/TamberonLookAndFeel.h"

namespace
{
    struct DesktopEnvironment : public TamberonTooltipWindow::Environment
    {
        juce::uint32 now() override   { return juce::Time::getApproximateMillisecondCounter(); }

        juce::Component* componentUnderMouse() override
        {
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            return source.isMouse() ? source.getComponentUnderMouse() : nullptr;
        }

        juce::Point<float> mousePosition() override
        {
            return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        }

        int clickCount() override       { return juce::Desktop::getInstance().getMouseButtonClickCounter(); }
        int wheelMoveCount() override   { return juce::Desktop::getInstance().getMouseWheelMoveCounter(); }
        bool isForeground() override    { return juce::Process::isForegroundProcess(); }

        bool isMouseButtonDown() override
        {
            return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
        }

        bool canHover() override   { return juce::Desktop::getInstance().getMainMouseSource().canHover(); }
    };
}

std::unique_ptr<TamberonTooltipWindow::Environment> TamberonTooltipWindow::makeDesktopEnvironment()
{
    return std::make_unique<DesktopEnvironment>();
}

TamberonTooltipWindow::TamberonTooltipWindow (juce::Component* parent, int delay, std::unique_ptr<Environment> env)
    : environment (std::move (env)), delayMs (delay)
{
    jassert (environment != nullptr);

    if (environment->canHover())
        startTimer (123);

    setAlwaysOnTop (true);
    setOpaque (false);

    if (parent != nullptr)
    {
        // The tip lies over the row below the one it belongs to: a click there reaches that row.
        // (A tip in a window of its own takes the mouse, and goes as soon as the mouse reaches it.)
        setInterceptsMouseClicks (false, false);
        parent->addChildComponent (this);
        tipsInsideWindows().add (this);
    }
}

TamberonTooltipWindow::~TamberonTooltipWindow()
{
    tipsInsideWindows().removeAllInstancesOf (this);
    hideTip();
}

juce::Array<TamberonTooltipWindow*>& TamberonTooltipWindow::tipsInsideWindows()
{
    static juce::Array<TamberonTooltipWindow*> tips;
    return tips;
}

void TamberonTooltipWindow::mouseEnter (const juce::MouseEvent&)
{
    hideTip();
}

void TamberonTooltipWindow::paint (juce::Graphics& g)
{
    getLookAndFeel().drawTooltip (g, tipShowing, getWidth(), getHeight());
}

juce::String TamberonTooltipWindow::getTipFor (juce::Component* c)
{
    // The tips of the components inside a window with a tip window of its own show there.
    if (getParentComponent() == nullptr && c != nullptr)
        for (auto* inside : tipsInsideWindows())
            if (auto* area = inside->getParentComponent(); area != nullptr && area->isParentOf (c))
                return {};

    if (c != nullptr && environment->isForeground() && ! environment->isMouseButtonDown())
        if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
            if (! c->isCurrentlyBlockedByAnotherModalComponent())
                return client->getTooltip();

    return {};
}

void TamberonTooltipWindow::hideTip()
{
    const bool wasShown = isVisible();
    tipShowing.clear();

    if (isOnDesktop())
        removeFromDesktop();

    setVisible (false);

    // The framework finds the component under the mouse again only when the mouse moves: the row
    // that the tip lay over takes the next click at once.
    if (wasShown && ! juce::Desktop::getInstance().getMainMouseSource().isDragging())
        juce::Desktop::getInstance().getMainMouseSource().triggerFakeMove();
}

void TamberonTooltipWindow::displayTip (juce::Point<float> screenPos, const juce::String& tip)
{
    if (tip != tipShowing)
        repaint();

    tipShowing = tip;

    if (auto* parent = getParentComponent())
    {
        const auto local = parent->getLocalPoint (nullptr, juce::Point<int> ((int) screenPos.x, (int) screenPos.y));
        updatePosition (tip, local.toFloat(), parent->getLocalBounds());
    }
    else
    {
        updatePosition (tip, screenPos, {});
        addToDesktop (juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowIsTemporary
                      | juce::ComponentPeer::windowIgnoresKeyPresses);
    }

    toFront (false);
}

void TamberonTooltipWindow::updatePosition (const juce::String& tip, juce::Point<float> pos, const juce::Rectangle<int>&)
{
    int w = 0, h = 0;

    if (auto* laf = dynamic_cast<TamberonLookAndFeel*> (&getLookAndFeel()))
        laf->getTooltipSize (tip, w, h);
    else
    {
        const auto bounds = getLookAndFeel().getTooltipBounds (tip, {}, {});
        w = bounds.getWidth();
        h = bounds.getHeight();
    }

    auto* parent = getParentComponent();
    auto* component = lastComponentUnderMouse;
    const juce::Point<int> belowCentre (component != nullptr ? component->getWidth() / 2 - w / 2 : 0,
                                        component != nullptr ? component->getHeight() : 0);

    if (parent != nullptr)
    {
        if (component != nullptr)
        {
            // Kept across inside the parent, as a tip on the desktop is kept on the screen: the tip
            // of a row near the window's edge shows whole.
            const auto topLeft = parent->getLocalPoint (component, belowCentre);
            auto x = topLeft.x;

            if (w <= parent->getWidth())
                x = juce::jlimit (0, parent->getWidth() - w, x);

            setBounds (x, topLeft.y, w, h);
        }
        else
            setBounds ((int) pos.x, (int) pos.y, w, h);
    }
    else
    {
        // A window of its own, in front of every window of the application (the track picker's too),
        // kept inside the screen the tip is on.
        const auto topLeft = component != nullptr ? component->localPointToGlobal (belowCentre)
                                                  : juce::Point<int> ((int) pos.x, (int) pos.y);
        setBounds (keptOnScreen ({ topLeft.x, topLeft.y, w, h }));
    }

    setVisible (true);
}

juce::Rectangle<int> TamberonTooltipWindow::keptOnScreen (juce::Rectangle<int> bounds)
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds))
        return bounds.constrainedWithin (display->userArea);

    return bounds;
}

void TamberonTooltipWindow::timerCallback()
{
    step();
}

void TamberonTooltipWindow::step()
{
    const auto now = environment->now();
    auto* c = environment->componentUnderMouse();
    const auto tip = getTipFor (c);

    const bool tipChanged = tip != lastTipUnderMouse || c != lastComponentUnderMouse;
    lastComponentUnderMouse = c;
    lastTipUnderMouse = tip;

    const int clicks = environment->clickCount(), wheelMoves = environment->wheelMoveCount();
    const bool clicked = clicks > mouseClicks || wheelMoves > mouseWheelMoves;
    mouseClicks = clicks;
    mouseWheelMoves = wheelMoves;

    const auto pos = environment->mousePosition();
    const bool moved = lastMousePos.getDistanceFrom (pos) > 12.0f;
    lastMousePos = pos;

    if (tipChanged || clicked || moved)
        lastCompChangeTime = now;

    // A tip inside a window takes no mouse events (a click passes through it): the mouse reaching it
    // is seen here.
    if (getParentComponent() != nullptr && isVisible() && getScreenBounds().toFloat().contains (pos))
    {
        lastHideTime = now;
        hideTip();
        return;
    }

    if (isVisible() || now < lastHideTime + 500)
    {
        // A tip is up, or was up a moment ago: follow the mouse from component to component at once.
        if (c != nullptr && ! clicked && tip.isNotEmpty())
        {
            if (tipChanged)
                displayTip (pos, tip);
        }
        else if (isVisible())
        {
            lastHideTime = now;
            hideTip();
        }
    }
    else if (tip.isNotEmpty() && tip != tipShowing && now > lastCompChangeTime + (juce::uint32) delayMs)
    {
        displayTip (pos, tip);
    }
}
