#pragma once

#include "model/PlayerModel.h"
#include "notes/NotesViewerButton.h"
#include "ui/ControlBar.h"
#include "ui/Widgets.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwick
{
/** The full-window notes viewer: every note of the library as a card on a
    pannable, zoomable canvas, gathered into sections by the arrangement (tag,
    soloist, track, year, name or colour), with a search that dims the cards
    that do not match, and the player's own control bar at the foot.

    The main component owns one, shows it while the model's notes-viewer flag
    is set, calls refresh after every change message and applyTheme when the
    scheme changes, and passes it every key but the full-screen key while it is
    open. The viewer opens and closes only through that flag.

    Geometry is in canvas units (pixels at zoom 1); a layout point (x, y) is
    drawn at (x · zoom + panX, y · zoom + panY). The layout is rebuilt only when
    its fingerprint (the library's notes, the arrangement, the canvas size)
    changes; between rebuilds the cards only move, fade and repaint. A 16 ms
    timer animates cards and camera and stops itself when all is at rest.
    Message thread only. */
class NotesViewer : public juce::Component, private juce::Timer
{
public:
    static constexpr float cardWidth = 200.0f;
    static constexpr float cardHeight = 78.0f;
    /** The opacity of a card that the search does not match. */
    static constexpr float dimmedAlpha = 0.18f;
    static constexpr float minimumZoom = 0.5f;
    static constexpr float maximumZoom = 4.0f;
    /** Framing everything never zooms in further than this. */
    static constexpr float maximumFrameZoom = 1.25f;
    /** Above this zoom cards are drawn directly, not from their images. */
    static constexpr float imageCacheZoomLimit = 1.6f;
    /** Card images made at most per paint. */
    static constexpr int imagesPerPaint = 60;
    /** How long after a zoom change card images stay as they are. */
    static constexpr double zoomQuietMs = 140.0;

    /** One note in one section. A note has one card in every section whose key it has. */
    struct Card
    {
        juce::Uuid trackId;
        Lick note;
        juce::String trackTitle;
        juce::String trackSoloist;
        /** The lower-cased key of the section that holds the card. */
        juce::String sectionKey;
        float x = 0.0f, y = 0.0f;
        float targetX = 0.0f, targetY = 0.0f;
        float alpha = 0.0f;
        float targetAlpha = 1.0f;
        /** The cached picture of the card, null when none, and what it was made for. */
        juce::Image image;
        float imageZoom = 0.0f;
        float imageScale = 0.0f;
        float imageAlpha = 1.0f;
        bool imageDark = false;
    };

    struct Section
    {
        /** The lower-cased group key. */
        juce::String key;
        /** The key as first met in the library. */
        juce::String label;
        /** −1 but in the Colour arrangement: there the label of the colour (0 to 8), 99 for none. */
        int colourIndex = -1;
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
        int count = 0;

        juce::Rectangle<float> getBounds() const noexcept { return {x, y, width, height}; }
    };

    /** Where a card stood, for the next layout to start it there. */
    struct CardPlace
    {
        juce::Uuid noteId;
        juce::String sectionKey;
        float x = 0.0f, y = 0.0f;
    };

    /** What a rebuild makes of the library. */
    struct Layout
    {
        std::vector<Card> cards;
        std::vector<Section> sections;
        int noteCount = 0;
        int trackCount = 0;
    };

    //==============================================================================
    // The layout as pure functions of the library.

    /** Cards and sections of the tracks (library order) in the arrangement, flowed
        to fit a canvas of the bounds' size; cards found in previous start where
        they stood, new cards at their place, faded out. */
    static Layout layOut (const std::vector<Track>& tracks, int arrangement,
                          juce::Rectangle<int> canvasBounds, const std::vector<CardPlace>& previous);
    static std::vector<CardPlace> placesOf (const std::vector<Card>& cards);
    /** The note's section keys in the arrangement, as typed; none for an unknown arrangement. */
    static std::vector<juce::String> groupKeysFor (int arrangement, const Lick& note, const Track& track);
    /** "Red" to "Brown" for labels 1 to 8; "Yellow", the uncoloured notes, for the rest. */
    static juce::String colourGroupName (int colourLabel);
    /** The button text of an arrangement: "Tags", "Soloist", "Track", "Name", "Colour", "Year". */
    static juce::String arrangementName (int arrangement);
    /** The note's id, dashed and upper-cased, "|" and the section key. */
    static juce::String cardKey (const Card& card);
    /** A hash of everything the layout depends on. */
    static std::uint64_t layoutFingerprint (const std::vector<Track>& tracks, int arrangement,
                                            int canvasWidth, int canvasHeight);
    /** 1 when the card matches the trimmed, lower-cased query (or it is empty), else dimmedAlpha. */
    static float searchAlpha (const Card& card, const juce::String& lowerCaseQuery);

    //==============================================================================
    /** The cards through the viewer's camera: a click plays a note, a double
        click opens it in the player, a drag on a card's progress bar scrubs, any
        other drag pans, the wheel zooms, the right button opens the card's menu. */
    class Canvas : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        explicit Canvas (NotesViewer& viewer);
        ~Canvas() override;

        /** Multiplies the zoom by factor about the point (the zoom held to 0.5
            to 4, the layout point under it staying there) and stops the
            camera's animation. Starts no timer. */
        void zoomAbout (juce::Point<float> point, float factor);
        float getZoom() const noexcept;

        /** The card under the point that the search did not dim; the one drawn last wins. */
        Card* cardAt (juce::Point<float> point);
        /** The card's rectangle on the canvas. */
        juce::Rectangle<float> screenBounds (const Card& card) const;
        juce::Rectangle<float> playButtonZone (const Card& card) const;
        juce::Rectangle<float> progressBarZone (const Card& card) const;

        void paintCard (juce::Graphics& g, const Card& card, juce::Rectangle<float> bounds, float alpha);
        void renderCardImage (Card& card, juce::Rectangle<float> bounds, float scale);
        void scrubTo (const Card& card, float mouseX);
        /** The card's menu as it would open now; the items hold copies. */
        juce::PopupMenu buildCardMenu (const Card& card);
        void showCardMenu (const Card& card);
        void updateHover (juce::Point<float> point);
        /** Hovers the card under the pointer's last place on the canvas, for
            when the view zoomed or glided under a still pointer. */
        void hoverUnderPointer();

        const juce::String& getHoverKey() const noexcept { return hoverKey; }
        bool isPanning() const noexcept { return panning; }
        bool isScrubbing() const noexcept { return scrubTarget.has_value(); }

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void mouseMagnify (const juce::MouseEvent&, float scaleFactor) override;
        void paint (juce::Graphics&) override;

    private:
        struct CardIdentity
        {
            juce::Uuid trackId;
            juce::Uuid noteId;
            juce::String sectionKey;
        };

        bool isCurrent (const Card& card) const;
        bool hoverKeyMatches (const Card& card) const;
        bool isPlaying (const Card& card) const;
        juce::Colour backdrop() const;
        Card* findCard (const CardIdentity& identity);

        NotesViewer& viewer;
        bool panning = false;
        std::optional<CardIdentity> scrubTarget;
        juce::Point<float> lastMouse;
        /** Where the pointer is over the canvas; nothing once it has left. */
        std::optional<juce::Point<float>> pointer;
        juce::String hoverKey;
        /** The card of hoverKey, compared without building texts while painting. */
        std::optional<CardIdentity> hovered;

        JUCE_DECLARE_NON_COPYABLE (Canvas)
    };

    //==============================================================================
    explicit NotesViewer (PlayerModel& model);
    ~NotesViewer() override;

    /** The arrangement buttons and the control bar; while visible, the layout
        when its fingerprint changed. */
    void refresh();
    /** Sets the search field's colours for the current scheme. */
    void applyTheme();

    /** Where the notes panel's viewer button stands, in the viewer's
        coordinates: the back-to-player button goes there. */
    void setCloseButtonAnchor (juce::Rectangle<int> anchor);
    void setBackButtonBounds (juce::Rectangle<int> bounds) { setCloseButtonAnchor (bounds); }

    /** Fits every section into the canvas, at most at zoom 1.25. */
    void frameAll (bool animate);
    /** The viewer's keys while it is open; every key is used. */
    bool handleKey (const juce::KeyPress& key);

    Canvas& getCanvas() noexcept { return *canvas; }
    /** Starts the animation timer (16 ms), as after playback starts. */
    void startAnimating() { startTimer (16); }
    bool isAnimating() const { return isTimerRunning(); }

    /** Lays the cards out anew: at once for a library of up to
        backgroundLayoutNotes notes, else on the viewer's own thread from a copy
        of the library, the last layout staying on the canvas until the new one
        arrives (a newer rebuild makes an older one's result go unused). */
    void rebuildLayout();
    static constexpr int backgroundLayoutNotes = 2000;
    /** True from a rebuild on the thread until its layout is taken in. */
    bool isLayoutPending() const noexcept { return layoutPending; }
    /** Sets every card's target opacity from the search text and animates. */
    void applySearch();

    //==============================================================================
    const std::vector<Card>& getCards() const noexcept { return cards; }
    const std::vector<Section>& getSections() const noexcept { return sections; }
    int getNoteCount() const noexcept { return noteCount; }
    int getTrackCount() const noexcept { return trackCount; }
    /** "12 notes · 3 tracks". */
    juce::String summaryText() const;

    struct Camera
    {
        float zoom, targetZoom, panX, panY, targetPanX, targetPanY;
    };
    Camera getCamera() const noexcept { return {zoom, targetZoom, panX, panY, targetPanX, targetPanY}; }
    /** Puts the camera where asked at once. */
    void setCamera (float newZoom, float newPanX, float newPanY);
    bool hasImagesPending() const noexcept { return imagesPending; }

    juce::TextEditor& getSearchField() noexcept { return searchField; }
    IconButton& getClearButton() noexcept { return clearButton; }
    SmallButton& getResetButton() noexcept { return resetButton; }
    NotesViewerButton& getCloseButton() noexcept { return closeButton; }
    ControlBar& getControlBar() noexcept { return controlBar; }
    /** The arrangement buttons in screen order: Tags, Soloist, Track, Year, Name, Colour. */
    SmallButton& getArrangementButton (int index) noexcept { return *arrangementButtons[(size_t)index]; }

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    /** One step of the animation; the timer calls it every 16 ms. */
    void timerCallback() override;

private:
    void updateArrangementButtons();
    int headerRight() const;
    void takeInLayout (Layout layout, const juce::String& key);

    PlayerModel& model;
    std::unique_ptr<Canvas> canvas;
    NotesViewerButton closeButton;
    juce::Rectangle<int> closeButtonAnchor;
    std::vector<std::unique_ptr<SmallButton>> arrangementButtons;
    juce::TextEditor searchField;
    IconButton clearButton{GlyphKind::Clear, 10.0f};
    SmallButton resetButton{"Reset view"};
    ControlBar controlBar;

    std::vector<Card> cards;
    std::vector<Section> sections;
    std::uint64_t fingerprint = 0;
    juce::String layoutKey;
    double lastZoomChangeMs = 0.0;
    bool imagesPending = false;
    int noteCount = 0;
    int trackCount = 0;
    float zoom = 1.0f, targetZoom = 1.0f;
    float panX = 0.0f, panY = 0.0f;
    float targetPanX = 0.0f, targetPanY = 0.0f;
    bool frameOnNextLayout = true;
    int layoutGeneration = 0;
    bool layoutPending = false;
    // Made for the first large layout and let go while hidden (an idle pool
    // thread still wakes now and then). Last, so that its jobs finish first.
    std::unique_ptr<juce::ThreadPool> layoutThread;

    JUCE_DECLARE_NON_COPYABLE (NotesViewer)
};
} // namespace tarnwick
