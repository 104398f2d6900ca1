#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <csignal>
#include <map>
#include <mutex>

namespace testing_support
{
// A tiny HTTP/1.1 server on 127.0.0.1 for download tests: answers GET requests for the paths it was
// given (exactly as they appear in the request line) and 404 for any other, one connection at a
// time, closing each after its answer. Without a length it sends no Content-Length; with a delay it
// pauses that long after every 64 KiB, so that a test can act while a download runs.
class LocalHttpServer : private juce::Thread
{
public:
    LocalHttpServer() : juce::Thread("LocalHttpServer")
    {
        // A client that hangs up mid-answer must not end the test process.
        std::signal(SIGPIPE, SIG_IGN);
        if (listener.createListener(0, "127.0.0.1"))
            startThread();
    }

    ~LocalHttpServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread(5000);
    }

    bool isRunning() const { return listener.isConnected() && isThreadRunning(); }
    int getPort() const { return listener.getBoundPort(); }
    juce::String getHost() const { return "http://127.0.0.1:" + juce::String(getPort()); }

    void serve(const juce::String& path, const juce::MemoryBlock& body)
    {
        const std::lock_guard<std::mutex> l(mutex);
        files[path] = body;
    }

    void forget(const juce::String& path)
    {
        const std::lock_guard<std::mutex> l(mutex);
        files.erase(path);
    }

    std::atomic<bool> sendLength{true};
    std::atomic<int> delayPerChunkMs{0};
    std::atomic<int> requests{0};
    std::atomic<int64_t> bytesSent{0};

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client(listener.waitForNextConnection());
            if (client == nullptr)
                continue;
            answer(*client);
            client->close();
        }
    }

    void answer(juce::StreamingSocket& client)
    {
        juce::String request;
        char c = 0;
        while (!request.endsWith("\r\n\r\n") && request.length() < 8192)
        {
            if (client.waitUntilReady(true, 5000) != 1 || client.read(&c, 1, true) != 1)
                return;
            request += c;
        }
        ++requests;
        const auto path = request.upToFirstOccurrenceOf("\r\n", false, false)
                              .fromFirstOccurrenceOf(" ", false, false)
                              .upToLastOccurrenceOf(" ", false, false);

        juce::MemoryBlock body;
        bool found = false;
        {
            const std::lock_guard<std::mutex> l(mutex);
            if (const auto it = files.find(path); it != files.end())
            {
                body = it->second;
                found = true;
            }
        }

        juce::String head = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
        head << "Content-Type: application/octet-stream\r\nConnection: close\r\n";
        if (!found)
            body.replaceAll("not found", 9);
        if (sendLength || !found)
            head << "Content-Length: " << (juce::int64)body.getSize() << "\r\n";
        head << "\r\n";
        if (!send(client, head.toRawUTF8(), head.getNumBytesAsUTF8()))
            return;

        constexpr size_t chunk = 65536;
        for (size_t offset = 0; offset < body.getSize() && !threadShouldExit(); offset += chunk)
        {
            const auto n = std::min(chunk, body.getSize() - offset);
            if (!send(client, static_cast<const char*>(body.getData()) + offset, n))
                return;
            bytesSent += (int64_t)n;
            if (delayPerChunkMs > 0)
                juce::Thread::sleep(delayPerChunkMs);
        }
    }

    static bool send(juce::StreamingSocket& client, const char* data, size_t size)
    {
        while (size > 0)
        {
            const int n = client.write(data, (int)std::min<size_t>(size, 1 << 20));
            if (n <= 0)
                return false;
            data += n;
            size -= (size_t)n;
        }
        return true;
    }

    juce::StreamingSocket listener;
    std::mutex mutex;
    std::map<juce::String, juce::MemoryBlock> files;
};
} // namespace testing_support
