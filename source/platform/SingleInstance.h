#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

namespace tarnwick::platform
{
/** Keeps the program to one running instance per user and library root, and
    hands the paths of a later launch to the instance that runs.

    The running instance holds a lock file and listens on a Unix socket, both
    in the user's private temporary folder and named after the library root, so
    instances with different roots run side by side. A later launch finds the
    lock taken, connects, checks that the instance belongs to the same user,
    sends its paths and waits for the acknowledgement. The running instance
    checks the sender's user id in turn and accepts only a well-formed message:
    absolute paths, each ending in a NUL, valid UTF-8, within a size limit.

    start and the destructor run on the main thread; a listening thread of its
    own accepts launches and posts their paths to the message thread. */
class SingleInstance
{
public:
    enum class Outcome
    {
        /** This process is the running instance and listens for later launches. */
        running,
        /** Another instance took the paths; this launch should end. */
        handedOver,
        /** Another instance holds the library but did not take the paths in time. */
        noAnswer,
        /** No private folder or socket could be made; the program runs unguarded. */
        unavailable
    };

    explicit SingleInstance (const juce::File& libraryRoot);
    /** Stops listening and releases the socket and the lock. */
    ~SingleInstance();

    /** Who hears, on the message thread, the paths a later launch sent; may be
        set or replaced at any time (message thread). Paths that arrive while
        nobody listens are dropped. */
    void setPathsReceiver (std::function<void (const juce::StringArray&)> receiver);

    /** Becomes the running instance, or hands the paths (absolute) to the one
        that runs and waits up to timeoutMs for it to answer. */
    Outcome start (const juce::StringArray& paths, int timeoutMs = 5000);

    /** Stops taking later launches but keeps the library's lock, so that a
        launch during shut-down waits for this instance to end and then runs. */
    void stopListening();

    /** The socket for a library root: "instance-" + 16 hexadecimal digits of a
        hash of the root's real path + ".socket". */
    static juce::File socketFileFor (const juce::File& libraryRoot);

    /** The message a launch sends. Empty when the paths do not fit. */
    static juce::MemoryBlock encodePaths (const juce::StringArray& paths);
    /** The paths of a message; nothing when it is malformed, too long, not
        UTF-8, or holds a path that is not absolute. */
    static std::optional<juce::StringArray> decodePaths (const void* data, size_t size);

    static constexpr size_t maximumMessageBytes = 1 << 20;
    static constexpr int maximumPaths = 10000;

private:
    struct Listener;
    /** What posted deliveries reach, shared with the listening thread's posts. */
    struct Delivery
    {
        std::function<void (const juce::StringArray&)> onPaths;
    };

    /** Nothing when no instance listens; else whether it took the message. */
    std::optional<bool> handOver (const juce::MemoryBlock& message, juce::uint32 deadline);
    bool listen();

    juce::File socketFile, lockFile;
    int lockDescriptor = -1;
    const std::shared_ptr<Delivery> delivery = std::make_shared<Delivery>();
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE (SingleInstance)
};
} // namespace tarnwick::platform
