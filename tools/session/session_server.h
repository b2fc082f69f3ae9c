#ifndef GYRACAL_TOOLS_SESSION_SESSION_SERVER_H
#define GYRACAL_TOOLS_SESSION_SESSION_SERVER_H

// The session's page, served by the tool itself: on 127.0.0.1 only, on a port the system picks,
// and every request must carry the session's random token (?token=...) and name this address as
// its host, or it is refused. Two documents exist, the page and its state: nothing a request says
// names a file, so no request makes the tool read or write one. In builds without the HTTP
// library Available() is false and Start says why.

#include <memory>
#include <string>

namespace gyracal::cli::session {

class Server {
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    static bool Available();

    // Starts serving `page`; false with `error` set when it cannot.
    bool Start(const std::string& page, std::string* error);
    // The state the page polls (JSON text), replaced whole.
    void Publish(const std::string& state);
    void Stop();

    std::string Url() const;  // with the token
    int Port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// 32 hexadecimal digits from the system's random source.
std::string RandomToken();

}  // namespace gyracal::cli::session

#endif
