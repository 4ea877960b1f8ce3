// The board's HTTP/1.1 transport, on Boost.Beast and Boost.Asio: one thread for every connection's
// reading and writing, each request handed whole to a pool of threads that runs the handler, the
// answer written back in the order the requests came (pipelined ones too). No client can hold it:
// headers have a deadline and a bound, a body a least rate, idle connections are closed, and the
// connections of an address and of all are capped. What it answers of itself is one JSON line.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "http.h"

namespace board {

struct HttpSettings {
    size_t longest_body = 0; // past it, the request is handled without its body, and the
                             // connection closed after the answer
    int threads = 1;         // the handler's pool
    std::string proxy;       // an address (a proxy's) whose connections are not capped apart
};

class HttpServer {
  public:
    using Handler = std::function<Response(const Request&)>;
    HttpServer(Handler handler, const HttpSettings& settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on the address (port 0: any free); the port, or -1 with the reason in `error`.
    int listen(const std::string& host, int port, std::string& error);
    // Serves until stop() has closed every connection.
    void run();
    // From any thread: accepts no more, closes the connections that wait for a request or send
    // one, answers those whose request is being handled; once `grace_over` time has passed,
    // calls `at_grace_end` (which ends what the handlers wait for) and closes the rest.
    void stop(std::function<void()> at_grace_end);

    class Impl; // Beast's and Asio's side, in http_server.cpp alone

  private:
    std::unique_ptr<Impl> impl_;
};

} // namespace board
