/*
 * Serves one fixed page and a replaceable JSON state over HTTP from a listener thread. Each
 * request passes the token and host check before it is routed. Start stores the page and the port
 * before it launches the thread, so the handlers read those without a lock, while the state
 * changes during serving and is guarded by the mutex. Builds without the HTTP library get the
 * stubs in the second half.
 */
#include "session/session_server.h"

#include <mutex>
#include <random>
#include <thread>

#ifdef GYRACAL_SESSION_HAS_HTTP
#include <httplib.h>
#endif

namespace gyracal::cli::session {

std::string RandomToken() {
    std::random_device device;
    static const char kDigits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 8; ++i) {
        const unsigned int word = device();
        // Takes the low 16 bits of each word, lowest nibble first: a word ending in 0x1a2b adds
        // "b2a1". Eight words of four digits make 32.
        for (int nibble = 0; nibble < 4; ++nibble) token += kDigits[(word >> (4 * nibble)) & 0xf];
    }
    return token;
}

#ifdef GYRACAL_SESSION_HAS_HTTP

struct Server::Impl {
    httplib::Server http;
    std::thread thread;
    std::mutex mutex;
    // Already a complete JSON document, so a poll that comes before the first Publish can be
    // parsed.
    std::string state = "{\"updates\":[],\"finished\":false,\"message\":\"\",\"target\":{\"u_mm\":null,\"u_deg\":null}}";
    std::string page;
    std::string token = RandomToken();
    int port = 0;

    // The token, and a Host header naming this address (a page elsewhere that resolves its own name
    // to 127.0.0.1 sends its own name).
    bool Allowed(const httplib::Request& request) const {
        if (request.get_param_value("token") != token) return false;
        const std::string host = request.get_header_value("Host");
        const std::string suffix = ":" + std::to_string(port);
        return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
    }
};

Server::Server() : impl_(std::make_unique<Impl>()) {}

Server::~Server() { Stop(); }

bool Server::Available() { return true; }

bool Server::Start(const std::string& page, std::string* error) {
    Impl& s = *impl_;
    s.page = page;
    // Runs ahead of routing, so an unknown path without the token gets 403 as well, not 404.
    // Unhandled lets the request go on to its route.
    s.http.set_pre_routing_handler([&s](const httplib::Request& request, httplib::Response& response) {
        if (s.Allowed(request)) return httplib::Server::HandlerResponse::Unhandled;
        response.status = 403;
        response.set_content("refused: this session's page needs its token\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    const auto common = [](httplib::Response& response) {
        // no-store keeps a poll from being answered with an old cached state; no-referrer keeps
        // the token in the page's address out of Referer headers.
        response.set_header("Cache-Control", "no-store");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
    };
    s.http.Get("/", [&s, common](const httplib::Request&, httplib::Response& response) {
        common(response);
        response.set_content(s.page, "text/html; charset=utf-8");
    });
    s.http.Get("/state", [&s, common](const httplib::Request&, httplib::Response& response) {
        common(response);
        std::lock_guard<std::mutex> lock(s.mutex);
        response.set_content(s.state, "application/json");
    });
    // Binding happens here and not on the thread, so a failure can be returned to the caller and
    // Url() has its port once Start succeeds.
    s.port = s.http.bind_to_any_port("127.0.0.1");
    if (s.port <= 0) {
        *error = "no free port on 127.0.0.1";
        return false;
    }
    s.thread = std::thread([&s] { s.http.listen_after_bind(); });
    return true;
}

void Server::Publish(const std::string& state) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->state = state;
}

void Server::Stop() {
    // Covers a server that never started and a second call, such as the destructor's after an
    // explicit Stop.
    if (!impl_ || !impl_->thread.joinable()) return;
    impl_->http.stop();
    impl_->thread.join();
}

std::string Server::Url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

int Server::Port() const { return impl_->port; }

#else

// Empty but defined, because unique_ptr needs the complete type to destroy it. impl_ stays null in
// this build, so the stubs must not touch it.
struct Server::Impl {};
Server::Server() = default;
Server::~Server() = default;
bool Server::Available() { return false; }
bool Server::Start(const std::string&, std::string* error) {
    *error = "this build has no session page (it was built without cpp-httplib)";
    return false;
}
void Server::Publish(const std::string&) {}
void Server::Stop() {}
std::string Server::Url() const { return {}; }
int Server::Port() const { return 0; }

#endif

}  // namespace gyracal::cli::session
