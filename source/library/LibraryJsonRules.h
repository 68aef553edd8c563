#pragma once

#include "library/LibraryDocument.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

/*  The reading rules of the library file, written once over a small view of a
    JSON value, so that the reference library's tree (nlohmann) and the fast
    parser's tape (simdjson) are read by exactly the same rules: the same
    defaults, kinds, number ranges and error texts, and the last of duplicate
    keys wins in both. Used by LibraryJson.cpp and LibraryTextInRuns.cpp only. */

namespace tarnwick::json_rules
{
[[noreturn]] inline void fail (const std::string& text)
{
    throw std::runtime_error (text);
}

inline juce::String toJuceString (std::string_view text)
{
    return juce::String::fromUTF8 (text.data(), (int)text.size());
}

/** The value of a hexadecimal digit of either case, or -1. */
inline int hexDigitValue (char c)
{
    static constexpr auto table = []
    {
        std::array<signed char, 256> values{};
        for (auto& v : values)
            v = -1;
        for (int i = 0; i < 10; ++i)
            values[(size_t)('0' + i)] = (signed char)i;
        for (int i = 0; i < 6; ++i)
            values[(size_t)('a' + i)] = values[(size_t)('A' + i)] = (signed char)(10 + i);
        return values;
    }();

    return table[(unsigned char)c];
}

/** The usual 8-4-4-4-12 form, read without the general rule's per-character
    tests; false (and nothing decided) for any other text. */
inline bool canonicalUuid (std::string_view text, juce::uint8 (&bytes)[16])
{
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return false;

    static constexpr int starts[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    int anyBits = 0;

    for (int i = 0; i < 16; ++i)
    {
        const auto high = hexDigitValue (text[(size_t)starts[i]]);
        const auto low = hexDigitValue (text[(size_t)starts[i] + 1]);

        if ((high | low) < 0)
            return false;

        bytes[i] = (juce::uint8) ((high << 4) | low);
        anyBits |= bytes[i];
    }

    return anyBits != 0;
}

/** Trimmed, then every "-", "{" and "}" dropped; exactly 32 hex digits, not all
    zero, must remain. The nil id otherwise. */
inline juce::Uuid uuidFromUtf8 (std::string_view text)
{
    if (juce::uint8 canonical[16]; canonicalUuid (text, canonical))
        return juce::Uuid (canonical);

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

        const auto value = hexDigitValue (c);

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

//==============================================================================
/** A value of the reference library's tree. */
class TreeValue
{
public:
    explicit TreeValue (const nlohmann::json& v) noexcept : value (&v) {}

    bool isNull() const noexcept { return value->is_null(); }
    bool isObject() const noexcept { return value->is_object(); }
    bool isArray() const noexcept { return value->is_array(); }
    bool isString() const noexcept { return value->is_string(); }
    bool isBool() const noexcept { return value->is_boolean(); }
    bool isNumber() const noexcept { return value->is_number(); }
    /** A whole number in the range of std::uint64_t (the library keeps every
        one that is not negative so). */
    bool isUnsigned() const noexcept { return value->is_number_unsigned(); }
    /** A negative whole number in the range of std::int64_t. */
    bool isSigned() const noexcept { return value->is_number_integer() && !value->is_number_unsigned(); }

    bool boolean() const { return value->get<bool>(); }
    std::uint64_t unsignedNumber() const { return value->get<std::uint64_t>(); }
    std::int64_t signedNumber() const { return value->get<std::int64_t>(); }
    double number() const { return value->get<double>(); }
    std::string_view string() const { return value->get_ref<const std::string&>(); }

    template <typename Function> void forEachElement (Function&& function) const
    {
        for (const auto& element : *value)
            function (TreeValue (element));
    }

    size_t elementCount() const noexcept { return value->size(); }

    /** The members of an object (none for any other value). */
    class Object
    {
    public:
        explicit Object (const nlohmann::json& v) : value (v.is_object() ? &v : nullptr) {}

        /** The member at the key, when there and not null. The tree keeps only
            the last of duplicate keys. */
        std::optional<TreeValue> member (const char* key) const
        {
            if (value == nullptr)
                return std::nullopt;

            const auto found = value->find (key);

            if (found == value->end() || found->is_null())
                return std::nullopt;

            return TreeValue (*found);
        }

    private:
        const nlohmann::json* value;
    };

    Object members() const { return Object (*value); }

private:
    const nlohmann::json* value;
};

//==============================================================================
/** A value of the fast parser's tape. */
class TapeValue
{
public:
    explicit TapeValue (simdjson::dom::element e) noexcept : element (e) {}

    using Type = simdjson::dom::element_type;

    bool isNull() const noexcept { return element.type() == Type::NULL_VALUE; }
    bool isObject() const noexcept { return element.type() == Type::OBJECT; }
    bool isArray() const noexcept { return element.type() == Type::ARRAY; }
    bool isString() const noexcept { return element.type() == Type::STRING; }
    bool isBool() const noexcept { return element.type() == Type::BOOL; }
    bool isNumber() const noexcept
    {
        const auto type = element.type();
        return type == Type::INT64 || type == Type::UINT64 || type == Type::DOUBLE;
    }
    // The tape keeps whole numbers up to 2^63 - 1 as signed; the tree keeps every
    // whole number that is not negative as unsigned. The views agree with the tree.
    bool isUnsigned() const noexcept
    {
        return element.type() == Type::UINT64 || (element.type() == Type::INT64 && int64_t (element) >= 0);
    }
    bool isSigned() const noexcept { return element.type() == Type::INT64 && int64_t (element) < 0; }

    bool boolean() const { return bool (element); }
    std::uint64_t unsignedNumber() const
    {
        return element.type() == Type::UINT64 ? uint64_t (element) : (std::uint64_t)int64_t (element);
    }
    std::int64_t signedNumber() const { return int64_t (element); }
    double number() const
    {
        switch (element.type())
        {
            case Type::INT64:
                return (double)int64_t (element);
            case Type::UINT64:
                return (double)uint64_t (element);
            default:
                return double (element);
        }
    }
    std::string_view string() const { return std::string_view (element); }

    template <typename Function> void forEachElement (Function&& function) const
    {
        for (const auto child : simdjson::dom::array (element))
            function (TapeValue (child));
    }

    size_t elementCount() const { return simdjson::dom::array (element).size(); }

    /** The members of an object (none for any other value), looked up in a small
        index made once per object. */
    class Object
    {
    public:
        explicit Object (simdjson::dom::element e)
        {
            if (e.type() != Type::OBJECT)
                return;

            object = simdjson::dom::object (e);

            for (const auto field : *object)
            {
                if (count == capacity)
                {
                    overflow = true;
                    break;
                }

                new (&fields()[count++]) Field{field.key, field.value};
            }
        }

        /** The member at the key, when there and not null; the last of duplicate keys. */
        std::optional<TapeValue> member (const char* key) const
        {
            const std::string_view wanted (key);
            std::optional<simdjson::dom::element> found;

            if (overflow)
            {
                for (const auto field : *object)
                    if (field.key == wanted)
                        found = field.value;
            }
            else
            {
                for (auto i = count; i > 0; --i)
                {
                    if (fields()[i - 1].key == wanted)
                    {
                        found = fields()[i - 1].value;
                        break;
                    }
                }
            }

            if (!found || found->type() == Type::NULL_VALUE)
                return std::nullopt;

            return TapeValue (*found);
        }

    private:
        struct Field
        {
            std::string_view key;
            simdjson::dom::element value;
        };

        static_assert (std::is_trivially_destructible_v<Field>);

        Field* fields() noexcept { return reinterpret_cast<Field*> (storage); }
        const Field* fields() const noexcept { return reinterpret_cast<const Field*> (storage); }

        std::optional<simdjson::dom::object> object;
        // A track has 26 keys; longer objects are searched on the tape instead.
        // Left uninitialised: only the first `count` entries are ever made.
        static constexpr size_t capacity = 40;
        alignas (Field) unsigned char storage[sizeof (Field) * capacity];
        size_t count = 0;
        bool overflow = false;
    };

    Object members() const { return Object (element); }

private:
    simdjson::dom::element element;
};

//==============================================================================
// Typed getters. A key is present when the object holds it with a value other
// than null.

template <typename Value> int checkedInt (double value, const char* key)
{
    const auto truncated = std::trunc (value);

    // Comparing in double keeps the test exact: both limits are representable.
    if (!(truncated >= (double)std::numeric_limits<int>::min() &&
          truncated <= (double)std::numeric_limits<int>::max()))
        fail (std::string ("number out of range at key: ") + key);

    return (int)truncated;
}

template <typename Value> int intFromValue (const Value& value, const char* key)
{
    if (value.isBool())
        return value.boolean() ? 1 : 0;

    if (value.isUnsigned())
    {
        const auto n = value.unsignedNumber();
        if (n > (std::uint64_t)std::numeric_limits<int>::max())
            fail (std::string ("number out of range at key: ") + key);
        return (int)n;
    }

    if (value.isSigned())
    {
        const auto n = value.signedNumber();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            fail (std::string ("number out of range at key: ") + key);
        return (int)n;
    }

    if (value.isNumber())
        return checkedInt<Value> (value.number(), key);

    fail (std::string ("expected integer at key: ") + key);
}

template <typename Value> double doubleFromValue (const Value& value, const char* key)
{
    // A number key takes numbers only, never true or false.
    if (!value.isNumber())
        fail (std::string ("expected number at key: ") + key);
    return value.number();
}

template <typename Object> bool hasKeyIn (const Object& object, const char* key)
{
    return object.member (key).has_value();
}

template <typename Object> int intIn (const Object& object, const char* key, int fallback)
{
    const auto value = object.member (key);
    return value ? intFromValue (*value, key) : fallback;
}

template <typename Object> double doubleIn (const Object& object, const char* key, double fallback)
{
    const auto value = object.member (key);
    return value ? doubleFromValue (*value, key) : fallback;
}

template <typename Object> bool boolIn (const Object& object, const char* key, bool fallback)
{
    const auto value = object.member (key);

    if (!value)
        return fallback;

    if (!value->isBool())
        fail (std::string ("expected boolean at key: ") + key);

    return value->boolean();
}

template <typename Object>
juce::String stringIn (const Object& object, const char* key, const juce::String& fallback)
{
    const auto value = object.member (key);

    if (!value)
        return fallback;

    if (!value->isString())
        fail (std::string ("expected string at key: ") + key);

    return toJuceString (value->string());
}

template <typename Object> std::optional<int> optionalIntIn (const Object& object, const char* key)
{
    const auto value = object.member (key);
    return value ? std::optional<int> (intFromValue (*value, key)) : std::nullopt;
}

template <typename Object> std::optional<double> optionalDoubleIn (const Object& object, const char* key)
{
    const auto value = object.member (key);
    return value ? std::optional<double> (doubleFromValue (*value, key)) : std::nullopt;
}

/** The id at the key; when absent, an error if required, else a new random id. */
template <typename Object> juce::Uuid uuidIn (const Object& object, const char* key, bool required)
{
    const auto value = object.member (key);

    if (!value)
    {
        if (required)
            fail (std::string ("missing required key: ") + key);
        return juce::Uuid();
    }

    if (!value->isString())
        fail (std::string ("malformed UUID at key: ") + key);

    const auto id = uuidFromUtf8 (value->string());

    if (id.isNull())
        fail (std::string ("malformed UUID at key: ") + key);

    return id;
}

//==============================================================================
// Array readers: an empty list when the key is absent, "expected array at key: "
// + key when it is not an array, else each element read in order.

template <typename Record, typename Object, typename Reader>
std::vector<Record> arrayIn (const Object& object, const char* key, Reader&& readElement)
{
    std::vector<Record> records;
    const auto value = object.member (key);

    if (!value)
        return records;

    if (!value->isArray())
        fail (std::string ("expected array at key: ") + key);

    records.reserve (value->elementCount());
    value->forEachElement ([&records, &readElement] (const auto& element)
                           { records.push_back (readElement (element)); });
    return records;
}

template <typename Object> std::vector<juce::Uuid> idListIn (const Object& object)
{
    return arrayIn<juce::Uuid> (object, "trackIDs",
                                [] (const auto& element)
                                {
                                    if (!element.isString())
                                        fail ("expected string in trackIDs");

                                    const auto id = uuidFromUtf8 (element.string());

                                    if (id.isNull())
                                        fail ("malformed UUID in trackIDs");

                                    return id;
                                });
}

template <typename Object> std::vector<juce::String> tagsIn (const Object& object)
{
    return arrayIn<juce::String> (object, "tags",
                                  [] (const auto& element)
                                  {
                                      if (!element.isString())
                                          fail ("expected string in tags");
                                      return toJuceString (element.string());
                                  });
}

//==============================================================================
// Records. Elements of every list but "tracks" may be of any kind: one that is
// not an object reads as a record whose every key is absent.

template <typename Value> EqBand bandFrom (const Value& value)
{
    const auto object = value.members();
    EqBand band;
    band.id = intIn (object, "id", 1);
    band.kind = EqBand::kindFromName (stringIn (object, "kind", "peak"));
    band.frequency = doubleIn (object, "frequency", 1000.0);
    band.gain = doubleIn (object, "gain", 0.0);
    band.q = doubleIn (object, "q", 1.0);
    return band;
}

template <typename Object> std::vector<EqBand> bandsIn (const Object& object)
{
    return arrayIn<EqBand> (object, "bands", [] (const auto& element) { return bandFrom (element); });
}

/** The five defaults unless "bands" holds exactly five bands, taken unclamped. */
template <typename Value> std::vector<EqBand> eqFrom (const Value& value)
{
    const auto object = value.members();

    if (!hasKeyIn (object, "bands"))
        return defaultEqBands();

    auto bands = bandsIn (object);

    if (bands.size() != defaultEqBands().size())
        return defaultEqBands();

    return bands;
}

template <typename Value> Lick lickFrom (const Value& value)
{
    // Records start from their defaults with the nil id, so that no random id
    // is made only to be replaced by the one the file holds.
    const auto object = value.members();
    Lick lick{juce::Uuid::null()};
    lick.id = uuidIn (object, "id", false);
    lick.name = stringIn (object, "name", {});
    lick.a = doubleIn (object, "a", 0.0);
    lick.b = doubleIn (object, "b", 0.0);
    lick.colorLabel = intIn (object, "colorLabel", 0);
    lick.tags = tagsIn (object);
    return lick;
}

template <typename Value> Marker markerFrom (const Value& value)
{
    const auto object = value.members();
    Marker marker{juce::Uuid::null()};
    marker.id = uuidIn (object, "id", false);
    marker.number = intIn (object, "number", 1);
    marker.time = doubleIn (object, "time", 0.0);
    return marker;
}

template <typename Value> ItemGroup groupFrom (const Value& value)
{
    const auto object = value.members();
    ItemGroup group (juce::Uuid::null(), "Group", {});
    group.id = uuidIn (object, "id", false);
    group.name = stringIn (object, "name", "Group");
    group.colorLabel = intIn (object, "colorLabel", 0);
    group.members = idListIn (object);
    group.collapsed = boolIn (object, "collapsed", false);
    return group;
}

template <typename Object> std::vector<ItemGroup> groupsIn (const Object& object, const char* key)
{
    return arrayIn<ItemGroup> (object, key, [] (const auto& element) { return groupFrom (element); });
}

template <typename Object> std::vector<Lick> licksIn (const Object& object)
{
    return arrayIn<Lick> (object, "licks", [] (const auto& element) { return lickFrom (element); });
}

template <typename Object> std::vector<Marker> markersIn (const Object& object)
{
    return arrayIn<Marker> (object, "markers", [] (const auto& element) { return markerFrom (element); });
}

template <typename Value> Track trackFrom (const Value& value)
{
    if (!value.isObject())
        fail ("track is not an object");

    const auto object = value.members();
    Track track (juce::Uuid::null(), {}, {}, {}, {}, std::nullopt, 0.0);
    track.id = uuidIn (object, "id", true);

    if (!hasKeyIn (object, "fileName"))
        fail ("track without fileName");

    track.fileName = stringIn (object, "fileName", {});
    track.videoFileName = stringIn (object, "videoFileName", {});
    track.title = stringIn (object, "title", track.fileName);
    // "artist" is an older name of the soloist, read only when "soloist" is absent.
    track.soloist =
        hasKeyIn (object, "soloist") ? stringIn (object, "soloist", {}) : stringIn (object, "artist", {});
    track.instrument = stringIn (object, "instrument", {});
    track.year = optionalIntIn (object, "year");
    track.colorLabel = intIn (object, "colorLabel", 0);
    track.duration = doubleIn (object, "duration", 0.0);
    track.speed = doubleIn (object, "speed", 1.0);
    track.semitones = intIn (object, "semitones", 0);
    track.cents = intIn (object, "cents", 0);
    track.loopA = optionalDoubleIn (object, "loopA");
    track.loopB = optionalDoubleIn (object, "loopB");
    track.loopEnabled = boolIn (object, "loopEnabled", false);
    track.lastPosition = doubleIn (object, "lastPosition", 0.0);
    track.notes = stringIn (object, "notes", {});
    track.licks = licksIn (object);
    track.markers = markersIn (object);
    track.monoSum = boolIn (object, "monoSum", false);
    track.channelBlend = doubleIn (object, "channelBlend", 0.0);
    track.trimStartSilence = boolIn (object, "trimStartSilence", false);
    track.trimEndSilence = boolIn (object, "trimEndSilence", false);

    // An "eq" that is not an object keeps the default bands.
    if (const auto eq = object.member ("eq"); eq && eq->isObject())
        track.eqBands = eqFrom (*eq);

    track.noteGroups = groupsIn (object, "noteGroups");
    return track;
}

/** Reads the elements in order, as arrayIn does, on several threads when there
    are many: each thread reads one run of them, and the error that stops the
    reading is the first in the list's order, as when they are read one by one. */
template <typename Record, typename Value, typename Reader>
std::vector<Record> readElementsInRuns (const std::vector<Value>& elements, Reader&& readElement)
{
    constexpr size_t leastPerRun = 256;
    const auto cores = (size_t)std::max (1u, std::thread::hardware_concurrency());
    const auto runs = std::min ({cores, (size_t)8, elements.size() / leastPerRun});

    std::vector<Record> records;
    records.reserve (elements.size());

    if (runs < 2)
    {
        for (const auto& element : elements)
            records.push_back (readElement (element));
        return records;
    }

    std::vector<std::vector<Record>> readRuns (runs);
    std::vector<std::exception_ptr> failures (runs);
    auto readRun = [&] (size_t run)
    {
        const auto begin = elements.size() * run / runs, end = elements.size() * (run + 1) / runs;
        try
        {
            readRuns[run].reserve (end - begin);
            for (auto i = begin; i < end; ++i)
                readRuns[run].push_back (readElement (elements[i]));
        }
        catch (...)
        {
            failures[run] = std::current_exception();
        }
    };

    {
        // A thread that cannot be had leaves its run to this one.
        std::vector<size_t> runsHere{0};
        std::vector<std::jthread> threads;
        threads.reserve (runs - 1);
        for (size_t run = 1; run < runs; ++run)
        {
            try
            {
                threads.emplace_back (readRun, run);
            }
            catch (const std::system_error&)
            {
                runsHere.push_back (run);
            }
        }
        for (const auto run : runsHere)
            readRun (run);
    }

    for (size_t run = 0; run < runs; ++run)
    {
        if (failures[run] != nullptr)
            std::rethrow_exception (failures[run]);
        std::move (readRuns[run].begin(), readRuns[run].end(), std::back_inserter (records));
    }

    return records;
}

/** The tracks, the bulk of a library, are read in runs on several threads. */
template <typename Object> std::vector<Track> tracksIn (const Object& object)
{
    const auto value = object.member ("tracks");

    if (!value)
        return {};

    if (!value->isArray())
        fail ("expected array at key: tracks");

    std::vector<std::decay_t<decltype (*value)>> elements;
    elements.reserve (value->elementCount());
    value->forEachElement ([&elements] (const auto& element) { elements.push_back (element); });
    return readElementsInRuns<Track> (elements, [] (const auto& element) { return trackFrom (element); });
}

/** tracksReadApart, when given, stands for the value of "tracks", which the
    caller has read already (a large library's, read in runs). */
template <typename Value>
LibraryDocument documentFrom (const Value& value, std::vector<Track>* tracksReadApart = nullptr)
{
    if (!value.isObject())
        fail ("library is not an object");

    const auto object = value.members();
    LibraryDocument document;
    document.version = intIn (object, "version", 1);
    document.tracks = tracksReadApart != nullptr ? std::move (*tracksReadApart) : tracksIn (object);
    document.groups = groupsIn (object, "groups");

    if (hasKeyIn (object, "selectedTrackID"))
        document.selectedTrackID = uuidIn (object, "selectedTrackID", true);

    document.volume = doubleIn (object, "volume", 0.8);
    document.darkMode = boolIn (object, "darkMode", false);
    document.keyboardVisible = boolIn (object, "keyboardVisible", false);
    document.notesPanelVisible = boolIn (object, "notesPanelVisible", false);
    document.eqPanelVisible = boolIn (object, "eqPanelVisible", false);
    document.heatmapEnabled = boolIn (object, "heatmapEnabled", true);
    document.videoVisible = boolIn (object, "videoVisible", false);
    document.linkToolDeclined = boolIn (object, "linkToolDeclined", false);
    document.stopPausesInPlace = boolIn (object, "stopPausesInPlace", false);

    if (const auto frame = object.member ("videoFrame"); frame && frame->isObject())
    {
        const auto frameObject = frame->members();
        document.videoFrame.x = juce::jlimit (0.0, 1.0, doubleIn (frameObject, "x", 1.0));
        document.videoFrame.y = juce::jlimit (0.0, 1.0, doubleIn (frameObject, "y", 1.0));
        document.videoFrame.w = juce::jlimit (0.1, 1.0, doubleIn (frameObject, "w", 0.34));
    }

    return document;
}

} // namespace tarnwick::json_rules
