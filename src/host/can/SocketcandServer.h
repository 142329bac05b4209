#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "canlib/ICanTransport.h"
#include "canlib/SocketcandProtocol.h"
#include "platform/Clock.h"
#include "platform/WorkerThread.h"

namespace vsm {
class StatusSink;
}

namespace vsm::host {

struct SocketcandServerOptions {
    // Loopback unless asked otherwise: the protocol has no authentication.
    std::string host = "127.0.0.1";
    std::uint16_t port = can::socketcand::kDefaultPort;  // 0: any free port
    // Text queued for a client that does not read; past it the client is
    // disconnected rather than the bus held up.
    std::size_t clientQueueLimit = 1 << 20;
};

// Serves one bus with the socketcand daemon's protocol: any number of clients
// open it by any bus name, switch to raw mode, then receive every frame on the
// bus ("< frame >") and put frames on it ("< send >"). A client's frames
// reach the bus and the other clients, never itself back.
//
// Two threads: "socketcand network" polls the listening socket and the
// clients (check-clock: a real socket, so never on a virtual clock);
// "socketcand bus" reads the bus transport and queues its frames for the
// clients. Connections, disconnections and client errors are status lines.
class SocketcandServer {
  public:
    SocketcandServer(std::unique_ptr<can::ICanTransport> bus, Clock& clock, StatusSink& status,
                     SocketcandServerOptions options = {});
    ~SocketcandServer();
    SocketcandServer(const SocketcandServer&) = delete;
    SocketcandServer& operator=(const SocketcandServer&) = delete;

    // Opens the bus, binds and listens, starts the threads. Throws
    // std::runtime_error with the reason (address in use, bad address).
    void Start();
    // Stops the threads and closes every connection. Twice is harmless.
    void Stop();
    // The port listened on (the chosen one when asked for port 0).
    std::uint16_t Port() const { return port_; }
    // Clients connected right now.
    int Clients() const;

  private:
    // RawAfterOk: raw mode asked for, its "< ok >" not yet sent.
    enum class Mode { NoBus, Bcm, RawAfterOk, Raw };
    struct Client {
        int fd = -1;
        std::string peer;
        can::socketcand::ElementReader reader;
        Mode mode = Mode::NoBus;  // written under mutex_
        std::string out;          // guarded by mutex_
        bool closeWhenSent = false;
        bool overflowed = false;  // guarded by mutex_
    };

    void NetworkLoop(WorkerThread& self);
    void BusLoop(WorkerThread& self);
    void Accept();
    // False when the client is to be dropped now.
    bool ReadFrom(Client& c);
    void Handle(Client& c, const can::socketcand::Element& e);
    void Queue(Client& c, const std::string& text);  // mutex_ held
    void Broadcast(const std::string& text, const Client* except);
    void Drop(std::list<Client>::iterator it, const std::string& why);
    void Wake();

    const std::unique_ptr<can::ICanTransport> bus_;
    Clock& clock_;
    StatusSink& status_;
    const SocketcandServerOptions options_;
    const std::string busName_;
    int listen_ = -1;
    int wake_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;  // guards the clients' out queues and the list's shape
    std::list<Client> clients_;
    std::optional<WorkerThread> network_;
    std::optional<WorkerThread> busReader_;
};

}  // namespace vsm::host
