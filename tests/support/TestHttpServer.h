/*
 * Answers HTTP requests on a background thread: serve accepts a connection, and answer reads the
 * whole request, records it, picks a handler by path and writes the head and body that the handler
 * returns. Tests register handlers with on or with the public serve, give the client an address
 * from url, and read back what arrived through requests. The handler map and the list of received
 * requests are shared between the test's thread and the server's, so both are touched only under
 * lock. Handlers run on the server's thread, after the lock is released.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick::test
{
/** A small HTTP/1.1 server on 127.0.0.1 for the download tests: one connection at a
    time, each closed after its answer. Handlers answer by path; an unknown path gets
    404. Stops (and joins its thread) when it goes. */
class TestHttpServer
{
public:
    struct Request
    {
        juce::String method;
        /** The request target as sent: path and query. */
        juce::String target;
        // The false makes keys case-sensitive, so a header is found only under the spelling the
        // client sent.
        juce::StringPairArray headers{false};
        std::string body;
    };

    struct Response
    {
        /** The bytes of the answer's head (status line and header lines, ending in
            a blank line); written as they are. */
        std::string head;
        // Written exactly as it stands. A chunked body already holds its size lines here, so
        // trickleBytes and sendOnly count those bytes too.
        std::string body;
        /** Send the body in pieces of this size with a pause between them. */
        size_t trickleBytes = 0;
        // The pause follows each piece, the last one included, and so also delays the close.
        int tricklePauseMs = 0;
        /** Close after this many body bytes (a cut-off transfer); −1 for the whole body. */
        long sendOnly = -1;

        /** A plain answer with a length. */
        static Response make (int status, const std::string& body, const juce::String& contentType,
                              const juce::StringArray& extraHeaders = {})
        {
            Response response;
            // The length is that of the full body, whatever sendOnly says later. With a body of
            // 1000 bytes and sendOnly 400 the client is promised 1000, gets 400 and then sees the
            // connection close.
            response.head = statusLine (status) + "Content-Type: " + contentType.toStdString() +
                            "\r\nContent-Length: " + std::to_string (body.size()) + "\r\n";
            for (const auto& line : extraHeaders)
                response.head += line.toStdString() + "\r\n";
            response.head += "Connection: close\r\n\r\n";
            response.body = body;
            return response;
        }

        /** A body sent in chunks, without a length. */
        static Response chunked (const std::string& body, const juce::String& contentType,
                                 size_t chunkBytes = 1000)
        {
            Response response;
            response.head = statusLine (200) + "Content-Type: " + contentType.toStdString() +
                            "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";

            // Each chunk is its size in hex, a line end, the bytes and another line end. A body of
            // 2500 bytes in chunks of 1000 gives the sizes 3e8, 3e8 and 1f4. chunkBytes must be
            // above 0, or the loop would not advance.
            for (size_t i = 0; i < body.size(); i += chunkBytes)
            {
                const auto piece = body.substr (i, chunkBytes);
                response.body +=
                    juce::String::toHexString ((int)piece.size()).toStdString() + "\r\n" + piece + "\r\n";
            }

            // The chunk of size zero ends the body; for an empty body it is all that is sent.
            response.body += "0\r\n\r\n";
            return response;
        }

        static Response redirect (const juce::String& location, int status = 302)
        {
            Response response;
            response.head = statusLine (status) + "Location: " + location.toStdString() +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            return response;
        }

        static std::string statusLine (int status)
        {
            return "HTTP/1.1 " + std::to_string (status) + " " + reason (status) + "\r\n";
        }

        static std::string reason (int status)
        {
            switch (status)
            {
                case 200:
                    return "OK";
                case 204:
                    return "No Content";
                case 301:
                    return "Moved Permanently";
                case 302:
                    return "Found";
                case 404:
                    return "Not Found";
                case 502:
                    return "Bad Gateway";
                default:
                    return "Status";
            }
        }
    };

    using Handler = std::function<Response (const Request&)>;

    TestHttpServer()
    {
        // Port 0 lets the system pick a free port, so test processes can run side by side. The
        // listener is bound before the thread starts, which makes port and url usable as soon as
        // the constructor returns.
        listener.createListener (0, "127.0.0.1");
        thread = std::thread ([this] { serve(); });
    }

    ~TestHttpServer()
    {
        // The order matters: the flag ends a trickling answer and the accept loop, closing the
        // listener wakes a thread waiting for a connection, and only then can the join return. A
        // client that has connected but sends nothing can hold the join for the 5 s of its read
        // wait.
        stopping = true;
        listener.close();
        thread.join();
    }

    int port() const { return listener.getBoundPort(); }
    juce::String url (const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String (port()) + path;
    }

    /** Answers requests for the path (without its query). */
    void on (const juce::String& path, Handler handler)
    {
        // Handlers may be added or replaced while the server runs; the last one set for a path
        // wins.
        const std::scoped_lock guard (lock);
        handlers[path] = std::move (handler);
    }

    /** Serves the bytes as a file of that type. */
    void serve (const juce::String& path, const std::string& body, const juce::String& contentType,
                const juce::StringArray& extraHeaders = {})
    {
        // The lambda keeps copies, because it runs later on the server's thread, when the caller's
        // arguments may be gone.
        on (path, [body, contentType, extraHeaders] (const Request&)
            { return Response::make (200, body, contentType, extraHeaders); });
    }

    // Returns a copy, so the caller can walk it while more requests arrive. A request is recorded
    // before its answer is written, so a client that has its answer will find its request here.
    std::vector<Request> requests() const
    {
        const std::scoped_lock guard (lock);
        return received;
    }

private:
    void serve()
    {
        while (!stopping)
        {
            // Owns the connection for one round of the loop; its destruction closes the socket,
            // which tells the client that the answer is over.
            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

            if (connection == nullptr)
                break;

            answer (*connection);
        }
    }

    void answer (juce::StreamingSocket& connection)
    {
        Request request;

        // A request that breaks off or stalls is dropped with no answer and no entry in received.
        if (!readRequest (connection, request))
            return;

        // The handler is copied under the lock and called after it, so a slow handler holds up
        // neither on nor requests, and a handler may call either without a deadlock.
        Handler handler;
        {
            const std::scoped_lock guard (lock);
            received.push_back (request);
            // A request for "/song?x=1" finds the handler of "/song", while the recorded target
            // keeps its query.
            const auto path = request.target.upToFirstOccurrenceOf ("?", false, false);
            if (auto found = handlers.find (path); found != handlers.end())
                handler = found->second;
        }

        const auto response =
            handler ? handler (request) : Response::make (404, "<html>not here</html>", "text/html");

        if (!writeAll (connection, response.head.data(), response.head.size()))
            return;

        const auto total = response.sendOnly >= 0 ? std::min (response.body.size(), (size_t)response.sendOnly)
                                                  : response.body.size();
        // Without trickling the piece is the whole body and the loop runs once. An empty body
        // gives a step of 0, but then the loop's condition fails at once.
        const auto piece = response.trickleBytes > 0 ? response.trickleBytes : total;

        for (size_t sent = 0; sent < total && !stopping; sent += piece)
        {
            if (!writeAll (connection, response.body.data() + sent, std::min (piece, total - sent)))
                return;

            if (response.tricklePauseMs > 0)
                juce::Thread::sleep (response.tricklePauseMs);
        }
    }

    static bool writeAll (juce::StreamingSocket& connection, const char* data, size_t size)
    {
        // send may take only part of the data, so the pointer and the size move on by what was
        // written until nothing is left.
        while (size > 0)
        {
            // A client that gives up early (a cancelled or refused download) must
            // not end the test process with SIGPIPE, as the framework's write would.
            const auto written = ::send (connection.getRawSocketHandle(), data, size, MSG_NOSIGNAL);
            if (written <= 0)
                return false;
            data += written;
            size -= (size_t)written;
        }
        return true;
    }

    bool readRequest (juce::StreamingSocket& connection, Request& request)
    {
        std::string bytes;
        char buffer[4096];

        // The head may arrive over several reads, so the search for its blank line covers
        // everything read so far.
        while (bytes.find ("\r\n\r\n") == std::string::npos)
        {
            if (connection.waitUntilReady (true, 5000) != 1)
                return false;
            // The false returns whatever has arrived. Waiting for a full buffer would hang, as the
            // client sends nothing more until it is answered.
            const auto count = connection.read (buffer, sizeof (buffer), false);
            if (count <= 0)
                return false;
            bytes.append (buffer, (size_t)count);
        }

        const auto headEnd = bytes.find ("\r\n\r\n");
        auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (bytes.data(), (int)headEnd));
        const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", "");
        request.method = requestLine[0];
        request.target = requestLine[1];

        for (int i = 1; i < lines.size(); ++i)
            request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                                 lines[i].fromFirstOccurrenceOf (":", false, false).trim());

        // The last read may have gone past the blank line; those bytes are the start of the body.
        // Without a Content-Length the length is 0 and nothing more is read.
        request.body = bytes.substr (headEnd + 4);
        const auto length = (size_t)request.headers.getValue ("Content-Length", "0").getLargeIntValue();

        while (request.body.size() < length)
        {
            if (connection.waitUntilReady (true, 5000) != 1)
                return false;
            const auto count = connection.read (buffer, sizeof (buffer), false);
            if (count <= 0)
                return false;
            request.body.append (buffer, (size_t)count);
        }

        return true;
    }

    juce::StreamingSocket listener;
    std::atomic<bool> stopping{false};
    // Guards handlers and received; mutable so that the const requests can take it.
    mutable std::mutex lock;
    std::map<juce::String, Handler> handlers;
    std::vector<Request> received;
    std::thread thread;
};
} // namespace tarnwick::test
