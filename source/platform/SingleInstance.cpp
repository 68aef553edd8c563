#include "platform/SingleInstance.h"

#include "platform/PrivateFiles.h"
#include "platform/Utf8Text.h"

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

#include <vector>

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

int makeSocket()
{
    return ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
} // namespace

//==============================================================================
/** Serves every launch that connects at the same time, each with a deadline of
    its own, so a launch that sends slowly, or not at all, holds up nobody else. */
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

        for (auto& client : clients)
            ::close (client.connection);
        for (auto descriptor : {wakePipe[0], wakePipe[1], socket})
            if (descriptor >= 0)
                ::close (descriptor);
    }

    void run() override
    {
        std::vector<pollfd> entries;
        while (!threadShouldExit())
        {
            dropClientsPastTheirDeadline();

            entries.clear();
            entries.push_back ({socket, POLLIN, 0});
            entries.push_back ({wakePipe[0], POLLIN, 0});
            for (const auto& client : clients)
                entries.push_back ({client.connection, POLLIN, 0});

            const auto result = ::poll (entries.data(), (nfds_t)entries.size(), nextTimeoutMs());
            if (result < 0 && errno != EINTR)
                return;
            if (result <= 0)
                continue;

            // Served from the last, so that ending a client leaves the earlier indices as they are.
            for (auto i = entries.size(); i-- > 2;)
                if (entries[i].revents != 0)
                    receiveFrom (i - 2);

            if ((entries[0].revents & POLLIN) != 0)
                acceptWaitingClients();
        }
    }

private:
    struct Client
    {
        int connection = -1;
        juce::uint32 deadline = 0;
        juce::MemoryBlock message;
    };

    /** A bound on what launches may hold at once; the one nearest its deadline
        makes room for a newcomer. */
    static constexpr size_t maximumClients = 64;

    void acceptWaitingClients()
    {
        for (;;)
        {
            const auto connection = ::accept4 (socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (connection < 0)
                return;

            if (!peerIsThisUser (connection))
            {
                ::close (connection);
                continue;
            }

            if (clients.size() >= maximumClients)
                endClient (0);

            clients.push_back (
                {connection, juce::Time::getMillisecondCounter() + (juce::uint32)receiveTimeoutMs, {}});
        }
    }

    void receiveFrom (size_t index)
    {
        auto& client = clients[index];
        char buffer[16384];
        for (;;)
        {
            const auto received = ::recv (client.connection, buffer, sizeof (buffer), 0);
            if (received == 0)
                break;
            if (received < 0)
            {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    endClient (index);
                return;
            }
            if (client.message.getSize() + (size_t)received > SingleInstance::maximumMessageBytes)
            {
                endClient (index);
                return;
            }
            client.message.append (buffer, (size_t)received);
        }

        // The launch has sent everything and closed its side.
        deliver (client);
        endClient (index);
    }

    void deliver (Client& client)
    {
        auto paths = decodePaths (client.message.getData(), client.message.getSize());
        if (!paths)
            return;

        juce::MessageManager::callAsync (
            [target = delivery, received = std::move (*paths)]
            {
                if (target->onPaths)
                    target->onPaths (received);
            });

        // One byte into an empty socket buffer: it never waits.
        [[maybe_unused]] auto sent = ::send (client.connection, &acknowledgement, 1, MSG_NOSIGNAL);
    }

    void endClient (size_t index)
    {
        ::close (clients[index].connection);
        clients.erase (clients.begin() + (std::ptrdiff_t)index);
    }

    void dropClientsPastTheirDeadline()
    {
        const auto now = juce::Time::getMillisecondCounter();
        for (auto i = clients.size(); i-- > 0;)
            if (now >= clients[i].deadline)
                endClient (i);
    }

    int nextTimeoutMs() const
    {
        if (clients.empty())
            return wakePipe[0] >= 0 ? -1 : 200;

        // Clients arrive in order with the same allowance, so the first ends first.
        const auto now = juce::Time::getMillisecondCounter();
        const auto left = clients.front().deadline > now ? (int)(clients.front().deadline - now) : 0;
        return wakePipe[0] >= 0 ? left + 1 : juce::jmin (left + 1, 200);
    }

    const int socket;
    int wakePipe[2] = {-1, -1};
    const std::shared_ptr<Delivery> delivery;
    std::vector<Client> clients;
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
        ::chmod (address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen (socket, SOMAXCONN) != 0 ||
        ::fcntl (socket, F_SETFL, O_NONBLOCK) != 0)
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

    // A connect to a full backlog waits as long as the send timeout allows.
    const auto now = juce::Time::getMillisecondCounter();
    const auto leftMs = deadline > now ? (int)(deadline - now) : 1;
    const timeval allowance{leftMs / 1000, (leftMs % 1000) * 1000};
    ::setsockopt (socket, SOL_SOCKET, SO_SNDTIMEO, &allowance, sizeof (allowance));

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
        // The framework's own check lets overlong forms through ("\xC0\xAE" read as "."),
        // which would make a path climb where its bytes do not.
        bool wellFormed = false;
        auto path = decodeUtf8 (bytes + start, length, &wellFormed);
        if (!wellFormed || length == 0 || bytes[start] != '/' || paths.size() >= maximumPaths)
            return std::nullopt;

        paths.add (std::move (path));
        start += length + 1;
    }
    return paths;
}
} // namespace tarnwick::platform
