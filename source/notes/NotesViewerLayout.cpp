// The notes viewer's layout: which sections a note's cards go to, in which
// order the sections and cards stand, how the sections are flowed to fit the
// canvas, and where cards start when the layout is rebuilt.

#include "notes/NotesViewer.h"

#include "model/ListRows.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tarnwick
{
namespace
{
constexpr float sectionMargin = 16.0f;
constexpr float headingHeight = 34.0f;
constexpr float cardGap = 12.0f;
constexpr float sectionGap = 44.0f;
/** The canvas keeps this much free around what it frames, both sides together. */
constexpr int framePadding = 60;

enum Arrangement
{
    tags = 0,
    soloist = 1,
    trackTitle = 2,
    name = 3,
    colour = 4,
    year = 5
};

/** Hashes an id from its bytes in two steps; the framework's own hash walks
    them one at a time, which was a fifth of a rebuild. */
struct IdHash
{
    size_t operator() (const juce::Uuid& id) const noexcept
    {
        std::uint64_t low, high;
        std::memcpy (&low, id.getRawData(), 8);
        std::memcpy (&high, id.getRawData() + 8, 8);
        auto h = low ^ (high * 0x9e3779b97f4a7c15ull);
        h ^= h >> 32;
        return (size_t) (h * 0xd6e8feb86659fd93ull);
    }
};

bool isPlaceholder (const juce::String& lowerKey)
{
    return lowerKey == "untagged" || lowerKey == "no soloist" || lowerKey == "unknown year" ||
           lowerKey == "#";
}

/** The colour label whose name is the key, 99 when none is. */
int colourIndexOf (const juce::String& lowerKey)
{
    for (int label = 0; label <= 8; ++label)
        if (NotesViewer::colourGroupName (label).toLowerCase() == lowerKey)
            return label;
    return 99;
}

struct Block
{
    float width = 0.0f, height = 0.0f;
    int columns = 1;
};

Block measureBlock (int cardCount)
{
    Block block;
    block.columns = juce::jmax (1, (int)std::ceil (std::sqrt ((double)cardCount)));
    const auto rows = (cardCount + block.columns - 1) / block.columns;
    block.width = 2.0f * sectionMargin + NotesViewer::cardWidth * (float)block.columns +
                  cardGap * (float)(block.columns - 1);
    block.height =
        headingHeight + sectionMargin + NotesViewer::cardHeight * (float)rows + cardGap * (float)(rows - 1);
    return block;
}

/** Flows the blocks in rows no wider than wrapWidth (a row's first block always
    fits) and calls place with each block's index and position. Returns the
    widest row's right edge and the last row's bottom. */
template <typename Place>
std::pair<float, float> flowBlocks (const std::vector<Block>& blocks, float wrapWidth, Place&& place)
{
    float x = 0.0f, y = 0.0f, rowHeight = 0.0f, rowsWidth = 0.0f;

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto& block = blocks[i];
        if (x > 0.0f && wrapWidth < x + block.width)
        {
            y += rowHeight + sectionGap;
            x = 0.0f;
            rowHeight = 0.0f;
        }

        place (i, x, y);
        rowsWidth = juce::jmax (rowsWidth, x + block.width);
        rowHeight = juce::jmax (rowHeight, block.height);
        x += block.width + sectionGap;
    }

    return {rowsWidth, y + rowHeight};
}

/** The wrap width that shows the blocks largest on the canvas; the narrower of
    nearly equal candidates. */
float chooseWrapWidth (const std::vector<Block>& blocks, juce::Rectangle<int> canvasBounds)
{
    // Without blocks there is nothing to fit, and nothing to divide by.
    if (blocks.empty())
        return 0.0f;

    const auto availableWidth = (double)juce::jmax (1, canvasBounds.getWidth() - framePadding);
    const auto availableHeight = (double)juce::jmax (1, canvasBounds.getHeight() - framePadding);

    float widest = 0.0f;
    for (const auto& block : blocks)
        widest = juce::jmax (widest, block.width);

    std::vector<float> candidates{widest};
    float runningWidth = 0.0f;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        runningWidth += (i > 0 ? sectionGap : 0.0f) + blocks[i].width;
        candidates.push_back (juce::jmax (runningWidth, widest));
    }

    auto chosen = widest;
    double bestScale = -1.0;
    float lastCandidate = -1.0f;
    for (auto candidate : candidates)
    {
        // Equal candidates flow alike; the first of them has been weighed.
        if (candidate == lastCandidate)
            continue;
        lastCandidate = candidate;

        const auto [rowsWidth, totalHeight] = flowBlocks (blocks, candidate, [] (size_t, float, float) {});
        const auto scale =
            juce::jmin (availableHeight / (double)totalHeight, availableWidth / (double)rowsWidth);
        if (scale > bestScale + 0.0001)
        {
            bestScale = scale;
            chosen = candidate;
        }
    }
    return chosen;
}

void stableSortSectionKeys (std::vector<juce::String>& keys, int arrangement)
{
    if (arrangement == colour)
    {
        std::stable_sort (keys.begin(), keys.end(),
                          [] (const juce::String& a, const juce::String& b)
                          { return colourIndexOf (a) < colourIndexOf (b); });
        return;
    }

    std::stable_sort (keys.begin(), keys.end(),
                      [] (const juce::String& a, const juce::String& b)
                      {
                          const auto placeholderA = isPlaceholder (a), placeholderB = isPlaceholder (b);
                          if (placeholderA != placeholderB)
                              return placeholderB;
                          return a.compareNatural (b) < 0;
                      });
}

/** Each track's place among the titles in natural order; titles that compare
    alike share one. */
std::vector<int> naturalTitleRanks (const std::vector<Track>& tracks)
{
    std::vector<size_t> order (tracks.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort (order.begin(), order.end(),
                      [&tracks] (size_t a, size_t b)
                      { return tracks[a].title.compareNatural (tracks[b].title) < 0; });

    std::vector<int> ranks (tracks.size(), 0);
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i)
    {
        if (i > 0 && tracks[order[i - 1]].title.compareNatural (tracks[order[i]].title) < 0)
            ++rank;
        ranks[order[i]] = rank;
    }
    return ranks;
}

/** Where a card stands in its section: by its track title's place in natural
    order; cards of the very same title by their note's start. */
struct CardOrder
{
    int titleRank = 0;
    int exactTitle = 0;
    double start = 0.0;
};

/** The cards' indices in that order, the order they came in among equals.
    Sorting these rather than the cards themselves moves no card. */
std::vector<size_t> orderOfCards (const std::vector<CardOrder>& orders)
{
    std::vector<size_t> indices (orders.size());
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = i;

    std::stable_sort (indices.begin(), indices.end(),
                      [&orders] (size_t ia, size_t ib)
                      {
                          const auto& a = orders[ia];
                          const auto& b = orders[ib];
                          if (a.titleRank != b.titleRank)
                              return a.titleRank < b.titleRank;
                          if (a.exactTitle == b.exactTitle)
                              return a.start < b.start;
                          return false;
                      });
    return indices;
}

/** Each track's title as a number, the same for the very same title. */
std::vector<int> exactTitleNumbers (const std::vector<Track>& tracks)
{
    std::unordered_map<juce::String, int> numbers;
    std::vector<int> result;
    result.reserve (tracks.size());
    for (const auto& track : tracks)
        result.push_back (numbers.emplace (track.title, (int)numbers.size()).first->second);
    return result;
}

/** Whether two notes of the library share an id, which a library written by
    hand can hold; sorting the ids is far cheaper than a set of them per section. */
bool anyNoteIdRepeats (const std::vector<Track>& tracks)
{
    // As two 64-bit numbers, which compare far faster than the ids themselves.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ids;
    for (const auto& track : tracks)
        for (const auto& note : track.licks)
        {
            std::pair<std::uint64_t, std::uint64_t> id;
            std::memcpy (&id.first, note.id.getRawData(), 8);
            std::memcpy (&id.second, note.id.getRawData() + 8, 8);
            ids.push_back (id);
        }

    std::sort (ids.begin(), ids.end());
    return std::adjacent_find (ids.begin(), ids.end()) != ids.end();
}

/** Calls visit with each group key of the note, as groupKeysFor lists them,
    without making a list. */
template <typename Visit>
void forEachGroupKey (int arrangement, const Lick& note, const Track& track, Visit&& visit)
{
    if (arrangement == tags && !note.tags.empty())
    {
        for (const auto& tag : note.tags)
            visit (tag);
        return;
    }

    for (const auto& key : NotesViewer::groupKeysFor (arrangement, note, track))
        visit (key);
}

//==============================================================================
struct Fingerprint
{
    std::uint64_t hash = 0xcbf29ce484222325ull;

    void mix (std::uint64_t value) noexcept
    {
        hash ^= value;
        hash *= 0x100000001b3ull;
    }
    void mix (const juce::String& text) noexcept { mix ((std::uint64_t)text.hashCode64()); }
    void mix (double value) noexcept
    {
        if (value == 0.0)
            value = 0.0; // −0.0 and 0.0 lay out alike
        std::uint64_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        mix (bits);
    }
    void mix (const juce::Uuid& id) noexcept
    {
        const auto* bytes = id.getRawData();
        for (size_t i = 0; i < 16; ++i)
            mix ((std::uint64_t)bytes[i]);
    }
};
} // namespace

//==============================================================================
juce::String NotesViewer::colourGroupName (int colourLabel)
{
    if (colourLabel < 1 || colourLabel > 8)
        return "Yellow";
    const juce::String name (Theme::paletteNames[(size_t)colourLabel]);
    return name.substring (0, 1).toUpperCase() + name.substring (1);
}

juce::String NotesViewer::arrangementName (int arrangement)
{
    switch (arrangement)
    {
        case tags:
            return "Tags";
        case soloist:
            return "Soloist";
        case trackTitle:
            return "Track";
        case name:
            return "Name";
        case colour:
            return "Colour";
        case year:
            return "Year";
        default:
            return {};
    }
}

std::vector<juce::String> NotesViewer::groupKeysFor (int arrangement, const Lick& note, const Track& track)
{
    switch (arrangement)
    {
        case tags:
            if (note.tags.empty())
                return {"Untagged"};
            return note.tags;

        case soloist:
        {
            const auto trimmed = track.soloist.trim();
            return {trimmed.isEmpty() ? juce::String ("No soloist") : trimmed};
        }

        case trackTitle:
            return {track.title};

        case name:
        {
            const auto first = note.name.trim()[0];
            if (first != 0 && std::iswalpha ((wint_t)first))
                return {juce::String::charToString (first).toUpperCase()};
            return {"#"};
        }

        case colour:
            return {colourGroupName (note.colorLabel)};

        case year:
            return {track.year ? juce::String (*track.year) : juce::String ("Unknown year")};

        default:
            return {};
    }
}

juce::String NotesViewer::cardKey (const Card& card)
{
    return card.note.id.toDashedString().toUpperCase() + "|" + card.sectionKey;
}

float NotesViewer::searchAlpha (const Card& card, const juce::String& lowerCaseQuery)
{
    if (lowerCaseQuery.isEmpty())
        return 1.0f;
    const auto matches = PlayerModel::noteMatches (card.note, lowerCaseQuery) ||
                         containsLowerCased (card.trackTitle, lowerCaseQuery) ||
                         containsLowerCased (card.trackSoloist, lowerCaseQuery);
    return matches ? 1.0f : dimmedAlpha;
}

std::uint64_t NotesViewer::layoutFingerprint (const std::vector<Track>& tracks, int arrangement,
                                              int canvasWidth, int canvasHeight)
{
    Fingerprint f;
    f.mix ((std::uint64_t) (std::int64_t)arrangement);
    f.mix ((std::uint64_t) (std::int64_t)canvasWidth);
    f.mix ((std::uint64_t) (std::int64_t)canvasHeight);

    for (const auto& track : tracks)
    {
        f.mix (track.id);
        f.mix (track.title);
        f.mix (track.soloist);
        f.mix ((std::uint64_t) (std::int64_t)track.year.value_or (-1));
        f.mix ((std::uint64_t)track.licks.size());

        for (const auto& note : track.licks)
        {
            f.mix (note.id);
            f.mix (note.name);
            f.mix (note.a);
            f.mix (note.b);
            f.mix ((std::uint64_t) (std::int64_t)note.colorLabel);
            f.mix ((std::uint64_t)note.tags.size());
            for (const auto& tag : note.tags)
                f.mix (tag);
        }
    }
    return f.hash;
}

//==============================================================================
std::vector<NotesViewer::CardPlace> NotesViewer::placesOf (const std::vector<Card>& cards)
{
    std::vector<CardPlace> places;
    places.reserve (cards.size());
    for (const auto& card : cards)
        places.push_back ({card.note.id, card.sectionKey, card.x, card.y});
    return places;
}

NotesViewer::Layout NotesViewer::layOut (const std::vector<Track>& tracks, int arrangement,
                                         juce::Rectangle<int> canvasBounds,
                                         const std::vector<CardPlace>& previous)
{
    // Every card of a section, with where it stands among the others.
    struct Bucket
    {
        juce::String key;
        juce::String label;
        std::unordered_set<juce::Uuid, IdHash> noteIds;
        std::vector<Card> cards;
        std::vector<CardOrder> orders;
    };

    Layout layout;
    std::vector<Bucket> buckets;
    std::unordered_map<juce::String, size_t> bucketOfKey;
    // Most notes share their keys: each key as written is lower-cased once.
    std::unordered_map<juce::String, size_t> bucketOfKeyAsWritten;
    const auto titleRanks = naturalTitleRanks (tracks);
    const auto exactTitles = exactTitleNumbers (tracks);

    const auto someNoteIdRepeats = anyNoteIdRepeats (tracks);
    std::vector<size_t> bucketsOfNote;

    for (size_t t = 0; t < tracks.size(); ++t)
    {
        const auto& track = tracks[t];
        if (!track.licks.empty())
            ++layout.trackCount;

        for (const auto& note : track.licks)
        {
            ++layout.noteCount;
            bucketsOfNote.clear();

            forEachGroupKey (arrangement, note, track,
                             [&] (const juce::String& key)
                             {
                                 auto written = bucketOfKeyAsWritten.find (key);
                                 if (written == bucketOfKeyAsWritten.end())
                                 {
                                     auto lower = key.toLowerCase();
                                     auto found = bucketOfKey.find (lower);
                                     if (found == bucketOfKey.end())
                                     {
                                         found = bucketOfKey.emplace (lower, buckets.size()).first;
                                         buckets.push_back ({lower, key, {}, {}, {}});
                                     }
                                     written = bucketOfKeyAsWritten.emplace (key, found->second).first;
                                 }

                                 // A note shows once in a section, whatever keys or
                                 // notes of the same id would put it there again.
                                 const auto index = written->second;
                                 auto& bucket = buckets[index];
                                 if (std::find (bucketsOfNote.begin(), bucketsOfNote.end(), index) !=
                                     bucketsOfNote.end())
                                     return;
                                 bucketsOfNote.push_back (index);
                                 if (someNoteIdRepeats && !bucket.noteIds.insert (note.id).second)
                                     return;

                                 // Built whole: a card made empty first would make
                                 // two random ids only to throw them away.
                                 bucket.cards.push_back (
                                     Card{track.id, note, track.title, track.soloist, bucket.key});
                                 bucket.orders.push_back ({titleRanks[t], exactTitles[t], note.a});
                             });
        }
    }

    std::vector<juce::String> keys;
    keys.reserve (buckets.size());
    for (const auto& bucket : buckets)
        keys.push_back (bucket.key);
    std::sort (keys.begin(), keys.end()); // the order the keys would have in a map, before the stable sort
    stableSortSectionKeys (keys, arrangement);

    std::vector<Block> blocks;
    blocks.reserve (keys.size());
    for (const auto& key : keys)
        blocks.push_back (measureBlock ((int)buckets[bucketOfKey[key]].cards.size()));

    const auto wrapWidth = chooseWrapWidth (blocks, canvasBounds);

    // Cards that stood before start where they were: the same card by its
    // section, else the first card of its note. Each note's earlier cards are
    // chained through `nextOfSameNote`, first to last.
    std::unordered_map<juce::Uuid, size_t, IdHash> firstOfNote;
    std::vector<size_t> nextOfSameNote (previous.size(), previous.size());
    firstOfNote.reserve (previous.size());
    for (size_t i = previous.size(); i-- > 0;)
    {
        auto [entry, added] = firstOfNote.try_emplace (previous[i].noteId, i);
        if (!added)
        {
            nextOfSameNote[i] = entry->second;
            entry->second = i;
        }
    }

    size_t totalCards = 0;
    for (const auto& bucket : buckets)
        totalCards += bucket.cards.size();
    layout.cards.reserve (totalCards);
    layout.sections.reserve (keys.size());

    flowBlocks (blocks, wrapWidth,
                [&] (size_t index, float x, float y)
                {
                    const auto& key = keys[index];
                    const auto& block = blocks[index];
                    auto& bucket = buckets[bucketOfKey[key]];

                    Section section;
                    section.key = key;
                    section.label = bucket.label;
                    section.colourIndex = arrangement == colour ? colourIndexOf (key) : -1;
                    section.x = x;
                    section.y = y;
                    section.width = block.width;
                    section.height = block.height;
                    section.count = (int)bucket.cards.size();

                    const auto order = orderOfCards (bucket.orders);
                    for (size_t i = 0; i < order.size(); ++i)
                    {
                        auto& card = bucket.cards[order[i]];
                        const auto column = (int)i % block.columns;
                        const auto row = (int)i / block.columns;
                        card.targetX = x + sectionMargin + (cardWidth + cardGap) * (float)column;
                        card.targetY = y + headingHeight + (cardHeight + cardGap) * (float)row;

                        std::optional<juce::Point<float>> start;
                        if (auto old = firstOfNote.find (card.note.id); old != firstOfNote.end())
                        {
                            start = juce::Point<float> (previous[old->second].x, previous[old->second].y);
                            for (auto at = old->second; at < previous.size(); at = nextOfSameNote[at])
                                if (previous[at].sectionKey == key)
                                {
                                    start = juce::Point<float> (previous[at].x, previous[at].y);
                                    break;
                                }
                        }

                        card.x = start ? start->x : card.targetX;
                        card.y = start ? start->y : card.targetY;
                        card.alpha = start ? 1.0f : 0.0f;
                        layout.cards.push_back (std::move (card));
                    }

                    layout.sections.push_back (std::move (section));
                });

    return layout;
}

//==============================================================================
void NotesViewer::rebuildLayout()
{
    const auto canvasBounds = canvas->getBounds();
    const auto arrangement = model.notesViewerArrangement;
    const auto& tracks = model.store->document().tracks;
    const auto key = juce::String (arrangement) + ";" + canvasBounds.toString();
    const auto generation = ++layoutGeneration;

    size_t notes = 0;
    for (const auto& track : tracks)
        notes += track.licks.size();

    if (notes <= (size_t)backgroundLayoutNotes)
    {
        layoutPending = false;
        takeInLayout (layOut (tracks, arrangement, canvasBounds, placesOf (cards)), key);
        return;
    }

    // The copy shares the tracks' lists of notes until they change, so it costs little.
    layoutPending = true;
    if (layoutThread == nullptr)
        layoutThread = std::make_unique<juce::ThreadPool> (1);
    auto tracksCopy = std::make_shared<const std::vector<Track>> (tracks);
    auto places = std::make_shared<const std::vector<CardPlace>> (placesOf (cards));
    layoutThread->addJob (
        [tracksCopy, places, arrangement, canvasBounds, key, generation,
         viewer = juce::Component::SafePointer<NotesViewer> (this)]
        {
            auto layout = std::make_shared<Layout> (layOut (*tracksCopy, arrangement, canvasBounds, *places));
            juce::MessageManager::callAsync (
                [viewer, layout, key, generation]
                {
                    if (viewer == nullptr || viewer->layoutGeneration != generation)
                        return;
                    viewer->layoutPending = false;
                    viewer->takeInLayout (std::move (*layout), key);
                });
        });
}

void NotesViewer::takeInLayout (Layout layout, const juce::String& key)
{
    const auto reframed = key != layoutKey && !cards.empty();
    layoutKey = key;

    auto previous = std::exchange (cards, std::move (layout.cards));
    sections = std::move (layout.sections);
    noteCount = layout.noteCount;
    trackCount = layout.trackCount;

    applySearch();

    if (frameOnNextLayout)
        frameAll (false);
    else if (reframed)
        frameAll (true);

    startTimer (16);

    // Letting go of a large library's cards is a good part of a rebuild's cost.
    if (layoutThread != nullptr && previous.size() > (size_t)backgroundLayoutNotes)
        layoutThread->addJob ([old = std::make_shared<std::vector<Card>> (std::move (previous))]() mutable
                             { old.reset(); });
}

void NotesViewer::applySearch()
{
    const auto query = searchField.getText().trim().toLowerCase();
    for (auto& card : cards)
        card.targetAlpha = searchAlpha (card, query);

    startTimer (16);
    repaint();
}
} // namespace tarnwick
