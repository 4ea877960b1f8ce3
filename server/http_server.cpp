#include "http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "text.h"

namespace board {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// How long a client may take: to start a request on a connection, to send its headers once
// started, to send its body (a grace, then a least rate), to take an answer (the same), and to
// stop sending once its connection is being closed.
constexpr auto idle_deadline = seconds(5);
constexpr auto header_deadline = seconds(5);
constexpr auto body_grace = seconds(5);
constexpr double body_least_rate = 2048; // bytes a second
constexpr auto write_grace = seconds(5);
constexpr double write_least_rate = 2048;
constexpr auto linger_deadline = seconds(2);
// On stop: how long the requests being handled have to be answered.
constexpr auto stop_grace = seconds(5);
// After a failed accept (out of descriptors), the wait before the next.
constexpr auto accept_retry = std::chrono::milliseconds(100);

// The bounds of a request's head, and of the connections.
constexpr size_t header_bytes_most = 64 * 1024;
constexpr size_t headers_most = 100;
constexpr size_t target_most = 8192;
constexpr int connections_per_address_most = 32;
constexpr size_t connections_most = 512;
constexpr size_t read_chunk = 16 * 1024;
constexpr unsigned http_version = 11;

constexpr const char* json_type = "application/json";
constexpr const char* nosniff_header = "X-Content-Type-Options";

// What the transport answers of itself.
constexpr const char* unreadable = "the request cannot be read";
constexpr const char* target_too_long = "the address is too long";
constexpr const char* head_too_large = "the request's headers are too many or too long";
constexpr const char* handler_failed = "the board failed";

Response problem(int status, const std::string& message) {
    Response r;
    r.status = status;
    r.set_content(json_error(message), json_type);
    return r;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX as its byte (a % without two hexadecimal digits is itself), '+' a space in a query.
std::string percent_decoded(const std::string& text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const int high = i + 2 < text.size() && text[i] == '%' ? hex_digit(text[i + 1]) : -1;
        const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += plus_is_space && text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// name=value&name=value, each decoded; a part without '=' is a name with an empty value.
void parse_query(const std::string& query, std::multimap<std::string, std::string>& params) {
    size_t at = 0;
    while (at <= query.size()) {
        const size_t end = std::min(query.find('&', at), query.size());
        const std::string part = query.substr(at, end - at);
        const size_t eq = part.find('=');
        const std::string name = percent_decoded(part.substr(0, eq), true);
        if (!name.empty())
            params.emplace(name, eq == std::string::npos
                                     ? std::string()
                                     : percent_decoded(part.substr(eq + 1), true));
        at = end + 1;
    }
}

bool is_http_error(const beast::error_code& ec) {
    return ec.category() == http::make_error_code(http::error::bad_target).category();
}

// The connection ended, or stalled past its deadline (the stream closed it then).
bool is_gone(const beast::error_code& ec) {
    return ec == http::error::end_of_stream || ec == http::error::partial_message ||
           ec == beast::error::timeout || !is_http_error(ec);
}

} // namespace

class Session;

class HttpServer::Impl {
  public:
    Impl(Handler h, const HttpSettings& s)
        : handler(std::move(h)), settings(s), pool(static_cast<size_t>(std::max(s.threads, 1))) {}
    ~Impl() {
        tearing_down = true;
        pool.join();
    }

    void accept();
    void on_accept(const beast::error_code& ec, tcp::socket socket);
    void begin_stop(const std::function<void()>& at_grace_end);
    void enter(Session* s, const std::string& address);
    void leave(Session* s, const std::string& address);

    Handler handler;
    HttpSettings settings;
    std::unordered_map<std::string, int> per_address;
    std::unordered_set<Session*> sessions;
    bool stopping = false, tearing_down = false;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer retry{io}, grace{io};
    asio::thread_pool pool;
};

// One connection: a request read (idle, headers, body, each with its deadline), handed to the
// pool, its answer written, and the next; or an answer of the transport's own and the end.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(HttpServer::Impl& server, tcp::socket socket, std::string address)
        : server_(server), stream_(std::move(socket)), address_(std::move(address)) {
        server_.enter(this, address_);
    }
    ~Session() { server_.leave(this, address_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void start() { read_next(); }
    // The server stops: what is not being handled or answered ends now.
    void on_stop() {
        if (state_ != State::handling && state_ != State::writing) close_now();
    }
    void close_now() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
        state_ = State::closed;
    }

  private:
    enum class State { reading, handling, writing, lingering, closed };

    void read_next() {
        state_ = State::reading;
        if (buffer_.size() != 0) return read_header(); // pipelined: the next request is here
        stream_.expires_after(idle_deadline);
        stream_.async_read_some(buffer_.prepare(read_chunk),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    if (ec) return self->close_now();
                                    self->buffer_.commit(n);
                                    self->read_header();
                                });
    }

    // The head is read a part at a time and its bytes and headers counted after each: the
    // parser's own header limit is not enough alone, as it counts only what one read brings
    // beyond the headers already parsed, so a head sent in small parts would pass it.
    void read_header() {
        parser_.emplace();
        parser_->header_limit(header_bytes_most);
        parser_->body_limit(server_.settings.longest_body);
        parser_->eager(false); // a read stops at the head's end: the body is counted apart
        head_bytes_ = 0;
        stream_.expires_after(header_deadline);
        read_header_part();
    }

    void read_header_part() {
        http::async_read_some(stream_, buffer_, *parser_,
                              [self = shared_from_this()](beast::error_code ec, size_t n) {
                                  self->on_header_part(ec, n);
                              });
    }

    size_t headers_read() const {
        const auto& head = parser_->get();
        return static_cast<size_t>(std::distance(head.begin(), head.end()));
    }

    void on_header_part(const beast::error_code& ec, size_t n) {
        head_bytes_ += n;
        if (!ec && (head_bytes_ > header_bytes_most || headers_read() > headers_most))
            return answer_and_close(431, head_too_large);
        if (ec || parser_->is_header_done()) return on_header(ec);
        read_header_part();
    }

    void on_header(const beast::error_code& ec) {
        if (ec == http::error::header_limit) return answer_and_close(431, head_too_large);
        if (ec == http::error::body_limit) return dispatch_without_body();
        if (ec) return is_gone(ec) ? close_now() : answer_and_close(400, unreadable);
        const auto& head = parser_->get();
        parser_->eager(true);
        if (head.target().size() > target_most) return answer_and_close(414, target_too_long);
        body_start_ = Clock::now();
        received_ = 0;
        if (parser_->is_done()) return dispatch();
        if (beast::iequals(head[http::field::expect], "100-continue")) return send_continue();
        read_body();
    }

    void send_continue() {
        auto go_on = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                        http_version);
        stream_.expires_after(write_grace);
        http::async_write(stream_, *go_on,
                          [self = shared_from_this(), go_on](beast::error_code ec, size_t) {
                              if (ec) return self->close_now();
                              self->read_body();
                          });
    }

    // The body must keep up with the least rate once its grace is over.
    void read_body() {
        const auto owed =
            std::chrono::duration<double>(static_cast<double>(received_ + 1) / body_least_rate);
        stream_.expires_at(body_start_ + body_grace +
                           std::chrono::duration_cast<Clock::duration>(owed));
        http::async_read_some(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, size_t n) { self->on_body(ec, n); });
    }

    void on_body(const beast::error_code& ec, size_t n) {
        if (ec == http::error::body_limit) return dispatch_without_body();
        if (ec) return is_gone(ec) ? close_now() : answer_and_close(400, unreadable);
        received_ += n;
        if (parser_->is_done()) return dispatch();
        read_body();
    }

    Request request_of(http::request<http::string_body>& m) const {
        Request r;
        r.method = std::string(m.method_string());
        const std::string target(m.target());
        const size_t question = target.find('?');
        r.path = percent_decoded(target.substr(0, question), false);
        if (question != std::string::npos) parse_query(target.substr(question + 1), r.params);
        for (const auto& field : m)
            r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        r.body = std::move(m.body());
        r.remote_addr = address_;
        return r;
    }

    // A body past the limit is not read: the handler answers the request without it, and the
    // connection ends after the answer, its framing lost.
    void dispatch_without_body() {
        parser_->get().body().clear();
        dispatch(true);
    }

    // The request goes to the pool; its answer comes back to this connection's thread.
    void dispatch(bool body_over_limit = false) {
        auto& message = parser_->get();
        keep_alive_ = message.keep_alive() && !server_.stopping && !body_over_limit;
        head_only_ = message.method() == http::verb::head;
        Request request = request_of(message);
        request.body_over_limit = body_over_limit;
        parser_.reset();
        state_ = State::handling;
        stream_.expires_never();
        // The pool's task gives its hold on the session to the answer's, so that the session
        // always ends on the connection's thread.
        asio::post(server_.pool, [self = shared_from_this(),
                                  request = std::move(request)]() mutable {
            Response answer;
            try {
                answer = self->server_.handler(request);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "glouto-board: %s\n", e.what());
                answer = problem(500, handler_failed + std::string(": ") + e.what());
            }
            const auto executor = self->stream_.get_executor();
            asio::post(executor, [self = std::move(self), answer = std::move(answer)]() mutable {
                self->write(answer);
            });
        });
    }

    void answer_and_close(int status, const std::string& message) {
        keep_alive_ = false;
        head_only_ = false;
        write(problem(status, message));
    }

    void write(const Response& answer) {
        if (state_ == State::closed) return;
        state_ = State::writing;
        auto out = std::make_shared<http::response<http::string_body>>();
        out->version(http_version);
        out->result(static_cast<unsigned>(answer.status));
        if (!answer.content_type.empty()) out->set(http::field::content_type, answer.content_type);
        for (const auto& [name, value] : answer.headers) out->insert(name, value);
        out->set(nosniff_header, "nosniff");
        keep_alive_ = keep_alive_ && !server_.stopping;
        if (keep_alive_)
            out->set(http::field::keep_alive, "timeout=" + std::to_string(idle_deadline.count()));
        out->keep_alive(keep_alive_);
        out->body() = answer.body;
        out->prepare_payload();
        if (head_only_) out->body().clear(); // the length said, the body left out
        const auto owed = std::chrono::duration<double>(static_cast<double>(answer.body.size()) /
                                                        write_least_rate);
        stream_.expires_after(write_grace + std::chrono::duration_cast<Clock::duration>(owed));
        http::async_write(stream_, *out,
                          [self = shared_from_this(), out](beast::error_code ec, size_t) {
                              if (ec) return self->close_now();
                              if (!self->keep_alive_ || self->server_.stopping)
                                  return self->linger();
                              self->read_next();
                          });
    }

    // Sends no more and reads what the client still sends, for a while, so that closing with
    // its bytes unread does not reset the connection before it has read the answer.
    void linger() {
        if (server_.stopping) return close_now();
        state_ = State::lingering;
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        buffer_.consume(buffer_.size());
        stream_.expires_after(linger_deadline);
        drain();
    }

    void drain() {
        stream_.async_read_some(buffer_.prepare(read_chunk),
                                [self = shared_from_this()](beast::error_code ec, size_t) {
                                    if (ec || self->server_.stopping) return self->close_now();
                                    self->drain();
                                });
    }

    HttpServer::Impl& server_;
    beast::tcp_stream stream_;
    std::string address_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    State state_ = State::reading;
    bool keep_alive_ = false, head_only_ = false;
    Clock::time_point body_start_;
    size_t received_ = 0;
    size_t head_bytes_ = 0; // of the request's head, read so far
};

void HttpServer::Impl::accept() {
    acceptor.async_accept(
        [this](beast::error_code ec, tcp::socket socket) { on_accept(ec, std::move(socket)); });
}

// A connection past the caps is closed at once, before anything is read.
void HttpServer::Impl::on_accept(const beast::error_code& ec, tcp::socket socket) {
    if (stopping || ec == asio::error::operation_aborted) return;
    if (ec) {
        retry.expires_after(accept_retry);
        retry.async_wait([this](beast::error_code e) {
            if (!e && !stopping) accept();
        });
        return;
    }
    beast::error_code peer_error;
    const std::string address = socket.remote_endpoint(peer_error).address().to_string();
    // A proxy's connections are its clients': it caps them by their own addresses.
    if (!peer_error && sessions.size() < connections_most &&
        (per_address[address] < connections_per_address_most || address == settings.proxy)) {
        socket.set_option(tcp::no_delay(true), peer_error);
        std::make_shared<Session>(*this, std::move(socket), address)->start();
    } else {
        if (per_address[address] == 0) per_address.erase(address);
        socket.close(peer_error);
    }
    accept();
}

void HttpServer::Impl::enter(Session* s, const std::string& address) {
    sessions.insert(s);
    ++per_address[address];
}

void HttpServer::Impl::leave(Session* s, const std::string& address) {
    sessions.erase(s);
    if (--per_address[address] == 0) per_address.erase(address);
    if (stopping && sessions.empty() && !tearing_down) grace.cancel();
}

void HttpServer::Impl::begin_stop(const std::function<void()>& at_grace_end) {
    if (stopping) return;
    stopping = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    retry.cancel();
    // Closing may end sessions, which takes them out of the set: close from a copy.
    std::vector<std::weak_ptr<Session>> open;
    for (Session* s : sessions) open.push_back(s->weak_from_this());
    for (const auto& weak : open) {
        if (auto s = weak.lock()) s->on_stop();
    }
    if (sessions.empty()) return;
    grace.expires_after(stop_grace);
    grace.async_wait([this, at_grace_end](beast::error_code ec) {
        if (ec) return; // every connection was done in time
        if (at_grace_end) at_grace_end();
        for (Session* s : sessions) s->close_now();
        io.stop();
    });
}

HttpServer::HttpServer(Handler handler, const HttpSettings& settings)
    : impl_(std::make_unique<Impl>(std::move(handler), settings)) {}

HttpServer::~HttpServer() = default;

int HttpServer::listen(const std::string& host, int port, std::string& error) {
    beast::error_code ec;
    tcp::resolver resolver(impl_->io);
    const auto found = resolver.resolve(
        host, std::to_string(port), tcp::resolver::numeric_service | tcp::resolver::passive, ec);
    if (ec || found.empty()) {
        error = ec ? ec.message() : "no such address";
        return -1;
    }
    const tcp::endpoint at = found.begin()->endpoint();
    tcp::acceptor& a = impl_->acceptor;
    a.open(at.protocol(), ec);
    if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(at, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    const tcp::endpoint bound = ec ? tcp::endpoint() : a.local_endpoint(ec);
    if (ec) {
        error = ec.message();
        return -1;
    }
    return bound.port();
}

void HttpServer::run() {
    impl_->accept();
    impl_->io.run();
}

void HttpServer::stop(std::function<void()> at_grace_end) {
    asio::post(impl_->io,
               [this, at_grace_end = std::move(at_grace_end)] { impl_->begin_stop(at_grace_end); });
}

} // namespace board
