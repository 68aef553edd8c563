/*
 * Shows a video's picture in a floating frame whose place and size the model keeps as fractions.
 * setSource starts a load; the picture's 33 ms timer then polls the decoder and, once it is ready,
 * takes over its aspect ratio, places the frame again and requests the first picture. After that,
 * position changes, becoming visible and a 250 ms timer request frames, and the poll repaints when
 * the serial number changes. Moves and resizes go through constrainBounds before storePlacement
 * turns the bounds back into fractions. A decoder is let go of through releaseSource, which hands
 * it to one shared closing thread.
 */
#include "views/VideoOverlay.h"

#include "ui/Theme.h"

#include <cmath>
#include <deque>
#include <mutex>

namespace tarnwick
{
namespace
{
constexpr int pictureIntervalMs = 33;
// The load time-out is checked at this rate too, so it is noticed up to about 250 ms late.
constexpr int slowIntervalMs = 250;
// Rows of the frame that are not picture: 21 above it (titleHeight) and 15 below. A frame 136 px
// high shows a picture of 100.
constexpr int borderAndStrips = 36;
// One more than borderAndStrips, so that at least one row of picture is left.
constexpr int frameChromeMinimumHeight = 37;
constexpr std::array<const char*, 3> sizeNames{"Small", "Medium", "Large"};

// How long shut-down lets decoders still closing finish.
constexpr int closingAtShutdownMs = 5000;

constexpr float hideIconSize = 11.0f;
constexpr float hideStrokeScale = 0.9f;

int rounded (double value)
{
    return (int)std::lround (value);
}

/** Closes decoders on a thread of its own. A decoder waits for its thread to end
    when it goes, and a file on a slow disk can keep that thread in a read for a
    while; the interface hands its decoders here instead of waiting. */
class DecoderCloser final : private juce::Thread
{
public:
    // The thread starts in the constructor's body, when the mutex and the queue it uses at once
    // already exist.
    DecoderCloser() : juce::Thread ("Tarnwick video closer") { startThread(); }

    // Waits without a limit, because run uses members that are destroyed right after this body.
    ~DecoderCloser() override { finish (-1); }

    // Takes ownership; null is ignored. The lock is released before notify, so the woken thread
    // does not run straight into it. A notify that comes just before the thread waits is not lost:
    // the thread's event stays signalled until a wait takes it.
    void close (std::unique_ptr<VideoFrames> decoder)
    {
        if (decoder == nullptr)
            return;

        {
            const std::scoped_lock lock (mutex);
            waiting.push_back (std::move (decoder));
        }
        notify();
    }

    /** Closes what is waiting and ends the thread; false when that takes longer
        than the time given (−1: as long as it takes). */
    bool finish (int timeoutMs)
    {
        // The flag goes first, then the wake-up: a thread in wait (-1) would otherwise never look
        // at the flag.
        signalThreadShouldExit();
        notify();
        return waitForThreadToExit (timeoutMs);
    }

private:
    // Takes one decoder per round and looks at the exit flag only when the queue was empty, so
    // whatever is queued before the end is still closed.
    void run() override
    {
        for (;;)
        {
            // Declared outside the locked block so that the slow destruction happens with the
            // mutex free; otherwise close would block the interface for as long.
            std::unique_ptr<VideoFrames> next;
            {
                const std::scoped_lock lock (mutex);
                if (!waiting.empty())
                {
                    next = std::move (waiting.front());
                    waiting.pop_front();
                }
            }

            if (next != nullptr)
                next.reset();
            else if (threadShouldExit())
                return;
            else
                wait (-1);
        }
    }

    std::mutex mutex;
    std::deque<std::unique_ptr<VideoFrames>> waiting;
};

/** Owns the process's closer until the framework shuts down. */
struct DecoderCloserAtShutdown final : juce::DeletedAtShutdown
{
    ~DecoderCloserAtShutdown() override
    {
        // A decoder that will not stop is left to the end of the process rather
        // than killed, and with it the thread waiting for it.
        if (!closer->finish (closingAtShutdownMs))
            closer.release();
        // Keeps closerInstance from handing out the object that is being destroyed.
        current() = nullptr;
    }

    static DecoderCloserAtShutdown*& current()
    {
        static DecoderCloserAtShutdown* instance = nullptr;
        return instance;
    }

    // Creates the closer, and with it the thread, at the first decoder to be closed. The raw new
    // is owned by JUCE's shutdown list. Nothing locks the check, so calls must come from one
    // thread.
    static DecoderCloser& closerInstance()
    {
        if (current() == nullptr)
            current() = new DecoderCloserAtShutdown();
        return *current()->closer;
    }

    std::unique_ptr<DecoderCloser> closer = std::make_unique<DecoderCloser>();
};

bool isAbsoluteFolder (const juce::String& path)
{
    // The order matters: juce::File may only be built from an absolute path.
    return juce::File::isAbsolutePath (path) && juce::File (path).isDirectory();
}
} // namespace

//==============================================================================
VideoOverlay::VideoOverlay (PlayerModel& playerModel)
    : model (playerModel), makeSource (
                               [] (const juce::String& path) {
                                   return VideoFrames::create (
                                       juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
                               }),
      clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    setComponentID ("video-overlay");

    hideButton.onClick = [this] { model.setVideoVisible (false); };

    // Index i means the same size in sizeNames, sizeChips and presetWidths, so the three must keep
    // one order.
    for (size_t i = 0; i < sizeChips.size(); ++i)
    {
        sizeChips[i]->setTooltip (juce::String (sizeNames[i]) + " picture");
        sizeChips[i]->onClick = [this, i] { setSizeIndex ((int)i); };
    }

    addAndMakeVisible (grip);
    addAndMakeVisible (hideButton);
    for (auto* chip : sizeChips)
        addAndMakeVisible (*chip);
    addAndMakeVisible (picture);

    model.addListener (this);
}

// The listener and both timers go first, so that no callback meets a half-destroyed overlay. The
// decoder is handed over explicitly, because destroying the source member here would wait for its
// thread.
VideoOverlay::~VideoOverlay()
{
    model.removeListener (this);
    picture.stopTimer();
    stopTimer();
    releaseSource();
}

void VideoOverlay::setSourceFactory (SourceFactory factory)
{
    makeSource = std::move (factory);
}

// A load under way keeps the start time read from the old clock, so the clock has to be set before
// setSource.
void VideoOverlay::setClock (std::function<double()> newClock)
{
    clock = std::move (newClock);
}

// Moving leaves source null, so a second call does nothing. The check also keeps the closing
// thread from being created when there is nothing to close.
void VideoOverlay::releaseSource()
{
    if (source != nullptr)
        DecoderCloserAtShutdown::closerInstance().close (std::move (source));
}

//==============================================================================
void VideoOverlay::setSource (const juce::String& path)
{
    // A repeated call with the same path must not restart a load or drop a decoder in use.
    if (path == videoPath && !(failed && !model.videoDismissed))
        return;

    // All state of the old video is cleared before the new path is judged, so an empty path or a
    // folder leaves the overlay with no decoder, neither ready nor failed. The repaint is only
    // queued and finds pathNamesVideo already updated.
    videoPath = path;
    ready = false;
    failed = false;
    loadStartMs = clock();
    picture.stopTimer();
    releaseSource();
    repaint();

    pathNamesVideo = path.isNotEmpty() && !isAbsoluteFolder (path);
    if (!pathNamesVideo)
        return;

    source = makeSource (path);
    if (source == nullptr)
    {
        // The file went between the panel's look and ours.
        dropSource();
        return;
    }

    // Serial numbers belong to one decoder. Without the reset, a new decoder whose number equals
    // the old one's last would not be repainted.
    picture.lastSerial = -1;
    picture.startTimer (pictureIntervalMs);
}

// The overlay's own state is settled before the model is told, so whatever reacts to dismissVideo
// finds it failed and without a source. videoPath stays, which is how setSource recognises the
// failed file.
void VideoOverlay::dropSource()
{
    ready = false;
    failed = true;
    picture.stopTimer();
    releaseSource();
    model.dismissVideo();
}

void VideoOverlay::requestFrameAtPosition()
{
    if (ready && source != nullptr)
        source->requestTime (model.position);
}

// The argument is not used; the position is read from the model. A hidden overlay requests nothing
// and catches up in visibilityChanged.
void VideoOverlay::positionChanged (double)
{
    if (isVisible())
        requestFrameAtPosition();
}

void VideoOverlay::visibilityChanged()
{
    // Only the slow timer stops. The picture's own poll goes on, so a decoder can become ready
    // while the overlay is hidden.
    if (!isVisible())
    {
        stopTimer();
        return;
    }

    startTimer (slowIntervalMs);
    requestFrameAtPosition();
}

void VideoOverlay::timerCallback()
{
    // While loading, the time-out is the only work. A load begun at 1000 ms is given up at the
    // first tick after 21000 ms.
    if (!ready && !failed && pathNamesVideo)
    {
        if (clock() - loadStartMs > loadTimeoutMs)
            dropSource();
        return;
    }

    // A paused or seeking player still gets its picture.
    requestFrameAtPosition();
}

//==============================================================================
int VideoOverlay::heightForWidth (int width) const
{
    // Two columns of the width are border. At 16:9 a width of 322 gives 320 / 1.78 = 180 rows of
    // picture, 216 with the strips. The floor of 0.1 keeps the division away from zero.
    const auto pictureHeight = rounded ((width - 2) / std::max (aspectRatio, 0.1));
    return std::max (pictureHeight, 1) + borderAndStrips;
}

void VideoOverlay::applyPlacement()
{
    auto* parent = getParentComponent();
    // Without a laid-out parent the fractions have no meaning, so the bounds stay as they are.
    if (parent == nullptr || parent->getWidth() < 1 || parent->getHeight() < 1)
        return;

    const auto parentWidth = parent->getWidth();
    const auto parentHeight = parent->getHeight();
    const auto& frame = model.videoFrame;

    // x and y are fractions of the free space, not of the parent, so 1.0 touches the far edge at
    // any size. In a parent 1000 px wide, w = 0.4 gives 400 px, and x = 0.5 puts the left edge at
    // half of the remaining 600, at 300.
    const auto width = rounded (parentWidth * frame.w);
    const auto height = heightForWidth (width);
    auto bounds =
        juce::Rectangle<int> (rounded (std::max (parentWidth - width, 0) * frame.x),
                              rounded (std::max (parentHeight - height, 0) * frame.y), width, height);
    // setBounds does not ask a constrainer, so it is called by hand. The position was worked out
    // from the unconstrained size; if that changes, this also moves the frame back inside.
    constrainer.checkBounds (bounds, getBounds(), {0, 0, parentWidth, parentHeight}, false, false, false,
                             false);
    setBounds (bounds);
}

void VideoOverlay::storePlacement()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    // Zero or negative when the frame fills or exceeds the parent. Such an axis is stored as 1.0
    // instead of being divided by it.
    const auto freeWidth = parent->getWidth() - getWidth();
    const auto freeHeight = parent->getHeight() - getHeight();

    VideoFrameLayout frame;
    frame.x = freeWidth > 0 ? juce::jlimit (0.0, 1.0, getX() / (double)freeWidth) : 1.0;
    frame.y = freeHeight > 0 ? juce::jlimit (0.0, 1.0, getY() / (double)freeHeight) : 1.0;
    frame.w =
        parent->getWidth() > 0 ? juce::jlimit (0.1, 1.0, getWidth() / (double)parent->getWidth()) : 0.34;
    model.setVideoFrame (frame);

    updateChipSelection();
    repaint();
}

// In a parent 1000 px wide, 415 px is 0.415 and counts as M, while 425 px matches nothing. The
// presets lie 0.15 apart, so no width can match two.
int VideoOverlay::sizeIndex() const
{
    auto* parent = getParentComponent();
    if (parent == nullptr || parent->getWidth() <= 0)
        return -1;

    const auto fraction = getWidth() / (double)parent->getWidth();
    for (size_t i = 0; i < presetWidths.size(); ++i)
        if (std::abs (presetWidths[i] - fraction) <= 0.02)
            return (int)i;

    return -1;
}

int VideoOverlay::presetShown() const
{
    if (const auto index = sizeIndex(); index >= 0)
        return index;

    // A preset the canvas cannot hold at its fraction (S on a narrow canvas is
    // raised to the least width) still counts as shown, or cycling would stop there.
    auto* parent = getParentComponent();
    if (parent == nullptr || parent->getWidth() <= 0)
        return -1;

    const juce::Rectangle<int> limits (0, 0, parent->getWidth(), parent->getHeight());
    for (size_t i = 0; i < presetWidths.size(); ++i)
    {
        // Asks what the preset would become here. On a canvas 600 px wide S wants 150 px but gets
        // 180, which is 0.3 and too far from 0.25 for sizeIndex.
        const auto bounds = getBounds().withWidth (rounded (parent->getWidth() * presetWidths[i]));
        if (constrainBounds (bounds, limits).getWidth() == getWidth())
            return (int)i;
    }

    return -1;
}

// The wanted width goes into the model, applyPlacement reads it from there, and storePlacement
// writes back what the limits allowed: S on a canvas 600 px wide is stored as 0.3, not 0.25. An
// index outside 0 to 2 is clamped.
void VideoOverlay::setSizeIndex (int index)
{
    auto frame = model.videoFrame;
    frame.w = presetWidths[(size_t)juce::jlimit (0, 2, index)];
    model.setVideoFrame (frame);
    applyPlacement();
    storePlacement();
}

void VideoOverlay::updateChipSelection()
{
    const auto selected = sizeIndex();
    for (size_t i = 0; i < sizeChips.size(); ++i)
        sizeChips[i]->setSelected ((int)i == selected);
}

//==============================================================================
void VideoOverlay::mouseDown (const juce::MouseEvent& e)
{
    // With dragging left false, the drag and release that follow are ignored as well.
    if (e.mods.isRightButtonDown() || e.position.y > (float)titleHeight)
        return;

    dragging = true;
    dragger.startDraggingComponent (this, e);
}

void VideoOverlay::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        dragger.dragComponent (this, e, &constrainer);
}

// The model gets the placement once, at the end of a drag, not at each step.
void VideoOverlay::mouseUp (const juce::MouseEvent&)
{
    if (!dragging)
        return;

    dragging = false;
    storePlacement();
}

// A free size gives −1 and (−1 + 1) % 3 is 0, so it becomes S; L is 2 and wraps to 0 as well.
void VideoOverlay::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.position.y > (float)titleHeight)
        return;

    // S → M → L → S; a frame of no preset size becomes S.
    setSizeIndex (juce::jlimit (0, 2, (presetShown() + 1) % 3));
}

void VideoOverlay::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    // The controls are measured from the right edge; the chips are 16 px wide at steps of 17,
    // which leaves 1 px between them.
    hideButton.setBounds (width - 18, 4, 14, 14);
    largeChip.setBounds (width - 39, 4, 16, 14);
    mediumChip.setBounds (width - 56, 4, 16, 14);
    smallChip.setBounds (width - 73, 4, 16, 14);
    updateChipSelection();

    grip.setBounds (width - 21, height - 15, 20, 14);
    // Must agree with heightForWidth, which adds the same rows and columns, or the picture would
    // no longer fill its area.
    picture.setBounds (1, titleHeight, width - 2, height - borderAndStrips);
}

void VideoOverlay::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    g.fillAll (Theme::surface());
    g.setColour (juce::Colours::black);
    g.fillRect (1, titleHeight, std::max (width - 2, 0), std::max (height - borderAndStrips, 0));
    g.setColour (Theme::border());
    g.drawRect (getLocalBounds(), 1);

    const auto stripHeight = std::min (20, std::max (height - 2, 0));
    g.setColour (Theme::mutedInk());
    g.setFont (Theme::font (9.0f, 2));
    g.drawText ("VIDEO", 7, 1, std::max (width - 8, 0), stripHeight, juce::Justification::centredLeft, false);

    if (!ready && pathNamesVideo)
    {
        g.setFont (Theme::font (9.0f, 0));
        g.drawText (juce::String::fromUTF8 ("loading…"), 45, 1, std::max (width - 46, 0), stripHeight,
                    juce::Justification::centredLeft, false);
    }
}

//==============================================================================
juce::Rectangle<int> VideoOverlay::constrainBounds (juce::Rectangle<int> bounds,
                                                    juce::Rectangle<int> limits) const
{
    // The width decides and the height follows; the height passed in is ignored. In limits of 1000
    // × 300 at 16:9, a width of 700 is cut to 600, whose height of 372 is too much. The 264 rows
    // left for the picture then give a width of 471 and a height of 300.
    auto width = bounds.getWidth() < minimumWidth
                     ? minimumWidth
                     : std::min (bounds.getWidth(),
                                 std::max (minimumWidth, (int)std::floor (0.6 * limits.getWidth())));
    auto height = heightForWidth (width);

    if (height > limits.getHeight())
    {
        const auto pictureRoom = std::max (limits.getHeight(), frameChromeMinimumHeight) - borderAndStrips;
        width = std::max (minimumWidth, (int)std::floor (pictureRoom * aspectRatio) + 2);
        height = heightForWidth (width);
    }

    // A frame larger than the limits, such as the least one of 180 × 136 in a height of 100, keeps
    // its top left corner inside and runs over at the right and bottom.
    const auto left = bounds.getX() < limits.getX()
                          ? limits.getX()
                          : std::min (bounds.getX(), std::max (limits.getX(), limits.getRight() - width));
    const auto top = bounds.getY() < limits.getY()
                         ? limits.getY()
                         : std::min (bounds.getY(), std::max (limits.getY(), limits.getBottom() - height));
    return {left, top, width, height};
}

void VideoOverlay::Constrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>&,
                                             const juce::Rectangle<int>& limits, bool, bool, bool, bool)
{
    // The stretch flags are not needed: pulling the grip straight down changes nothing, because
    // only the width counts.
    bounds = overlay.constrainBounds (bounds, limits);
}

//==============================================================================
VideoOverlay::Grip::Grip (VideoOverlay& owner, Constrainer& constrainer)
    : juce::ResizableCornerComponent (&owner, &constrainer), overlay (owner)
{
}

void VideoOverlay::Grip::mouseUp (const juce::MouseEvent& e)
{
    // The base class ends its resize first; then the bounds are stored.
    juce::ResizableCornerComponent::mouseUp (e);
    overlay.storePlacement();
}

void VideoOverlay::Grip::paint (juce::Graphics& g)
{
    const auto right = (float)(std::max (getWidth() - 4, 0) + 2);
    const auto bottom = (float)(std::max (getHeight() - 4, 0) + 2);

    g.setColour (isMouseOverOrDragging() ? Theme::ink() : Theme::mutedInk());
    for (const auto offset : {0.0f, 4.0f, 8.0f})
        g.drawLine (right - 11.0f + offset, bottom, right, bottom - 11.0f + offset, 1.2f);
}

//==============================================================================
VideoOverlay::Picture::Picture (VideoOverlay& owner) : overlay (owner)
{
    // Presses on the picture fall through to the overlay.
    setInterceptsMouseClicks (false, false);
}

void VideoOverlay::Picture::paint (juce::Graphics& g)
{
    if (overlay.source == nullptr)
        return;

    int serial = 0;
    const auto frame = overlay.source->getLatestFrame (serial);
    if (!frame.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return;

    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    // Scales the frame to fit with its proportions kept; what it does not cover shows the
    // overlay's black.
    g.drawImageTransformed (frame,
                            juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                .getTransformToFit (frame.getBounds().toFloat(), getLocalBounds().toFloat()));
}

void VideoOverlay::Picture::timerCallback()
{
    auto* source = overlay.source.get();
    if (source == nullptr)
    {
        stopTimer();
        return;
    }

    if (!overlay.ready)
    {
        const auto state = source->getState();
        if (state == VideoFrames::failed)
        {
            // The decoder now belongs to the closing thread and may be gone at any moment, so the
            // local pointer must not be used after this call.
            overlay.dropSource();
            return;
        }

        if (state == VideoFrames::ready)
        {
            overlay.ready = true;
            // Without a usable ratio the previous one stays. It has to be set before
            // applyPlacement, which derives the height from it.
            if (const auto aspect = source->getAspectRatio(); aspect > 0.0)
                overlay.aspectRatio = aspect;
            overlay.applyPlacement();
            if (overlay.isVisible())
                source->requestTime (overlay.model.position);
            overlay.repaint();
        }
    }

    int serial = 0;
    // Called for the serial number alone; paint fetches the picture itself.
    source->getLatestFrame (serial);
    if (serial != lastSerial)
    {
        lastSerial = serial;
        repaint();
    }
}

//==============================================================================
VideoOverlay::SizeChip::SizeChip (juce::String chipLabel) : label (std::move (chipLabel))
{
}

void VideoOverlay::SizeChip::setSelected (bool shouldBeSelected)
{
    // updateChipSelection runs at each resize, so an unchanged chip must not repaint.
    if (selected == shouldBeSelected)
        return;

    selected = shouldBeSelected;
    repaint();
}

void VideoOverlay::SizeChip::paint (juce::Graphics& g)
{
    if (selected || hover)
    {
        g.setColour (pressed    ? Theme::surfacePressed()
                     : selected ? Theme::surfaceActive()
                                : Theme::surfaceHover());
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    }

    g.setColour (selected ? Theme::ink() : Theme::mutedInk());
    g.setFont (Theme::font (9.0f, 2));
    g.drawText (label, getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
VideoOverlay::HideButton::HideButton() : IconButton (GlyphKind::Clear, hideIconSize)
{
    setStrokeScale (hideStrokeScale);
    setTooltip ("Hide the video (V)");
}

void VideoOverlay::HideButton::paint (juce::Graphics& g)
{
    // The scheme's muted ink, read at each paint so that a theme switch shows.
    auto colour = Theme::mutedInk();
    // Pressed is tested first because a pressed button is usually hovered too. The alphas are 153
    // / 255, or 60 %, and 217 / 255, or 85 %.
    if (isPressed())
        colour = colour.withAlpha ((juce::uint8)0x99);
    else if (isHovered())
        colour = colour.withAlpha ((juce::uint8)0xd9);

    drawGlyph (g, GlyphKind::Clear,
               getLocalBounds().toFloat().withSizeKeepingCentre (hideIconSize, hideIconSize), colour,
               hideStrokeScale);
}
} // namespace tarnwick
