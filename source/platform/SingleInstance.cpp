#include "platform/SingleInstance.h"

#include "platform/PrivateFiles.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarnwick::platform
{
namespace
{
// Every message starts with this, so a stray connection is never read as paths.
constexpr char header[] = "tarnwick-open-1\n";
constexpr size_t headerSize = sizeof (header) - 1;
constexpr char acknowledgement = 'A';
// How long the running instance waits for a launch to finish sending.
constexpr int receiveTimeoutMs = 2000;

juce::uint64 fnv1a (const juce::String& text)
{
    juce::uint64 hash = 0xcbf29ce484222325ull;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        hash ^= (juce::uint8)*p;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

/** The root as the file system resolves it, so two spellings of one folder
    share an instance: its nearest existing folder resolved, with the rest of
    the path as given, so the name stays the same once the root is made. */
juce::String realPathOf (const juce::File& root)
{
    juce::String rest;
    for (auto folder = root;; folder = folder.getParentDirectory())
    {
        char resolved[PATH_MAX];
        if (::realpath (folder.getFullPathName().toRawUTF8(), resolved) != nullptr)
            return juce::File (juce::String::fromUTF8 (resolved)).getChildFile (rest).getFullPathName();

        if (folder.getParentDirectory() == folder)
            return root.getFullPathName();
        rest = rest.isEmpty() ? folder.getFileName() : folder.getFileName() + "/" + rest;
    }
}

bool fillAddress (const juce::File& file, sockaddr_un& address)
{
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    const auto* path = file.getFullPathName().toRawUTF8();
    if (std::strlen (path) >= sizeof (address.sun_path))
        return false;
    std::strcpy (address.sun_path, path);
    return true;
}

bool peerIsThisUser (int socket)
{
    ucred credentials{};
    socklen_t length = sizeof (credentials);
    if (::getsockopt (socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return length == sizeof (credentials) && credentials.uid == ::getuid();
}

/** Waits until the descriptor is ready for the events or the deadline passes. */
bool waitFor (int descriptor, short events, juce::uint32 deadline)
{
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return false;

        pollfd entry{descriptor, events, 0};
        const auto result = ::poll (&entry, 1, (int)(deadline - now));
        if (result > 0)
            return true;
        if (result < 0 && errno != EINTR)
            return false;
    }
}

bool sendAll (int socket, const char* data, size_t size, juce::uint32 deadline)
{
    while (size > 0)
    {
        if (!waitFor (socket, POLLOUT, deadline))
            return false;
        const auto sent = ::send (socket, data, size, MSG_NOSIGNAL);
        if (sent < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        data += sent;
        size -= (size_t)sent;
    }
    return true;
}

/** Reads until the sender closes its side; false when it sends more than the
    limit, fails, or is too slow. */
bool receiveAll (int socket, juce::MemoryBlock& message, juce::uint32 deadline)
{
    char buffer[4096];
    for (;;)
    {
        if (!waitFor (socket, POLLIN, deadline))
            return false;
        const auto received = ::recv (socket, buffer, sizeof (buffer), 0);
        if (received == 0)
            return true;
        if (received < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        if (message.getSize() + (size_t)received > SingleInstance::maximumMessageBytes)
            return false;
        message.append (buffer, (size_t)received);
    }
}

int makeSocket()
{
    return ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
} // namespace

//==============================================================================
struct SingleInstance::Listener : juce::Thread
{
    Listener (int listeningSocket, std::shared_ptr<Delivery> target)
        : juce::Thread ("Tarnwick instance listener"), socket (listeningSocket), delivery (std::move (target))
    {
        if (::pipe2 (wakePipe, O_CLOEXEC) != 0)
            wakePipe[0] = wakePipe[1] = -1;
    }

    ~Listener() override
    {
        signalThreadShouldExit();
        if (wakePipe[1] >= 0)
        {
            const char wake = 1;
            [[maybe_unused]] auto written = ::write (wakePipe[1], &wake, 1);
        }
        stopThread (5000);

        for (auto descriptor : {wakePipe[0], wakePipe[1], socket})
            if (descriptor >= 0)
                ::close (descriptor);
    }

    void run() override
    {
        while (!threadShouldExit())
        {
            pollfd entries[2] = {{socket, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
            const auto result = ::poll (entries, wakePipe[0] >= 0 ? 2 : 1, wakePipe[0] >= 0 ? -1 : 200);
            if (result < 0 && errno != EINTR)
                return;
            if (result <= 0 || (entries[0].revents & POLLIN) == 0)
                continue;

            const auto connection = ::accept4 (socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;

            serve (connection);
            ::close (connection);
        }
    }

    void serve (int connection)
    {
        if (!peerIsThisUser (connection))
            return;

        juce::MemoryBlock message;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)receiveTimeoutMs;
        if (!receiveAll (connection, message, deadline))
            return;

        auto paths = decodePaths (message.getData(), message.getSize());
        if (!paths)
            return;

        juce::MessageManager::callAsync (
            [target = delivery, received = std::move (*paths)]
            {
                if (target->onPaths)
                    target->onPaths (received);
            });

        sendAll (connection, &acknowledgement, 1, deadline);
    }

    const int socket;
    int wakePipe[2] = {-1, -1};
    const std::shared_ptr<Delivery> delivery;
};

//==============================================================================
SingleInstance::SingleInstance (const juce::File& libraryRoot) : socketFile (socketFileFor (libraryRoot))
{
    if (socketFile != juce::File())
        lockFile = socketFile.withFileExtension ("lock");
}

SingleInstance::~SingleInstance()
{
    // A delivery still queued then does nothing.
    delivery->onPaths = nullptr;
    stopListening();

    if (lockDescriptor >= 0)
        ::close (lockDescriptor);
}

void SingleInstance::setPathsReceiver (std::function<void (const juce::StringArray&)> receiver)
{
    delivery->onPaths = std::move (receiver);
}

juce::File SingleInstance::socketFileFor (const juce::File& libraryRoot)
{
    const auto folder = privateRuntimeFolder();
    if (folder == juce::File())
        return {};

    return folder.getChildFile (
        "instance-" +
        juce::String::toHexString ((juce::int64)fnv1a (realPathOf (libraryRoot))).paddedLeft ('0', 16) +
        ".socket");
}

SingleInstance::Outcome SingleInstance::start (const juce::StringArray& paths, int timeoutMs)
{
    sockaddr_un address;
    if (lockFile == juce::File() || !fillAddress (socketFile, address))
        return Outcome::unavailable;

    lockDescriptor = ::open (lockFile.getFullPathName().toRawUTF8(),
                             O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (lockDescriptor < 0)
        return Outcome::unavailable;

    const auto message = encodePaths (paths);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax (0, timeoutMs);

    // Whoever holds the lock runs; it is the process's for as long as it lives,
    // so a socket left by an instance that died is stale and is taken over. A
    // running instance may still be starting, or already ending: until it
    // listens, or once it has let go of the lock, try again.
    for (;;)
    {
        if (::flock (lockDescriptor, LOCK_EX | LOCK_NB) == 0)
            return listen() ? Outcome::running : Outcome::unavailable;

        const auto lockTaken = errno == EWOULDBLOCK;
        const auto answered =
            lockTaken && !message.isEmpty() ? handOver (message, deadline) : std::optional<bool>();
        const auto outOfTime = juce::Time::getMillisecondCounter() + 50 >= deadline;

        if (!lockTaken || message.isEmpty() || answered.has_value() || outOfTime)
        {
            ::close (lockDescriptor);
            lockDescriptor = -1;
            if (!lockTaken)
                return Outcome::unavailable;
            return answered.value_or (false) ? Outcome::handedOver : Outcome::noAnswer;
        }

        juce::Thread::sleep (50);
    }
}

void SingleInstance::stopListening()
{
    if (listener == nullptr)
        return;
    listener.reset();
    ::unlink (socketFile.getFullPathName().toRawUTF8());
}

bool SingleInstance::listen()
{
    sockaddr_un address;
    fillAddress (socketFile, address);
    ::unlink (address.sun_path);

    const auto socket = makeSocket();
    if (socket < 0)
        return false;

    // Only this user may connect: the folder is private, and so is the socket.
    if (::bind (socket, (const sockaddr*)&address, sizeof (address)) != 0 ||
        ::chmod (address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen (socket, 8) != 0)
    {
        ::close (socket);
        return false;
    }

    listener = std::make_unique<Listener> (socket, delivery);
    listener->startThread();
    return true;
}

std::optional<bool> SingleInstance::handOver (const juce::MemoryBlock& message, juce::uint32 deadline)
{
    sockaddr_un address;
    fillAddress (socketFile, address);

    const auto socket = makeSocket();
    if (socket < 0)
        return false;

    if (::connect (socket, (const sockaddr*)&address, sizeof (address)) != 0)
    {
        ::close (socket);
        return std::nullopt;
    }

    char answer = 0;
    const auto answered = peerIsThisUser (socket) &&
                          sendAll (socket, (const char*)message.getData(), message.getSize(), deadline) &&
                          ::shutdown (socket, SHUT_WR) == 0 && waitFor (socket, POLLIN, deadline) &&
                          ::recv (socket, &answer, 1, 0) == 1 && answer == acknowledgement;
    ::close (socket);
    return answered;
}

juce::MemoryBlock SingleInstance::encodePaths (const juce::StringArray& paths)
{
    if (paths.size() > maximumPaths)
        return {};

    juce::MemoryOutputStream out;
    out.write (header, headerSize);
    for (const auto& path : paths)
    {
        out.write (path.toRawUTF8(), path.getNumBytesAsUTF8());
        out.writeByte (0);
    }

    if (out.getDataSize() > maximumMessageBytes)
        return {};
    return out.getMemoryBlock();
}

std::optional<juce::StringArray> SingleInstance::decodePaths (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    if (size > maximumMessageBytes || size < headerSize || std::memcmp (bytes, header, headerSize) != 0)
        return std::nullopt;

    bytes += headerSize;
    size -= headerSize;
    if (size > 0 && bytes[size - 1] != 0)
        return std::nullopt;

    juce::StringArray paths;
    for (size_t start = 0; start < size;)
    {
        const auto length = std::strlen (bytes + start);
        if (!juce::CharPointer_UTF8::isValidString (bytes + start, (int)length) || length == 0 ||
            bytes[start] != '/' || paths.size() >= maximumPaths)
            return std::nullopt;

        paths.add (juce::String::fromUTF8 (bytes + start, (int)length));
        start += length + 1;
    }
    return paths;
}
} // namespace tarnwick::platform
