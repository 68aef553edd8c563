#include "library/LibraryJson.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tarnwick
{
using nlohmann::json;

namespace
{
[[noreturn]] void fail (const std::string& text)
{
    throw std::runtime_error (text);
}

/** The member at key, or null when the value is not an object, lacks the key
    or holds null there. */
const json* memberAt (const json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;

    const auto found = object.find (key);

    if (found == object.end() || found->is_null())
        return nullptr;

    return &*found;
}

juce::String toJuceString (const std::string& text)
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
    if (!std::isfinite (value))
        return nullptr;
    return value;
}

int hexDigitValue (juce::juce_wchar c)
{
    if (c >= '0' && c <= '9')
        return (int)(c - '0');
    if (c >= 'a' && c <= 'f')
        return (int)(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return (int)(c - 'A' + 10);
    return -1;
}

juce::Uuid uuidFromUtf8 (const std::string& text)
{
    // Trimmed, then every "-", "{" and "}" dropped; exactly 32 hex digits remain.
    size_t begin = 0, end = text.size();
    const auto isBlank = [] (unsigned char c)
    { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };

    while (begin < end && isBlank ((unsigned char)text[begin]))
        ++begin;
    while (end > begin && isBlank ((unsigned char)text[end - 1]))
        --end;

    juce::uint8 bytes[16] = {};
    int digits = 0;
    bool anyNonZero = false;

    for (auto i = begin; i < end; ++i)
    {
        const auto c = text[i];

        if (c == '-' || c == '{' || c == '}')
            continue;

        const auto value = hexDigitValue ((juce::juce_wchar) (unsigned char)c);

        if (value < 0 || digits >= 32)
            return juce::Uuid::null();

        bytes[digits / 2] = (juce::uint8) ((bytes[digits / 2] << 4) | value);
        anyNonZero = anyNonZero || value != 0;
        ++digits;
    }

    if (digits != 32 || !anyNonZero)
        return juce::Uuid::null();

    return juce::Uuid (bytes);
}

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

int checkedInt (double value, const char* key)
{
    const auto truncated = std::trunc (value);

    // Comparing in double keeps the test exact: both limits are representable.
    if (!(truncated >= (double)std::numeric_limits<int>::min() &&
          truncated <= (double)std::numeric_limits<int>::max()))
        fail (std::string ("number out of range at key: ") + key);

    return (int)truncated;
}

int intFromValue (const json& value, const char* key)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;

    if (value.is_number_unsigned())
    {
        const auto n = value.get<std::uint64_t>();
        if (n > (std::uint64_t)std::numeric_limits<int>::max())
            fail (std::string ("number out of range at key: ") + key);
        return (int)n;
    }

    if (value.is_number_integer())
    {
        const auto n = value.get<std::int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            fail (std::string ("number out of range at key: ") + key);
        return (int)n;
    }

    if (value.is_number_float())
        return checkedInt (value.get<double>(), key);

    fail (std::string ("expected integer at key: ") + key);
}

double doubleFromValue (const json& value, const char* key)
{
    // The library would turn true into 1.0; a number key takes numbers only.
    if (!value.is_number())
        fail (std::string ("expected number at key: ") + key);
    return value.get<double>();
}

const json::array_t* arrayAt (const json& object, const char* key)
{
    const auto* value = memberAt (object, key);

    if (value == nullptr)
        return nullptr;

    if (!value->is_array())
        fail (std::string ("expected array at key: ") + key);

    return value->get_ptr<const json::array_t*>();
}

template <typename Record, typename Reader>
std::vector<Record> readArray (const json& object, const char* key, Reader&& readElement)
{
    std::vector<Record> records;

    if (const auto* elements = arrayAt (object, key))
    {
        records.reserve (elements->size());

        for (const auto& element : *elements)
            records.push_back (readElement (element));
    }

    return records;
}

template <typename Record, typename Writer>
json writeArray (const std::vector<Record>& records, Writer&& writeElement)
{
    auto array = json::array();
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
    explicit TextWriter (size_t expectedBytes) { out.reserve (expectedBytes); }

    std::string take() { return std::move (out); }

    void beginObject()
    {
        out += '{';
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
        nextItem();
        out += '"';
        out += name;
        out += "\": ";
    }

    /** Starts an element of an array; its value follows. */
    void element() { nextItem(); }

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
        char buffer[16];
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), number);
        out.append (buffer, (size_t)(result.ptr - buffer));
    }

    void value (double number)
    {
        if (!std::isfinite (number))
        {
            out += "null";
            return;
        }

        // The library's own shortest exact form, as its dump writes it ("80.0").
        char buffer[64];
        const auto* end = nlohmann::detail::to_chars (buffer, buffer + sizeof (buffer), number);
        out.append (buffer, (size_t)(end - buffer));
    }

    template <typename Value> void member (std::string_view name, const Value& memberValue)
    {
        key (name);
        value (memberValue);
    }

private:
    void nextItem()
    {
        if (levels.back())
        {
            out += '\n';
            levels.back() = false;
        }
        else
        {
            out += ",\n";
        }

        out.append (levels.size() * 2, ' ');
    }

    void close (char bracket)
    {
        const auto wasEmpty = levels.back();
        levels.pop_back();

        if (!wasEmpty)
        {
            out += '\n';
            out.append (levels.size() * 2, ' ');
        }

        out += bracket;
    }

    void string (const char* bytes, size_t size)
    {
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

            if (c >= 0x20 && c != '"' && c != '\\')
                continue;

            out.append (bytes + plainFrom, i - plainFrom);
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

        out.append (bytes + plainFrom, size - plainFrom);
        out += '"';
    }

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

            if (lead >= 0xc2 && lead <= 0xdf)
                length = 2, lowest = 0x80;
            else if (lead >= 0xe0 && lead <= 0xef)
                length = 3, lowest = 0x800;
            else if (lead >= 0xf0 && lead <= 0xf4)
                length = 4, lowest = 0x10000;
            else
                return false;

            if (i + length > size)
                return false;

            unsigned int codePoint = lead & (0x7fu >> length);

            for (size_t k = 1; k < length; ++k)
            {
                if ((bytes[i + k] & 0xc0) != 0x80)
                    return false;
                codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
            }

            if (codePoint < lowest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += length;
        }

        return true;
    }

    std::string out;
    std::vector<char> levels; // per open object or array: nothing written into it yet
};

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

std::string documentText (const LibraryDocument& document)
{
    // About 8 kB per track with twenty notes; a close guess saves regrowing.
    size_t expected = 1024;
    for (const auto& track : document.tracks)
        expected += 2048 + 300 * track.licks.size() + 150 * track.markers.size();

    TextWriter w (expected);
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
    }
    w.endArray();

    w.member ("version", document.version);

    const auto& frame = document.videoFrame;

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
    return w.take();
}

} // namespace

//==============================================================================
bool hasKey (const json& object, const char* key)
{
    return memberAt (object, key) != nullptr;
}

int intAt (const json& object, const char* key, int fallback)
{
    const auto* value = memberAt (object, key);
    return value != nullptr ? intFromValue (*value, key) : fallback;
}

double doubleAt (const json& object, const char* key, double fallback)
{
    const auto* value = memberAt (object, key);
    return value != nullptr ? doubleFromValue (*value, key) : fallback;
}

bool boolAt (const json& object, const char* key, bool fallback)
{
    const auto* value = memberAt (object, key);

    if (value == nullptr)
        return fallback;

    if (!value->is_boolean())
        fail (std::string ("expected boolean at key: ") + key);

    return value->get<bool>();
}

juce::String stringAt (const json& object, const char* key, const juce::String& fallback)
{
    const auto* value = memberAt (object, key);

    if (value == nullptr)
        return fallback;

    if (!value->is_string())
        fail (std::string ("expected string at key: ") + key);

    return toJuceString (value->get_ref<const std::string&>());
}

std::optional<int> optionalIntAt (const json& object, const char* key)
{
    const auto* value = memberAt (object, key);
    return value != nullptr ? std::optional<int> (intFromValue (*value, key)) : std::nullopt;
}

std::optional<double> optionalDoubleAt (const json& object, const char* key)
{
    const auto* value = memberAt (object, key);
    return value != nullptr ? std::optional<double> (doubleFromValue (*value, key)) : std::nullopt;
}

juce::Uuid uuidAt (const json& object, const char* key, bool required)
{
    const auto* value = memberAt (object, key);

    if (value == nullptr)
    {
        if (required)
            fail (std::string ("missing required key: ") + key);
        return {};
    }

    if (!value->is_string())
        fail (std::string ("malformed UUID at key: ") + key);

    const auto id = uuidFromUtf8 (value->get_ref<const std::string&>());

    if (id.isNull())
        fail (std::string ("malformed UUID at key: ") + key);

    return id;
}

juce::Uuid uuidFromString (const juce::String& text)
{
    return uuidFromUtf8 (toUtf8 (text));
}

juce::String uuidToString (const juce::Uuid& id)
{
    return juce::String (uuidToUtf8 (id));
}

//==============================================================================
std::vector<Track> readTracks (const json& object)
{
    return readArray<Track> (object, "tracks", readTrack);
}

std::vector<ItemGroup> readGroups (const json& object, const char* key)
{
    return readArray<ItemGroup> (object, key, readGroup);
}

std::vector<Lick> readLicks (const json& object)
{
    return readArray<Lick> (object, "licks", readLick);
}

std::vector<Marker> readMarkers (const json& object)
{
    return readArray<Marker> (object, "markers", readMarker);
}

std::vector<EqBand> readBands (const json& object)
{
    return readArray<EqBand> (object, "bands", readBand);
}

std::vector<juce::Uuid> readIdList (const json& object)
{
    return readArray<juce::Uuid> (object, "trackIDs",
                                  [] (const json& element)
                                  {
                                      if (!element.is_string())
                                          fail ("expected string in trackIDs");

                                      const auto id = uuidFromUtf8 (element.get_ref<const std::string&>());

                                      if (id.isNull())
                                          fail ("malformed UUID in trackIDs");

                                      return id;
                                  });
}

std::vector<juce::String> readTags (const json& object)
{
    return readArray<juce::String> (object, "tags",
                                    [] (const json& element)
                                    {
                                        if (!element.is_string())
                                            fail ("expected string in tags");
                                        return toJuceString (element.get_ref<const std::string&>());
                                    });
}

//==============================================================================
EqBand readBand (const json& value)
{
    EqBand band;
    band.id = intAt (value, "id", 1);
    band.kind = EqBand::kindFromName (stringAt (value, "kind", "peak"));
    band.frequency = doubleAt (value, "frequency", 1000.0);
    band.gain = doubleAt (value, "gain", 0.0);
    band.q = doubleAt (value, "q", 1.0);
    return band;
}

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
    if (!hasKey (value, "bands"))
        return defaultEqBands();

    auto bands = readBands (value);

    if (bands.size() != defaultEqBands().size())
        return defaultEqBands();

    return bands;
}

json writeEq (const std::vector<EqBand>& bands)
{
    json object;
    object["bands"] = writeArray (bands, writeBand);
    return object;
}

Lick readLick (const json& value)
{
    Lick lick;
    lick.id = uuidAt (value, "id", false);
    lick.name = stringAt (value, "name", {});
    lick.a = doubleAt (value, "a", 0.0);
    lick.b = doubleAt (value, "b", 0.0);
    lick.colorLabel = intAt (value, "colorLabel", 0);
    lick.tags = readTags (value);
    return lick;
}

json writeLick (const Lick& lick)
{
    json object;
    object["id"] = uuidToUtf8 (lick.id);
    object["name"] = toUtf8 (lick.name);
    object["a"] = numberValue (lick.a);
    object["b"] = numberValue (lick.b);
    object["colorLabel"] = lick.colorLabel;

    if (!lick.tags.empty())
        object["tags"] = writeArray (lick.tags, toUtf8);

    return object;
}

Marker readMarker (const json& value)
{
    Marker marker;
    marker.id = uuidAt (value, "id", false);
    marker.number = intAt (value, "number", 1);
    marker.time = doubleAt (value, "time", 0.0);
    return marker;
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
    ItemGroup group;
    group.id = uuidAt (value, "id", false);
    group.name = stringAt (value, "name", "Group");
    group.colorLabel = intAt (value, "colorLabel", 0);
    group.members = readIdList (value);
    group.collapsed = boolAt (value, "collapsed", false);
    return group;
}

json writeGroup (const ItemGroup& group)
{
    json object;
    object["id"] = uuidToUtf8 (group.id);
    object["name"] = toUtf8 (group.name);
    object["colorLabel"] = group.colorLabel;
    object["trackIDs"] = writeArray (group.members, uuidToUtf8);
    object["collapsed"] = group.collapsed;
    return object;
}

Track readTrack (const json& value)
{
    if (!value.is_object())
        fail ("track is not an object");

    Track track;
    track.id = uuidAt (value, "id", true);

    if (!hasKey (value, "fileName"))
        fail ("track without fileName");

    track.fileName = stringAt (value, "fileName", {});
    track.videoFileName = stringAt (value, "videoFileName", {});
    track.title = stringAt (value, "title", track.fileName);
    // "artist" is an older name of the soloist, read only when "soloist" is absent.
    track.soloist =
        hasKey (value, "soloist") ? stringAt (value, "soloist", {}) : stringAt (value, "artist", {});
    track.instrument = stringAt (value, "instrument", {});
    track.year = optionalIntAt (value, "year");
    track.colorLabel = intAt (value, "colorLabel", 0);
    track.duration = doubleAt (value, "duration", 0.0);
    track.speed = doubleAt (value, "speed", 1.0);
    track.semitones = intAt (value, "semitones", 0);
    track.cents = intAt (value, "cents", 0);
    track.loopA = optionalDoubleAt (value, "loopA");
    track.loopB = optionalDoubleAt (value, "loopB");
    track.loopEnabled = boolAt (value, "loopEnabled", false);
    track.lastPosition = doubleAt (value, "lastPosition", 0.0);
    track.notes = stringAt (value, "notes", {});
    track.licks = readLicks (value);
    track.markers = readMarkers (value);
    track.monoSum = boolAt (value, "monoSum", false);
    track.channelBlend = doubleAt (value, "channelBlend", 0.0);
    track.trimStartSilence = boolAt (value, "trimStartSilence", false);
    track.trimEndSilence = boolAt (value, "trimEndSilence", false);

    // An "eq" that is not an object keeps the default bands.
    if (const auto* eq = memberAt (value, "eq"); eq != nullptr && eq->is_object())
        track.eqBands = readEq (*eq);

    track.noteGroups = readGroups (value, "noteGroups");
    return track;
}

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

    object["eq"] = writeEq (track.eqBands);
    object["noteGroups"] = writeArray (track.noteGroups.asVector(), writeGroup);
    return object;
}

//==============================================================================
LibraryDocument readLibraryDocument (const json& value)
{
    if (!value.is_object())
        fail ("library is not an object");

    LibraryDocument document;
    document.version = intAt (value, "version", 1);
    document.tracks = readTracks (value);
    document.groups = readGroups (value, "groups");

    if (hasKey (value, "selectedTrackID"))
        document.selectedTrackID = uuidAt (value, "selectedTrackID", true);

    document.volume = doubleAt (value, "volume", 0.8);
    document.darkMode = boolAt (value, "darkMode", false);
    document.keyboardVisible = boolAt (value, "keyboardVisible", false);
    document.notesPanelVisible = boolAt (value, "notesPanelVisible", false);
    document.eqPanelVisible = boolAt (value, "eqPanelVisible", false);
    document.heatmapEnabled = boolAt (value, "heatmapEnabled", true);
    document.videoVisible = boolAt (value, "videoVisible", false);
    document.linkToolDeclined = boolAt (value, "linkToolDeclined", false);
    document.stopPausesInPlace = boolAt (value, "stopPausesInPlace", false);

    if (const auto* frame = memberAt (value, "videoFrame"); frame != nullptr && frame->is_object())
    {
        document.videoFrame.x = juce::jlimit (0.0, 1.0, doubleAt (*frame, "x", 1.0));
        document.videoFrame.y = juce::jlimit (0.0, 1.0, doubleAt (*frame, "y", 1.0));
        document.videoFrame.w = juce::jlimit (0.1, 1.0, doubleAt (*frame, "w", 0.34));
    }

    return document;
}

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

    if (!(frame.x == 1.0 && frame.y == 1.0 && frame.w == 0.34))
        object["videoFrame"] = {
            {"x", numberValue (frame.x)}, {"y", numberValue (frame.y)}, {"w", numberValue (frame.w)}};

    return object;
}

//==============================================================================
std::optional<LibraryDocument> parseLibraryJsonText (std::string_view utf8)
{
    try
    {
        return readLibraryDocument (json::parse (utf8.begin(), utf8.end()));
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

std::optional<LibraryDocument> parseLibraryJson (const juce::String& text)
{
    return parseLibraryJsonText (text.toRawUTF8());
}

std::string dumpLibraryJsonText (const LibraryDocument& document)
{
    return documentText (document);
}

juce::String dumpLibraryJson (const LibraryDocument& document)
{
    const auto text = dumpLibraryJsonText (document);
    return toJuceString (text);
}

} // namespace tarnwick
