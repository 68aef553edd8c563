#pragma once

#include "model/PlayerModel.h"

#include <optional>
#include <vector>

namespace tarnwick
{
/** The large view in the middle of the waveform panel: the current track over
    the model's view window with the loop (or the selection being dragged), the
    notes as coloured regions with labels and tags, the markers, the cue line of
    the play start and the playhead. While the system's audio is recorded it
    shows a scrolling level view of the recording instead.

    Every gesture on it ends in operations of the model: a click seeks, a drag
    selects a passage or moves the loop, an edge or a marker, the loop badge
    plays and stops, a double-click zooms to the loop, the wheel zooms and
    scrolls, the middle button pans and the right button opens the context menu.

    The waveform panel owns it; its component ID is "waveform-canvas". It reads
    the model at paint time and keeps only its waveform paths, keyed on what
    they were built from, the gesture in progress and the hover state.
    Message thread only. */
class WaveformCanvas : public juce::Component,
                       public PlayerModel::Listener,
                       public juce::SettableTooltipClient
{
public:
    /** The gesture started by the last press of the left button. */
    enum class DragMode
    {
        None = 0,
        /** Pressed on plain waveform: a click, or a new selection after 4 px. */
        PendingClick,
        /** Pressed inside the loop: a click, or a move of the loop after 4 px. */
        PendingMove,
        Selecting,
        DraggingStart,
        DraggingEnd,
        MovingLoop,
        DraggingMarker,
        LoopBadge
    };

    /** The result of one path build. */
    struct WaveformPaths
    {
        bool isSampleCurve = false;
        /** The closed minimum/maximum outline of the column modes, filled. */
        juce::Path envelope;
        /** The smoothed line through the samples, stroked. */
        juce::Path curve;
        /** Circles on the samples, when they lie far enough apart. */
        std::optional<juce::Path> dots;
        /** The samples the curve goes through, left to right, and the dots' radius. */
        std::vector<juce::Point<float>> points;
        float dotRadius = 0.0f;
        /** The envelope's top and bottom at each pixel column (column modes). */
        std::vector<float> tops, bottoms;
    };

    /** The loop as shown: the selection being dragged while there is one, else loop A and B. */
    struct DisplayedRange
    {
        std::optional<double> a;
        std::optional<double> b;

        bool isValid() const noexcept { return a && b && *a < *b; }
    };

    explicit WaveformCanvas (PlayerModel& model);
    ~WaveformCanvas() override;

    //==============================================================================
    // Geometry, shared with the loop chip and the context menu.

    static DisplayedRange displayedRange (const PlayerModel& model);
    DisplayedRange displayedRange() const { return displayedRange (model); }
    /** Seconds across the canvas, never below 0.001. */
    double visibleSpan() const;
    float timeToX (double seconds) const;
    /** Clamped to the track. */
    double xToTime (float x) const;
    /** The current track's notes in stored order. */
    std::vector<Lick> currentNotes() const;

    //==============================================================================
    /** The context menu for the current state, as a right-button press opens it. */
    juce::PopupMenu createContextMenu();

    /** Draws the recorder's level history, oldest first, ending 2 px from the right. */
    static void paintLiveLevels (juce::Graphics& g, const std::vector<float>& minima,
                                 const std::vector<float>& maxima, int count, int width, int height);

    /** For tests and the benchmark. */
    DragMode getDragMode() const noexcept { return dragMode; }
    std::optional<juce::Uuid> getHoveredNote() const noexcept { return hoveredNote; }
    std::optional<juce::Uuid> getHoveredMarker() const noexcept { return hoveredMarker; }
    const std::optional<WaveformPaths>& getCachedPaths() const noexcept { return paths; }
    int getPathBuildCount() const noexcept { return pathBuildCount; }

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float scaleFactor) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    /** Repaints the canvas when anything it draws from the model, the playhead
        aside, differs from what it last drew: after each change message. */
    void refresh();

    /** Repaints the strips of the old and the new playhead and of the cue line. */
    void positionChanged (double) override;
    void stateChanged() override { refresh(); }

private:
    /** What the canvas draws from the model, but for the playhead. */
    struct Shown
    {
        bool recording = false;
        bool dark = false;
        std::optional<juce::Uuid> trackId;
        double viewStart = 0.0, viewLength = 0.0, duration = 0.0;
        const WaveformPyramid* waveform = nullptr;
        int waveformSamples = 0;
        const float* overview = nullptr;
        size_t overviewColumns = 0;
        std::optional<double> rangeA, rangeB, playStart;
        bool loopEnabled = false, playing = false, stopPausesInPlace = false;
        std::vector<Lick> notes;
        std::vector<Marker> markers;
        std::optional<std::pair<juce::Uuid, double>> markerDrag;

        bool operator== (const Shown&) const = default;
    };
    Shown shownNow() const;
    /** The stretches of the canvas (left and right x) that differ between two
        states that differ only in the loop, the notes, the cue or playing;
        nothing when anything else differs, which repaints it all. */
    std::optional<std::vector<juce::Range<int>>> changedStretches (const Shown& before,
                                                                   const Shown& after) const;

    struct CacheKey
    {
        std::optional<juce::Uuid> trackId;
        double viewStart = 0.0;
        double span = 0.0;
        int width = 0;
        int height = 0;
        int pyramidSamples = 0;
        int overviewColumns = 0;

        bool operator== (const CacheKey&) const = default;
    };

    enum class CursorKind
    {
        Normal,
        EdgeResize,
        Pointer,
        Grab
    };

    // Drawing
    void paintLoopRegion (juce::Graphics&, const DisplayedRange&);
    void paintNoteRegions (juce::Graphics&, const std::vector<Lick>&, const DisplayedRange&);
    /** The label in the text column from left to right (the region less 6 px each side). */
    void paintNoteLabel (juce::Graphics&, const Lick&, float left, float right);
    /** Where the loop badge ends, while it is drawn. */
    std::optional<float> loopBadgeRight (const DisplayedRange&) const;
    void paintWaveform (juce::Graphics&, const DisplayedRange&);
    void paintLoopEdges (juce::Graphics&, const DisplayedRange&);
    void paintMarkers (juce::Graphics&, const std::vector<Marker>&);
    void paintNoteBadges (juce::Graphics&, const std::vector<Lick>&);
    void paintCueLine (juce::Graphics&);
    void paintPlayhead (juce::Graphics&);
    void paintLiveRecording (juce::Graphics&);
    std::optional<WaveformPaths> buildPaths (int width, float centre, float amplitude) const;
    static void drawPaths (juce::Graphics&, const WaveformPaths&, juce::Colour);
    /** The outline through the columns first to last, closed. */
    static juce::Path envelopeOf (const WaveformPaths&, int first, int last);
    /** The smoothed line through the points first to last: between the same
        points, the same curve as the whole line's. */
    static juce::Path curveThrough (const std::vector<juce::Point<float>>&, size_t first, size_t last);
    static juce::Path dotsOn (const std::vector<juce::Point<float>>&, size_t first, size_t last, float radius);

    // Hit areas
    double shownMarkerTime (const Marker&) const;
    bool loopBadgeContains (juce::Point<float>) const;
    /** The marker's tab, with its delete button while that is drawn. */
    std::optional<Marker> markerAt (juce::Point<float>, const std::vector<Marker>&) const;
    bool deleteButtonContains (const Marker&, juce::Point<float>) const;
    std::optional<Lick> noteBadgeAt (juce::Point<float>, const std::vector<Lick>&) const;
    bool isNearLoopEdge (float x, float tolerance) const;
    bool isInsideRange (float x) const;

    // Gestures
    void resetGesture (double time);
    void clickAt (juce::Point<float> pressPoint, double releaseTime, const juce::ModifierKeys&);
    void clickMarker (const Marker&, juce::Point<float> pressPoint, const juce::ModifierKeys&);
    void setCursorKind (CursorKind);

    std::vector<float> liveMinima, liveMaxima;

    Shown shown;
    CacheKey cacheKey;
    bool cacheValid = false;
    std::optional<WaveformPaths> paths;
    int pathBuildCount = 0;

    DragMode dragMode = DragMode::None;
    double pressTime = 0.0;
    double selectionAnchor = 0.0;
    double grabOffset = 0.0, loopLength = 0.0;
    juce::Uuid draggedMarker;
    std::optional<juce::Uuid> hoveredNote;
    std::optional<juce::Uuid> hoveredMarker;
    bool panning = false;
    float lastPanX = 0.0f;
    /** Where the last paint put the playhead, for the strip a move repaints. */
    float paintedPlayheadX = 0.0f;

    PlayerModel& model;

    JUCE_DECLARE_NON_COPYABLE (WaveformCanvas)
};
} // namespace tarnwick
