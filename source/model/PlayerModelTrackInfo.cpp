/*
 * Opens the track info prompt filled from a track and, on commit, writes the edited fields back to
 * the store with an undo step. The prompt lives in trackInfoPrompt: requesting fills it,
 * committing empties it, and a commit with no prompt open does nothing. Colour labels can also be
 * set directly, for one track or several.
 */
#include "model/PlayerModel.h"

#include "model/YearText.h"

namespace tarnwick
{
void PlayerModel::requestEditTrackInfo (const Track& track)
{
    if (playing)
        pause();

    trackInfoPrompt = TrackInfoPrompt{track.id,
                                      track.title,
                                      track.soloist,
                                      track.instrument,
                                      track.year ? juce::String (*track.year) : juce::String(),
                                      track.colorLabel};
    sendChangeMessage();
}

void PlayerModel::commitTrackInfo()
{
    if (!trackInfoPrompt)
        return;

    // The prompt is moved into a local before its slot is emptied, because reset() destroys the
    // text still needed below.
    const auto prompt = std::move (*trackInfoPrompt);
    trackInfoPrompt.reset();

    const auto title = prompt.title.trim();
    const auto year = parseYearText (prompt.yearText);
    const auto trackId = prompt.trackId;

    // The track may have gone from the store while the prompt was open; then nothing is written,
    // but the prompt still closes.
    if (const auto* existing = store->findTrack (trackId))
    {
        pushUndo ("rename of \"" + existing->title + "\"",
                  [this, trackId, old = *existing]
                  {
                      // Undo finds the track again by id and puts back just these five fields, so
                      // later changes to its loop or speed survive it. The old values are a copy
                      // taken before the update below.
                      store->updateTrack (trackId,
                                          [&old] (Track& t)
                                          {
                                              t.title = old.title;
                                              t.soloist = old.soloist;
                                              t.instrument = old.instrument;
                                              t.year = old.year;
                                              t.colorLabel = old.colorLabel;
                                          });
                  },
                  {});

        store->updateTrack (trackId,
                            [&] (Track& t)
                            {
                                // A title that is blank after trimming keeps the old one, while
                                // the other text fields may be emptied.
                                if (title.isNotEmpty())
                                    t.title = title;
                                t.soloist = prompt.soloist.trim();
                                t.instrument = capitaliseWords (prompt.instrument);
                                t.year = year;
                                t.colorLabel = prompt.colorLabel;
                            });
    }

    sendChangeMessage();
}

void PlayerModel::setTrackColorLabel (int colour, const juce::Uuid& trackId)
{
    store->updateTrack (trackId, [colour] (Track& t) { t.colorLabel = colour; });
}

void PlayerModel::setTracksColorLabel (int colour, const std::set<juce::Uuid>& trackIds)
{
    for (const auto& id : trackIds)
        setTrackColorLabel (colour, id);
}

} // namespace tarnwick
