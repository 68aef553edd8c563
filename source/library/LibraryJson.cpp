#include "library/LibraryJson.h"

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
    if (! object.is_object())
        return nullptr;

    const auto found = object.find (key);

    if (found == object.end() || found->is_null())
        return nullptr;

    return &*found;
}

juce::String toJuceString (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

std::string toUtf8 (const juce::String& text)
{
    return text.toStdString();
}

/** A double written as null when it is not finite, as the file format asks. */
json numberValue (double value)
{
    if (! std::isfinite (value))
        return nullptr;
    return value;
}

int hexDigitValue (juce::juce_wchar c)
{
    if (c >= '0' && c <= '9')
        return (int) (c - '0');
    if (c >= 'a' && c <= 'f')
        return (int) (c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return (int) (c - 'A' + 10);
    return -1;
}

juce::Uuid uuidFromUtf8 (const std::string& text)
{
    // Trimmed, then every "-", "{" and "}" dropped; exactly 32 hex digits remain.
    size_t begin = 0, end = text.size();
    const auto isBlank = [] (unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };

    while (begin < end && isBlank ((unsigned char) text[begin]))
        ++begin;
    while (end > begin && isBlank ((unsigned char) text[end - 1]))
        --end;

    juce::uint8 bytes[16] = {};
    int digits = 0;
    bool anyNonZero = false;

    for (auto i = begin; i < end; ++i)
    {
        const auto c = text[i];

        if (c == '-' || c == '{' || c == '}')
            continue;

        const auto value = hexDigitValue ((juce::juce_wchar) (unsigned char) c);

        if (value < 0 || digits >= 32)
            return juce::Uuid::null();

        bytes[digits / 2] = (juce::uint8) ((bytes[digits / 2] << 4) | value);
        anyNonZero = anyNonZero || value != 0;
        ++digits;
    }

    if (digits != 32 || ! anyNonZero)
        return juce::Uuid::null();

    return juce::Uuid (bytes);
}

std::string uuidToUtf8 (const juce::Uuid& id)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto* bytes = id.getRawData();
    std::string text;
    text.reserve (36);

    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back ('-');
        text.push_back (hex[bytes[i] >> 4]);
        text.push_back (hex[bytes[i] & 15]);
    }

    return text;
}

int checkedInt (double value, const char* key)
{
    const auto truncated = std::trunc (value);

    // Comparing in double keeps the test exact: both limits are representable.
    if (! (truncated >= (double) std::numeric_limits<int>::min()
           && truncated <= (double) std::numeric_limits<int>::max()))
        fail (std::string ("number out of range at key: ") + key);

    return (int) truncated;
}

int intFromValue (const json& value, const char* key)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;

    if (value.is_number_unsigned())
    {
        const auto n = value.get<std::uint64_t>();
        if (n > (std::uint64_t) std::numeric_limits<int>::max())
            fail (std::string ("number out of range at key: ") + key);
        return (int) n;
    }

    if (value.is_number_integer())
    {
        const auto n = value.get<std::int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            fail (std::string ("number out of range at key: ") + key);
        return (int) n;
    }

    if (value.is_number_float())
        return checkedInt (value.get<double>(), key);

    fail (std::string ("expected integer at key: ") + key);
}

double doubleFromValue (const json& value, const char* key)
{
    // The library would turn true into 1.0; a number key takes numbers only.
    if (! value.is_number())
        fail (std::string ("expected number at key: ") + key);
    return value.get<double>();
}

const json::array_t* arrayAt (const json& object, const char* key)
{
    const auto* value = memberAt (object, key);

    if (value == nullptr)
        return nullptr;

    if (! value->is_array())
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

    if (! value->is_boolean())
        fail (std::string ("expected boolean at key: ") + key);

    return value->get<bool>();
}

juce::String stringAt (const json& object, const char* key, const juce::String& fallback)
{
    const auto* value = memberAt (object, key);

    if (value == nullptr)
        return fallback;

    if (! value->is_string())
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

    if (! value->is_string())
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
                                      if (! element.is_string())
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
                                        if (! element.is_string())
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
    if (! hasKey (value, "bands"))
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

    if (! lick.tags.empty())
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
    if (! value.is_object())
        fail ("track is not an object");

    Track track;
    track.id = uuidAt (value, "id", true);

    if (! hasKey (value, "fileName"))
        fail ("track without fileName");

    track.fileName = stringAt (value, "fileName", {});
    track.videoFileName = stringAt (value, "videoFileName", {});
    track.title = stringAt (value, "title", track.fileName);
    // "artist" is an older name of the soloist, read only when "soloist" is absent.
    track.soloist = hasKey (value, "soloist") ? stringAt (value, "soloist", {}) : stringAt (value, "artist", {});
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
    object["licks"] = writeArray (track.licks, writeLick);
    object["markers"] = writeArray (track.markers, writeMarker);
    object["monoSum"] = track.monoSum;
    object["channelBlend"] = numberValue (track.channelBlend);

    if (track.trimStartSilence)
        object["trimStartSilence"] = true;
    if (track.trimEndSilence)
        object["trimEndSilence"] = true;

    object["eq"] = writeEq (track.eqBands);
    object["noteGroups"] = writeArray (track.noteGroups, writeGroup);
    return object;
}

//==============================================================================
LibraryDocument readLibraryDocument (const json& value)
{
    if (! value.is_object())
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

    if (! (frame.x == 1.0 && frame.y == 1.0 && frame.w == 0.34))
        object["videoFrame"] = { { "x", numberValue (frame.x) }, { "y", numberValue (frame.y) },
                                 { "w", numberValue (frame.w) } };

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
    return writeLibraryDocument (document).dump (2, ' ', false, json::error_handler_t::replace);
}

juce::String dumpLibraryJson (const LibraryDocument& document)
{
    const auto text = dumpLibraryJsonText (document);
    return toJuceString (text);
}

} // namespace tarnwick
