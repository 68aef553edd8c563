/*
 * Turns a LibraryDocument into JSON text and back. Text is produced in two ways that must agree:
 * TextWriter puts it out directly, while the write functions build an nlohmann tree, so a field
 * added to one belongs in the other too. Reading applies one set of rules, json_rules, to either
 * an nlohmann tree or simdjson's parsed tape. By default simdjson goes first and nlohmann decides
 * when simdjson refuses the text. LibraryTextParser lets a caller keep the parser buffers from one
 * read to the next.
 */
#include "library/LibraryJson.h"

#include "library/LibraryJsonRules.h"
#include "library/LibraryTextInRuns.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tarnwick
{
using json_rules::TapeValue;
using json_rules::TreeValue;
using nlohmann::json;

namespace
{
// The length is passed on, so the view needs no terminating zero; it has to fit an int.
juce::String toJuceString (std::string_view text)
{
    return juce::String::fromUTF8 (text.data(), (int)text.size());
}

std::string toUtf8 (const juce::String& text)
{
    return text.toStdString();
}

/** A double written as null when it is not finite, as the file format asks. */
json numberValue (double value)
{
    // JSON has no NaN or infinity. The null is explicit here so that the tree holds what
    // TextWriter prints for such a number.
    if (!std::isfinite (value))
        return nullptr;
    return value;
}

// Appends 36 characters: two upper-case digits per byte, high half first, with a dash before bytes
// 4, 6, 8 and 10, which gives groups of 8-4-4-4-12. A byte 0xa7 becomes "A7".
void appendUuid (std::string& text, const juce::Uuid& id)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto* bytes = id.getRawData();

    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back ('-');
        text.push_back (hex[bytes[i] >> 4]);
        text.push_back (hex[bytes[i] & 15]);
    }
}

std::string uuidToUtf8 (const juce::Uuid& id)
{
    std::string text;
    text.reserve (36);
    appendUuid (text, id);
    return text;
}

// Calls writeElement once per record and keeps the order.
template <typename Record, typename Writer>
json writeArray (const std::vector<Record>& records, Writer&& writeElement)
{
    // Starts as an array, not as a default json value, so an empty list is written as [] and not
    // as null.
    auto array = json::array();
    // Reaches the vector inside the json value so that its room can be reserved in one go.
    auto& elements = *array.get_ptr<json::array_t*>();
    elements.reserve (records.size());

    for (const auto& record : records)
        elements.push_back (writeElement (record));

    return array;
}

/** Writes the document's text straight from the records, exactly as the JSON
    library's pretty dump of writeLibraryDocument would (the tests hold the two
    side by side), without building the tree of maps first: saving a large
    library then costs little more than the dump alone. Keys are written in
    ascending byte order by hand. */
class TextWriter
{
public:
    /** Hands a piece of the text on; false to stop the writing. */
    using Sink = std::function<bool (std::string_view piece)>;

    /** With a sink, the text goes to it in pieces of about pieceBytes, and is
        never held whole. */
    explicit TextWriter (size_t expectedBytes, Sink pieceSink = {}) : sink (std::move (pieceSink))
    {
        // The spare quarter is for the overshoot: a piece is handed on after the track that fills
        // it, so the buffer runs past 1048576 bytes before it is emptied.
        out.reserve (sink ? pieceBytes + pieceBytes / 4 : expectedBytes);
    }

    // For a writer without a sink, where the whole text is still here. The text is moved out, so
    // this ends the writer's use.
    std::string take() { return std::move (out); }

    /** Hands what is written so far to the sink once a piece is full. */
    void handOnWhenFull()
    {
        // Without a sink nothing happens and the text just grows. A piece may end anywhere between
        // two calls, so the receiver must join the pieces before they form JSON.
        if (sink && out.size() >= pieceBytes)
            handOn();
    }

    // Lets a long loop end early; further writing would be harmless but thrown away.
    bool hasStopped() const noexcept { return stopped; }

    /** Hands the rest to the sink; false when the sink stopped the writing. */
    bool finish()
    {
        // The last piece is usually shorter than pieceBytes. After a stop the buffer has been
        // cleared, so the sink is not called again for it.
        if (sink && !out.empty())
            handOn();
        return !stopped;
    }

    void beginObject()
    {
        out += '{';
        // True means that nothing has been written inside this bracket yet; nextItem and close
        // both depend on it.
        levels.push_back (true);
    }

    void endObject() { close ('}'); }

    void beginArray()
    {
        out += '[';
        levels.push_back (true);
    }

    void endArray() { close (']'); }

    /** Starts a member; its value follows. Keys are plain ASCII. */
    void key (std::string_view name)
    {
        // Brings the comma, line break and indentation, so a value must follow exactly one key or
        // element call. The name is copied without escaping.
        nextItem();
        out += '"';
        out += name;
        out += "\": ";
    }

    /** Starts an element of an array; its value follows. */
    void element() { nextItem(); }

    // The overloads choose the JSON form by C++ type. A bare string literal would pick the bool
    // overload, since a pointer converts to bool before it converts to juce::String, and would
    // come out as true; wrap it in a juce::String, as kindName does.
    void value (const juce::String& text) { string (text.toRawUTF8(), text.getNumBytesAsUTF8()); }
    void value (const juce::Uuid& id)
    {
        out += '"';
        appendUuid (out, id);
        out += '"';
    }
    void value (bool flag) { out += flag ? "true" : "false"; }

    void value (int number)
    {
        // The longest int, -2147483648, takes 11 characters. to_chars writes no terminating zero,
        // so the length comes from the returned pointer.
        char buffer[16];
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), number);
        out.append (buffer, (size_t)(result.ptr - buffer));
    }

    void value (double number)
    {
        // Must match numberValue, and has to come before the conversion below, which takes finite
        // numbers only.
        if (!std::isfinite (number))
        {
            out += "null";
            return;
        }

        // The library's own shortest exact form, as its dump writes it ("80.0").
        char buffer[64];
        // This lives in the library's internal namespace, so check it when nlohmann is updated.
        // Using the same routine as dump keeps both outputs equal to the last digit.
        const auto* end = nlohmann::detail::to_chars (buffer, buffer + sizeof (buffer), number);
        out.append (buffer, (size_t)(end - buffer));
    }

    // The value overload is chosen by the type of the field passed in, so changing a field from
    // int to double also changes its text from 1 to 1.0.
    template <typename Value> void member (std::string_view name, const Value& memberValue)
    {
        key (name);
        value (memberValue);
    }

private:
    static constexpr size_t pieceBytes = (size_t)1 << 20;

    // The sink sees a view of the buffer that is good for the duration of the call, because the
    // buffer is cleared right after. Once the sink has answered false it is not asked again, and
    // later text is dropped.
    void handOn()
    {
        if (!stopped)
            stopped = !sink (out);
        out.clear();
    }

    void nextItem()
    {
        // Needs an open object or array, as levels must not be empty. The first item gets a line
        // break alone and later ones a comma before it, so no comma trails the last item.
        if (levels.back())
        {
            out += '\n';
            levels.back() = false;
        }
        else
        {
            out += ",\n";
        }

        // Two spaces per open level: a member of a track sits inside the document, the tracks
        // array and the track, so it is indented by 6.
        out.append (levels.size() * 2, ' ');
    }

    void close (char bracket)
    {
        // Read before the pop, which discards it.
        const auto wasEmpty = levels.back();
        levels.pop_back();

        // An empty object or array closes on the same line, as {} or []. Otherwise the bracket
        // goes on its own line, indented for the level outside it because the level is already
        // popped.
        if (!wasEmpty)
        {
            out += '\n';
            out.append (levels.size() * 2, ' ');
        }

        out += bracket;
    }

    // Writes a quoted string, copying stretches without special characters in one append each. For
    // a"b the quote at index 1 first flushes a, then writes the escape, and the final append adds
    // b.
    void string (const char* bytes, size_t size)
    {
        // Checked up front, so the loop below can pass bytes from 0x80 upwards through untouched.
        if (!isValidUtf8 (bytes, size))
        {
            // Rare: let the library decide how invalid bytes are replaced, so
            // the text stays the same as its own dump.
            out += json (std::string (bytes, size)).dump (-1, ' ', false, json::error_handler_t::replace);
            return;
        }

        out += '"';
        size_t plainFrom = 0;

        for (size_t i = 0; i < size; ++i)
        {
            const auto c = (unsigned char)bytes[i];

            // These are all the characters JSON requires to be escaped: the controls below 0x20,
            // the quote and the backslash. A slash and 0x7f stay as they are, as in the library's
            // dump.
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;

            out.append (bytes + plainFrom, i - plainFrom);
            // The special byte itself is left out of the next stretch, since its escape stands in
            // for it.
            plainFrom = i + 1;

            switch (c)
            {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                {
                    static constexpr char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                }
            }
        }

        // Adds what follows the last escape, or the whole string when there was none.
        out.append (bytes + plainFrom, size - plainFrom);
        out += '"';
    }

    // Applies the same byte rules as withValidUtf8 but stops at the first bad sequence. An empty
    // text is valid.
    static bool isValidUtf8 (const char* text, size_t size)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (text);

        for (size_t i = 0; i < size;)
        {
            const auto lead = bytes[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            size_t length = 0;
            unsigned int lowest = 0;

            // Leads 0x80 to 0xc1 and from 0xf5 up match no branch: they are continuation bytes,
            // could only start an overlong form, or lie beyond Unicode.
            if (lead >= 0xc2 && lead <= 0xdf)
                length = 2, lowest = 0x80;
            else if (lead >= 0xe0 && lead <= 0xef)
                length = 3, lowest = 0x800;
            else if (lead >= 0xf0 && lead <= 0xf4)
                length = 4, lowest = 0x10000;
            else
                return false;

            // Keeps the continuation loop inside the text when the last character is cut short.
            if (i + length > size)
                return false;

            // Drops the length marker from the lead. For e2 82 ac the mask 0x0f leaves 2, then
            // 0x82 and finally 0x20ac.
            unsigned int codePoint = lead & (0x7fu >> length);

            for (size_t k = 1; k < length; ++k)
            {
                if ((bytes[i + k] & 0xc0) != 0x80)
                    return false;
                codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
            }

            // Refuses e0 80 80, which spells 0 in three bytes, ed a0 80, which is the surrogate
            // 0xd800, and f4 90 80 80, which is 0x110000.
            if (codePoint < lowest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += length;
        }

        return true;
    }

    // With a sink this holds just the part not yet handed on.
    std::string out;
    Sink sink;
    bool stopped = false;
    std::vector<char> levels; // per open object or array: nothing written into it yet
};

// Must list the same keys as writeGroup, but sorted, because nlohmann keeps an object's keys in a
// sorted map while this writer prints them as they come. The key is "trackIDs" for note groups
// too.
void writeGroupText (TextWriter& w, const ItemGroup& group)
{
    w.beginObject();
    w.member ("collapsed", group.collapsed);
    w.member ("colorLabel", group.colorLabel);
    w.member ("id", group.id);
    w.member ("name", group.name);
    w.key ("trackIDs");
    w.beginArray();
    for (const auto& member : group.members)
    {
        w.element();
        w.value (member);
    }
    w.endArray();
    w.endObject();
}

// Writes the value alone; the caller has to write the key first. It serves both the library's
// groups and a track's note groups.
void writeGroupsText (TextWriter& w, const std::vector<ItemGroup>& groups)
{
    w.beginArray();
    for (const auto& group : groups)
    {
        w.element();
        writeGroupText (w, group);
    }
    w.endArray();
}

// The sorted counterpart of writeTrack. Place a new key by byte order, where capitals come before
// small letters: "noteGroups" stands before "notes" because G sorts before s.
void writeTrackText (TextWriter& w, const Track& track)
{
    w.beginObject();
    w.member ("cents", track.cents);
    w.member ("channelBlend", track.channelBlend);
    w.member ("colorLabel", track.colorLabel);
    w.member ("duration", track.duration);

    w.key ("eq");
    w.beginObject();
    w.key ("bands");
    w.beginArray();
    for (const auto& band : track.eqBands)
    {
        w.element();
        w.beginObject();
        w.member ("frequency", band.frequency);
        w.member ("gain", band.gain);
        w.member ("id", band.id);
        w.member ("kind", EqBand::kindName (band.kind));
        w.member ("q", band.q);
        w.endObject();
    }
    w.endArray();
    w.endObject();

    w.member ("fileName", track.fileName);
    w.member ("id", track.id);
    w.member ("instrument", track.instrument);
    w.member ("lastPosition", track.lastPosition);

    w.key ("licks");
    w.beginArray();
    for (const auto& lick : track.licks)
    {
        w.element();
        w.beginObject();
        w.member ("a", lick.a);
        w.member ("b", lick.b);
        w.member ("colorLabel", lick.colorLabel);
        w.member ("id", lick.id);
        w.member ("name", lick.name);

        // Left out when empty, whereas empty licks, markers and noteGroups are written as [].
        // writeLick makes the same choice.
        if (!lick.tags.empty())
        {
            w.key ("tags");
            w.beginArray();
            for (const auto& tag : lick.tags)
            {
                w.element();
                w.value (tag);
            }
            w.endArray();
        }

        w.endObject();
    }
    w.endArray();

    // An unset loop point leaves no key at all, while one that is set but not finite is written as
    // null.
    if (track.loopA)
        w.member ("loopA", *track.loopA);
    if (track.loopB)
        w.member ("loopB", *track.loopB);

    w.member ("loopEnabled", track.loopEnabled);

    w.key ("markers");
    w.beginArray();
    for (const auto& marker : track.markers)
    {
        w.element();
        w.beginObject();
        w.member ("id", marker.id);
        w.member ("number", marker.number);
        w.member ("time", marker.time);
        w.endObject();
    }
    w.endArray();

    w.member ("monoSum", track.monoSum);
    w.key ("noteGroups");
    writeGroupsText (w, track.noteGroups);
    w.member ("notes", track.notes);
    w.member ("semitones", track.semitones);
    w.member ("soloist", track.soloist);
    w.member ("speed", track.speed);
    w.member ("title", track.title);

    // These two flags appear only when set, unlike monoSum and loopEnabled, which are written
    // either way.
    if (track.trimEndSilence)
        w.member ("trimEndSilence", true);
    if (track.trimStartSilence)
        w.member ("trimStartSilence", true);
    if (track.videoFileName.isNotEmpty())
        w.member ("videoFileName", track.videoFileName);
    if (track.year)
        w.member ("year", *track.year);

    w.endObject();
}

// Writes the whole document in sorted key order. It returns nothing, so a caller with a sink
// learns from finish whether the text was completed.
void writeDocumentText (TextWriter& w, const LibraryDocument& document)
{
    w.beginObject();
    w.member ("darkMode", document.darkMode);
    w.member ("eqPanelVisible", document.eqPanelVisible);
    w.key ("groups");
    writeGroupsText (w, document.groups);
    w.member ("heatmapEnabled", document.heatmapEnabled);
    w.member ("keyboardVisible", document.keyboardVisible);

    if (document.linkToolDeclined)
        w.member ("linkToolDeclined", true);

    w.member ("notesPanelVisible", document.notesPanelVisible);

    if (document.selectedTrackID)
        w.member ("selectedTrackID", *document.selectedTrackID);
    if (document.stopPausesInPlace)
        w.member ("stopPausesInPlace", true);

    w.key ("tracks");
    w.beginArray();
    for (const auto& track : document.tracks)
    {
        w.element();
        writeTrackText (w, track);
        // Text is handed on between tracks only, so the buffer holds at least one whole track, and
        // the groups written earlier leave with the first piece.
        w.handOnWhenFull();

        // Leaves the brackets open on purpose: the text is abandoned, and finish will answer
        // false.
        if (w.hasStopped())
            return;
    }
    w.endArray();

    w.member ("version", document.version);

    const auto& frame = document.videoFrame;

    // The numbers repeat the defaults of VideoFrameLayout, and writeLibraryDocument tests them
    // too; all three places have to change together.
    if (!(frame.x == 1.0 && frame.y == 1.0 && frame.w == 0.34))
    {
        w.key ("videoFrame");
        w.beginObject();
        w.member ("w", frame.w);
        w.member ("x", frame.x);
        w.member ("y", frame.y);
        w.endObject();
    }

    if (document.videoVisible)
        w.member ("videoVisible", true);

    w.member ("volume", document.volume);
    w.endObject();
}

std::string documentText (const LibraryDocument& document)
{
    // About 8 kB per track with twenty notes; a close guess saves regrowing.
    size_t expected = 1024;
    // A track with twenty notes and no markers adds 2048 + 20 * 300 = 8048 bytes. The sum only
    // sets the starting capacity, so a poor guess costs time or memory but does not change the
    // text.
    for (const auto& track : document.tracks)
        expected += 2048 + 300 * track.licks.size() + 150 * track.markers.size();

    TextWriter w (expected);
    writeDocumentText (w, document);
    return w.take();
}

} // namespace

//==============================================================================
bool hasKey (const json& object, const char* key)
{
    // The readers from here to readLibraryDocument hold no rules of their own. They wrap the
    // nlohmann value in TreeValue and pass it to json_rules, whose documentFrom also serves
    // simdjson through TapeValue, so a rule changed there holds for both parsers.
    return json_rules::hasKeyIn (TreeValue (object).members(), key);
}

int intAt (const json& object, const char* key, int fallback)
{
    return json_rules::intIn (TreeValue (object).members(), key, fallback);
}

double doubleAt (const json& object, const char* key, double fallback)
{
    return json_rules::doubleIn (TreeValue (object).members(), key, fallback);
}

bool boolAt (const json& object, const char* key, bool fallback)
{
    return json_rules::boolIn (TreeValue (object).members(), key, fallback);
}

juce::String stringAt (const json& object, const char* key, const juce::String& fallback)
{
    return json_rules::stringIn (TreeValue (object).members(), key, fallback);
}

std::optional<int> optionalIntAt (const json& object, const char* key)
{
    return json_rules::optionalIntIn (TreeValue (object).members(), key);
}

std::optional<double> optionalDoubleAt (const json& object, const char* key)
{
    return json_rules::optionalDoubleIn (TreeValue (object).members(), key);
}

juce::Uuid uuidAt (const json& object, const char* key, bool required)
{
    return json_rules::uuidIn (TreeValue (object).members(), key, required);
}

juce::Uuid uuidFromString (const juce::String& text)
{
    return json_rules::uuidFromUtf8 (text.toRawUTF8());
}

// Gives upper-case digits with dashes, the form used in the file; JUCE's own toDashedString writes
// lower case, so the two must not be compared as plain text.
juce::String uuidToString (const juce::Uuid& id)
{
    return juce::String (uuidToUtf8 (id));
}

//==============================================================================
std::vector<Track> readTracks (const json& object)
{
    return json_rules::tracksIn (TreeValue (object).members());
}

std::vector<ItemGroup> readGroups (const json& object, const char* key)
{
    return json_rules::groupsIn (TreeValue (object).members(), key);
}

std::vector<Lick> readLicks (const json& object)
{
    return json_rules::licksIn (TreeValue (object).members());
}

std::vector<Marker> readMarkers (const json& object)
{
    return json_rules::markersIn (TreeValue (object).members());
}

std::vector<EqBand> readBands (const json& object)
{
    return json_rules::bandsIn (TreeValue (object).members());
}

std::vector<juce::Uuid> readIdList (const json& object)
{
    return json_rules::idListIn (TreeValue (object).members());
}

std::vector<juce::String> readTags (const json& object)
{
    return json_rules::tagsIn (TreeValue (object).members());
}

//==============================================================================
EqBand readBand (const json& value)
{
    return json_rules::bandFrom (TreeValue (value));
}

// The order of the assignments here and in the other tree writers does not matter, since nlohmann
// sorts the keys itself.
json writeBand (const EqBand& band)
{
    json object;
    object["id"] = band.id;
    object["kind"] = toUtf8 (EqBand::kindName (band.kind));
    object["frequency"] = numberValue (band.frequency);
    object["gain"] = numberValue (band.gain);
    object["q"] = numberValue (band.q);
    return object;
}

std::vector<EqBand> readEq (const json& value)
{
    return json_rules::eqFrom (TreeValue (value));
}

json writeEq (const std::vector<EqBand>& bands)
{
    json object;
    // The bands sit one level down, in an object with the single key "bands"; writeTrackText
    // spells out the same nesting.
    object["bands"] = writeArray (bands, writeBand);
    return object;
}

Lick readLick (const json& value)
{
    return json_rules::lickFrom (TreeValue (value));
}

json writeLick (const Lick& lick)
{
    json object;
    object["id"] = uuidToUtf8 (lick.id);
    object["name"] = toUtf8 (lick.name);
    object["a"] = numberValue (lick.a);
    object["b"] = numberValue (lick.b);
    object["colorLabel"] = lick.colorLabel;

    // An empty list leaves the key out, as the direct writer does.
    if (!lick.tags.empty())
        object["tags"] = writeArray (lick.tags, toUtf8);

    return object;
}

Marker readMarker (const json& value)
{
    return json_rules::markerFrom (TreeValue (value));
}

json writeMarker (const Marker& marker)
{
    json object;
    object["id"] = uuidToUtf8 (marker.id);
    object["number"] = marker.number;
    object["time"] = numberValue (marker.time);
    return object;
}

ItemGroup readGroup (const json& value)
{
    return json_rules::groupFrom (TreeValue (value));
}

json writeGroup (const ItemGroup& group)
{
    json object;
    object["id"] = uuidToUtf8 (group.id);
    object["name"] = toUtf8 (group.name);
    object["colorLabel"] = group.colorLabel;
    // writeArray deduces its record type from a std::vector, so the shared list is passed as one.
    object["trackIDs"] = writeArray (group.members.asVector(), uuidToUtf8);
    object["collapsed"] = group.collapsed;
    return object;
}

Track readTrack (const json& value)
{
    return json_rules::trackFrom (TreeValue (value));
}

// Builds a track's tree. The conditions on the optional keys must stay the same as in
// writeTrackText, or the two outputs differ for some tracks.
json writeTrack (const Track& track)
{
    json object;
    object["id"] = uuidToUtf8 (track.id);
    object["fileName"] = toUtf8 (track.fileName);

    if (track.videoFileName.isNotEmpty())
        object["videoFileName"] = toUtf8 (track.videoFileName);

    object["title"] = toUtf8 (track.title);
    object["soloist"] = toUtf8 (track.soloist);
    object["instrument"] = toUtf8 (track.instrument);

    if (track.year)
        object["year"] = *track.year;

    object["colorLabel"] = track.colorLabel;
    object["duration"] = numberValue (track.duration);
    object["speed"] = numberValue (track.speed);
    object["semitones"] = track.semitones;
    object["cents"] = track.cents;

    if (track.loopA)
        object["loopA"] = numberValue (*track.loopA);
    if (track.loopB)
        object["loopB"] = numberValue (*track.loopB);

    object["loopEnabled"] = track.loopEnabled;
    object["lastPosition"] = numberValue (track.lastPosition);
    object["notes"] = toUtf8 (track.notes);
    object["licks"] = writeArray (track.licks.asVector(), writeLick);
    object["markers"] = writeArray (track.markers.asVector(), writeMarker);
    object["monoSum"] = track.monoSum;
    object["channelBlend"] = numberValue (track.channelBlend);

    if (track.trimStartSilence)
        object["trimStartSilence"] = true;
    if (track.trimEndSilence)
        object["trimEndSilence"] = true;

    // writeEq takes a plain vector, so the shared list needs no asVector call here.
    object["eq"] = writeEq (track.eqBands);
    object["noteGroups"] = writeArray (track.noteGroups.asVector(), writeGroup);
    return object;
}

//==============================================================================
LibraryDocument readLibraryDocument (const json& value)
{
    return json_rules::documentFrom (TreeValue (value));
}

// Builds the tree form of the whole document, with the same conditions for leaving keys out as
// writeDocumentText.
json writeLibraryDocument (const LibraryDocument& document)
{
    json object;
    object["version"] = document.version;
    object["tracks"] = writeArray (document.tracks, writeTrack);
    object["groups"] = writeArray (document.groups, writeGroup);

    if (document.selectedTrackID)
        object["selectedTrackID"] = uuidToUtf8 (*document.selectedTrackID);

    object["volume"] = numberValue (document.volume);
    object["darkMode"] = document.darkMode;
    object["keyboardVisible"] = document.keyboardVisible;
    object["notesPanelVisible"] = document.notesPanelVisible;
    object["eqPanelVisible"] = document.eqPanelVisible;
    object["heatmapEnabled"] = document.heatmapEnabled;

    if (document.videoVisible)
        object["videoVisible"] = true;
    if (document.linkToolDeclined)
        object["linkToolDeclined"] = true;
    if (document.stopPausesInPlace)
        object["stopPausesInPlace"] = true;

    // Written only when moved from the default place; a NaN counts as moved.
    const auto& frame = document.videoFrame;

    // Each inner pair starts with a string, which makes nlohmann build an object from the braces
    // and not an array.
    if (!(frame.x == 1.0 && frame.y == 1.0 && frame.w == 0.34))
        object["videoFrame"] = {
            {"x", numberValue (frame.x)}, {"y", numberValue (frame.y)}, {"w", numberValue (frame.w)}};

    return object;
}

//==============================================================================
struct LibraryTextParser::Buffers
{
    // Owns the memory behind its latest result: a parsed value is good until the next parse or
    // until the parser is destroyed.
    simdjson::dom::parser parser;
    /** A large library's, read in runs. */
    LibraryRunParsers runParsers;
};

namespace
{
// A caller that says its text is padded provides libraryTextPadding bytes behind it, and simdjson
// may read SIMDJSON_PADDING bytes past the end. The build fails if the promise becomes too small.
static_assert (libraryTextPadding >= simdjson::SIMDJSON_PADDING);

LibraryTextReading readWithReference (std::string_view utf8)
{
    LibraryTextReading reading;

    try
    {
        // Both a syntax error from parse and an exception from the reading rules end in the
        // handler below, which leaves the document unset and keeps the message.
        reading.document = readLibraryDocument (json::parse (utf8.begin(), utf8.end()));
    }
    catch (const std::exception& error)
    {
        reading.error = error.what();
    }

    return reading;
}

/** The fast parser's reading, or its own error prefixed "fast parser: " when the
    text is not JSON it takes (the reference then decides). */
LibraryTextReading readWithFastParser (std::string_view utf8, bool padded,
                                       const std::function<void()>& textTaken, LibraryTextParser::Buffers& buffers)
{
    LibraryTextReading reading;

    // The reference skips one byte-order mark at the start; so does this.
    if (utf8.size() >= 3 && utf8.substr (0, 3) == "\xEF\xBB\xBF")
        utf8.remove_prefix (3);

    // Coming back without a document is not yet an error: the text is then parsed whole below, and
    // that parse supplies the result or the message.
    if (utf8.size() >= leastBytesReadInRuns)
    {
        // The text is read until the end here: the caller lets it go after.
        if (auto document = readLibraryTextInRuns (utf8, buffers.runParsers))
        {
            reading.document = std::move (document);
            return reading;
        }
    }

    // The last argument lets simdjson make a padded copy when the caller has not promised padding.
    // Skipping the byte-order mark moved only the start, so padding behind the end still counts.
    const auto parsed = buffers.parser.parse (utf8.data(), utf8.size(), !padded);

    if (parsed.error())
    {
        reading.error = std::string ("fast parser: ") + simdjson::error_message (parsed.error());
        // Set only when simdjson refuses the text, and before textTaken could have been called.
        // The text is therefore still there for the second reading in read.
        reading.fastParserFailed = true;
        return reading;
    }

    // The parsed value holds copies of the strings: the text can go before
    // the document is built, so the two are never in memory together.
    if (textTaken)
        textTaken();

    try
    {
        // value_unsafe skips the error check, which is allowed because the error was tested above.
        // The document must be built before these buffers parse anything else.
        reading.document = json_rules::documentFrom (TapeValue (parsed.value_unsafe()));
    }
    catch (const std::exception& error)
    {
        // The JSON was well formed but broke a reading rule. fastParserFailed stays false, so this
        // answer is final and nlohmann is not asked, as it would apply the same rules.
        reading.error = error.what();
    }

    return reading;
}

// Chooses the parser. The reference neither uses the padding nor calls textTaken, so a caller
// cannot count on that callback to release its text.
LibraryTextReading read (std::string_view utf8, LibraryJsonParser parser, bool padded,
                         const std::function<void()>& textTaken, LibraryTextParser::Buffers& fastParser)
{
    switch (parser)
    {
        case LibraryJsonParser::reference:
            return readWithReference (utf8);
        case LibraryJsonParser::fastOnly:
            return readWithFastParser (utf8, padded, textTaken, fastParser);
        case LibraryJsonParser::fast:
        default:
        {
            // What the fast parser does not take (numbers beyond 64 bits, a
            // NUL after the value, a nesting too deep) the reference decides,
            // so both readings answer alike for every text.
            // Not a conditional expression: that would copy the whole document.
            auto reading = readWithFastParser (utf8, padded, textTaken, fastParser);
            // Replaces the whole reading, so a caller of this mode does not see the "fast parser:
            // " message but the result or error of the reference.
            if (reading.fastParserFailed)
                return readWithReference (utf8);
            return reading;
        }
    }
}
} // namespace


// Defined here because make_unique needs the full definition of Buffers.
LibraryTextParser::LibraryTextParser() : buffers (std::make_unique<Buffers>())
{
}

// Also has to stay below the definition of Buffers, which unique_ptr must know completely in order
// to delete it.
LibraryTextParser::~LibraryTextParser() = default;

LibraryTextReading readLibraryText (std::string_view utf8, LibraryJsonParser parser, bool padded,
                                    const std::function<void()>& textTaken, LibraryTextParser* keptParser)
{
    // Reuses the caller's buffers, which spares repeated reads the allocation. Each parse
    // overwrites them, so one kept parser must not serve two reads at the same time.
    if (keptParser != nullptr)
        return read (utf8, parser, padded, textTaken, *keptParser->buffers);

    // Without a kept parser the buffers live for this one call and are freed on return.
    LibraryTextParser::Buffers fastParser;
    return read (utf8, parser, padded, textTaken, fastParser);
}

std::optional<LibraryDocument> parseLibraryJsonText (std::string_view utf8)
{
    // Drops the error text: a caller that wants to know why nothing came back has to use
    // readLibraryText.
    return readLibraryText (utf8).document;
}

std::optional<LibraryDocument> parseLibraryJson (const juce::String& text)
{
    // The view points into the caller's string, which outlives this call.
    return parseLibraryJsonText (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

std::string dumpLibraryJsonText (const LibraryDocument& document)
{
    return documentText (document);
}

bool writeLibraryJsonText (const LibraryDocument& document,
                           const std::function<bool (std::string_view piece)>& sink)
{
    // The size estimate is 0 because a writer with a sink reserves room for one piece and ignores
    // it.
    TextWriter w (0, sink);
    writeDocumentText (w, document);
    // Sends the remaining text, so a refusal of the very last piece also gives false. After false
    // the receiver holds an incomplete document.
    return w.finish();
}

juce::String dumpLibraryJson (const LibraryDocument& document)
{
    // The UTF-8 text and the juce::String made from it exist side by side for a moment, so a large
    // library needs room for both.
    const auto text = dumpLibraryJsonText (document);
    return toJuceString (text);
}

} // namespace tarnwick
