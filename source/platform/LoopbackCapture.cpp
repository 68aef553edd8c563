/*
 * Records what a playback device plays, by capturing from its monitor source on a PulseAudio
 * server. open connects, finds the device and its monitor, and prepares a paused stream, giving up
 * with a Failure at the first step that fails. After start, a caller takes fragments with
 * nextPacket, gives each back with releasePacket and waits for more in waitForData. Messages from
 * the server are handled only while the private main loop is being iterated, so a caller that
 * stops waiting gets neither new sound nor word of a lost device.
 */
#include "platform/LoopbackCapture.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace tarnwick::platform
{
namespace
{
constexpr auto connectTimeout = std::chrono::milliseconds (2000);
constexpr auto firstRetryPause = std::chrono::milliseconds (10);
constexpr auto longestRetryPause = std::chrono::milliseconds (200);
constexpr int fragmentMicroseconds = 15000;

using Clock = std::chrono::steady_clock;

/** Whether a failed connection may succeed when tried again: a busy server
    refuses one while its short queue of connections still to be accepted is
    full, drops one beyond its client limit, or answers too late. A server
    whose socket is not there at all is not busy. */
bool mayBeBusy (int error, const juce::String& server)
{
    // Other errors, such as a refused authorisation, would be the same on the next try.
    if (error != PA_ERR_CONNECTIONREFUSED && error != PA_ERR_CONNECTIONTERMINATED && error != PA_ERR_TIMEOUT)
        return false;

    // A space means a list of servers, where one missing socket proves nothing about the others.
    if (server.startsWith ("unix:") && !server.containsChar (' '))
        return juce::File (server.substring (5)).exists();

    return true;
}
} // namespace

/** The server connection and the capture stream, driven by a private main loop
    that whichever thread uses the capture iterates. */
struct LoopbackCapture::Connection
{
    pa_mainloop* mainLoop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    // Set from the main loop's callbacks, which run on the thread iterating it.
    bool started = false;
    // Never reset: once the device was lost, the capture stays unhealthy and a new one has to be
    // opened.
    bool deviceLost = false;

    Connection() : mainLoop (pa_mainloop_new()) {}

    ~Connection()
    {
        // The stream goes before its context and the main loop last, as each relies on the next.
        if (stream != nullptr)
        {
            pa_stream_disconnect (stream);
            pa_stream_unref (stream);
        }

        dropContext();

        if (mainLoop != nullptr)
            pa_mainloop_free (mainLoop);
    }

    /** Runs one round of the main loop, waiting at most timeoutMs. */
    bool iterate (int timeoutMs)
    {
        // One round is these three calls in this order; the wait happens in the poll, and the
        // callbacks for what arrived run in the dispatch.
        if (pa_mainloop_prepare (mainLoop, timeoutMs * 1000) < 0)
            return false;
        if (pa_mainloop_poll (mainLoop) < 0)
            return false;
        return pa_mainloop_dispatch (mainLoop) >= 0;
    }

    /** Runs the main loop until isDone says so or the time is up. */
    template <typename Predicate> bool runUntil (Predicate isDone, Clock::time_point deadline)
    {
        // The condition is checked before the clock, so something already settled succeeds even
        // after the deadline. The time left is worked out anew each round, because unrelated
        // events also end a wait.
        while (!isDone())
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now());
            if (left.count() <= 0 || !iterate ((int)std::max<long long> (1, left.count())))
                return false;
        }
        return true;
    }

    /** Connects, trying again while the server refuses for being busy, until
        the time limit. */
    bool connect (const juce::String& server)
    {
        if (mainLoop == nullptr)
            return false;

        // One deadline covers all tries. The pauses between them run 10, 20, 40, 80, 160 and then
        // 200 ms, and a pause that would reach the deadline is not begun.
        const auto deadline = Clock::now() + connectTimeout;
        auto pause = firstRetryPause;

        for (;;)
        {
            // Stays in place when no context could be made, and is not among the errors worth
            // another try.
            int error = PA_ERR_UNKNOWN;
            if (connectOnce (server, deadline, error))
                return true;

            // A failed context can't be connected again, so each try starts with a new one.
            dropContext();
            if (!mayBeBusy (error, server) || Clock::now() + pause >= deadline)
                return false;

            std::this_thread::sleep_for (pause);
            pause = std::min<std::chrono::milliseconds> (pause * 2, longestRetryPause);
        }
    }

    bool connectOnce (const juce::String& server, Clock::time_point deadline, int& error)
    {
        context = pa_context_new (pa_mainloop_get_api (mainLoop), "Tarnwick");
        if (context == nullptr)
            return false;

        // A null name lets PulseAudio choose its default server. PA_CONTEXT_NOAUTOSPAWN keeps the
        // call from starting a server when none is running.
        const char* serverName = server.isEmpty() ? nullptr : server.toRawUTF8();
        if (pa_context_connect (context, serverName, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        {
            error = pa_context_errno (context);
            return false;
        }

        // Settled means ready or failed; the states in between, such as authorising, keep the loop
        // going.
        auto settled = [this]
        {
            const auto state = pa_context_get_state (context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD (state);
        };

        if (!runUntil (settled, deadline))
        {
            error = PA_ERR_TIMEOUT;
            return false;
        }

        error = pa_context_errno (context);
        return pa_context_get_state (context) == PA_CONTEXT_READY;
    }

    void dropContext()
    {
        if (context == nullptr)
            return;

        pa_context_disconnect (context);
        pa_context_unref (context);
        // Lets the next try and the destructor see that there is nothing left to drop.
        context = nullptr;
    }

    /** Waits for a server request to finish; false when it did not in time. */
    bool await (pa_operation* operation)
    {
        if (operation == nullptr)
            return false;

        // An operation cancelled because the connection broke also counts as finished, so callers
        // check what the callback delivered as well.
        const bool finished =
            runUntil ([operation] { return pa_operation_get_state (operation) != PA_OPERATION_RUNNING; },
                      Clock::now() + connectTimeout);
        pa_operation_unref (operation);
        return finished;
    }

    bool isHealthy() const
    {
        // The context is used without a null check, so this may be asked only after a successful
        // connect.
        return !deviceLost && pa_context_get_state (context) == PA_CONTEXT_READY && stream != nullptr &&
               pa_stream_get_state (stream) == PA_STREAM_READY;
    }

    static void streamMoved (pa_stream*, void* userData)
    {
        // The stream is opened with PA_STREAM_DONT_MOVE; should it be moved all the same, it no
        // longer records the chosen device and the capture ends.
        static_cast<Connection*> (userData)->deviceLost = true;
    }

    static void streamSuspended (pa_stream* suspended, void* userData)
    {
        auto& connection = *static_cast<Connection*> (userData);

        // A device asleep before the capture starts wakes when it starts.
        if (connection.started && pa_stream_is_suspended (suspended) > 0)
            connection.deviceLost = true;
    }
};

namespace
{
struct DeviceFacts
{
    bool answered = false;
    bool found = false;
    juce::String monitorSource;
    pa_sample_spec sampleSpec{};
    pa_channel_map channelMap{};
};

void receiveServerInfo (pa_context*, const pa_server_info* info, void* userData)
{
    // Left empty when the server names no default device, which open reports as noPlaybackDevice.
    auto& defaultSink = *static_cast<juce::String*> (userData);
    if (info != nullptr && info->default_sink_name != nullptr)
        defaultSink = juce::String::fromUTF8 (info->default_sink_name);
}

void receiveSinkInfo (pa_context*, const pa_sink_info* info, int endOfList, void* userData)
{
    auto& facts = *static_cast<DeviceFacts*> (userData);
    // The callback comes once for the device found and once more, without info, to close the list.
    if (endOfList != 0)
    {
        facts.answered = true;
        return;
    }

    // The info is valid only during the callback, so what open needs later is copied out.
    if (info != nullptr && !facts.found)
    {
        facts.found = true;
        facts.monitorSource = juce::String::fromUTF8 (info->monitor_source_name);
        facts.sampleSpec = info->sample_spec;
        facts.channelMap = info->channel_map;
    }
}

// Picks the two channels that hold front left and front right. Mono gives channel 0 twice, and
// stereo is 0 and 1 whatever the map says. With more channels the map decides: rear left, rear
// right, front left, front right gives 2 and 3. If either is missing, it falls back to 0 and 1.
std::pair<int, int> findFrontChannels (const pa_channel_map* map, int channels)
{
    if (channels < 2)
        return {0, 0};

    std::pair<int, int> front{0, 1};
    if (map == nullptr || channels == 2)
        return front;

    int left = -1, right = -1;
    for (int c = 0; c < (int)map->channels; ++c)
    {
        if (map->map[c] == PA_CHANNEL_POSITION_FRONT_LEFT)
            left = c;
        else if (map->map[c] == PA_CHANNEL_POSITION_FRONT_RIGHT)
            right = c;
    }
    return left >= 0 && right >= 0 ? std::pair<int, int>{left, right} : front;
}

void receiveSuccess (pa_stream*, int success, void* userData)
{
    *static_cast<int*> (userData) = success;
}
} // namespace

std::unique_ptr<LoopbackCapture> LoopbackCapture::open (const juce::String& server,
                                                        const juce::String& device, Failure& failure)
{
    auto connection = std::make_unique<Connection>();
    if (!connection->connect (server))
    {
        failure = Failure::serverUnreachable;
        return nullptr;
    }

    // A named device is used as given; an empty name stands for the server's default playback
    // device.
    auto sinkName = device;
    if (sinkName.isEmpty())
    {
        if (!connection->await (
                pa_context_get_server_info (connection->context, receiveServerInfo, &sinkName)) ||
            sinkName.isEmpty())
        {
            failure = Failure::noPlaybackDevice;
            return nullptr;
        }
    }

    DeviceFacts facts;
    if (!connection->await (pa_context_get_sink_info_by_name (connection->context, sinkName.toRawUTF8(),
                                                              receiveSinkInfo, &facts)) ||
        !facts.found || facts.monitorSource.isEmpty())
    {
        failure = Failure::deviceUnavailable;
        return nullptr;
    }

    // Only the sample format differs from the device's own, so the server converts to the floats
    // nextPacket hands out while rate and channels stay as they are.
    pa_sample_spec captureSpec{};
    captureSpec.format = PA_SAMPLE_FLOAT32LE;
    captureSpec.rate = facts.sampleSpec.rate;
    captureSpec.channels = facts.sampleSpec.channels;
    if (pa_sample_spec_valid (&captureSpec) == 0)
    {
        failure = Failure::formatUnreadable;
        return nullptr;
    }

    // A map that doesn't fit the channel count is not passed on; the stream then gets PulseAudio's
    // default map, and findFrontChannels its fallback.
    const pa_channel_map* channelMap =
        pa_channel_map_compatible (&facts.channelMap, &captureSpec) != 0 ? &facts.channelMap : nullptr;
    connection->stream = pa_stream_new (connection->context, "Recording", &captureSpec, channelMap);
    if (connection->stream == nullptr)
    {
        failure = Failure::captureUnavailable;
        return nullptr;
    }

    // Small fragments keep the sound close to the clock that fills pauses.
    pa_buffer_attr bufferAttributes{};
    // The largest value asks for the server's default. Only maxlength and fragsize matter for
    // recording.
    bufferAttributes.maxlength = (uint32_t)-1;
    bufferAttributes.tlength = (uint32_t)-1;
    bufferAttributes.prebuf = (uint32_t)-1;
    bufferAttributes.minreq = (uint32_t)-1;
    // At 48000 Hz in stereo, 15 ms are 720 frames of 8 bytes, so 5760 bytes.
    bufferAttributes.fragsize = (uint32_t)pa_usec_to_bytes (fragmentMicroseconds, &captureSpec);

    // Never moved to another source when the device goes: the server's
    // default source is the microphone, which must not be recorded instead.
    pa_stream_set_moved_callback (connection->stream, &Connection::streamMoved, connection.get());
    pa_stream_set_suspended_callback (connection->stream, &Connection::streamSuspended, connection.get());
    // Starting corked means no sound is captured until start. PA_STREAM_ADJUST_LATENCY lets the
    // server set the source's latency to suit the fragment size.
    const auto flags =
        (pa_stream_flags_t)(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE);
    auto* stream = connection->stream;
    auto settled = [stream]
    {
        const auto state = pa_stream_get_state (stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD (state);
    };

    if (pa_stream_connect_record (stream, facts.monitorSource.toRawUTF8(), &bufferAttributes, flags) < 0 ||
        !connection->runUntil (settled, Clock::now() + connectTimeout) ||
        pa_stream_get_state (stream) != PA_STREAM_READY)
    {
        failure = Failure::captureUnavailable;
        return nullptr;
    }

    failure = Failure::none;
    return std::unique_ptr<LoopbackCapture> (
        new LoopbackCapture (std::move (connection), (double)captureSpec.rate, (int)captureSpec.channels,
                             findFrontChannels (channelMap, (int)captureSpec.channels)));
}

LoopbackCapture::LoopbackCapture (std::unique_ptr<Connection> connectionToUse, double rate, int channelCount,
                                  std::pair<int, int> front)
    : connection (std::move (connectionToUse)), sampleRate (rate), channels (channelCount),
      frontChannels (front)
{
}

// Defined here because deleting the connection needs its complete type.
LoopbackCapture::~LoopbackCapture() = default;

bool LoopbackCapture::start()
{
    int success = 0;
    // await tells only that the request ended; success holds the server's answer.
    const auto uncorked =
        connection->await (pa_stream_cork (connection->stream, 0, receiveSuccess, &success)) && success != 0;
    // Set after the wait, so a change of suspension handled while the device wakes is not taken
    // for a loss.
    connection->started = uncorked;
    return uncorked;
}

LoopbackCapture::Loss LoopbackCapture::getLoss() const
{
    // Asked first, since a lost server takes the stream down too and would otherwise be reported
    // as a lost device.
    if (pa_context_get_state (connection->context) != PA_CONTEXT_READY)
        return Loss::serverGone;

    if (connection->deviceLost || pa_stream_get_state (connection->stream) != PA_STREAM_READY)
        return Loss::deviceGone;

    return Loss::none;
}

bool LoopbackCapture::nextPacket (Packet& packet)
{
    // Cleared first, so true with an empty packet means nothing has arrived yet, while false means
    // the capture is over or failed.
    packet = {};
    if (!connection->isHealthy())
        return false;

    const auto readable = pa_stream_readable_size (connection->stream);
    if (readable == (size_t)-1)
        return false;
    if (readable == 0)
        return true;

    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek (connection->stream, &data, &bytes) < 0)
        return false;

    if (bytes == 0)
        return true; // nothing in the buffer: no fragment to give back

    packetTaken = true;
    // Points into the stream's own buffer, valid until releasePacket. It is null with frames above
    // 0 where the recording has a hole, so test it before reading.
    packet.data = static_cast<const float*> (data);
    // 5760 bytes in stereo are 5760 / (4 * 2) = 720 frames.
    packet.frames = (int)(bytes / (sizeof (float) * (size_t)channels));
    return true;
}

void LoopbackCapture::releasePacket()
{
    // Only a fragment that was peeked may be dropped, so a call without a packet does nothing.
    // Until the drop, nextPacket would return the same fragment again.
    if (packetTaken)
        pa_stream_drop (connection->stream);
    packetTaken = false;
}

bool LoopbackCapture::waitForData (int timeoutMs)
{
    // True says the capture still works, not that sound arrived: the wait also ends on a time-out,
    // other server messages or wakeUp. Follow it with nextPacket.
    return connection->iterate (timeoutMs) && connection->isHealthy();
}

void LoopbackCapture::wakeUp()
{
    // Meant for another thread: it interrupts the poll in which waitForData is blocked.
    pa_mainloop_wakeup (connection->mainLoop);
}

} // namespace tarnwick::platform
