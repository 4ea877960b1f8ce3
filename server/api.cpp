/*
 * Turns one Request into one Response: route picks a handler by method and path, the handler fills
 * the response, and an exception thrown on the way ends in handle as a JSON error. A submission
 * passes the address's rate, the parameter, name and text checks and a digest lookup before it
 * costs a verification. From there it goes one of two ways: without shared_ it is verified on the
 * calling thread under a turn of queue_, and with shared_ it is enqueued there and its answer
 * waited for or asked for later. Handlers may run on several threads at once and share the store,
 * queue_ and rate_, so a request keeps its own state in locals.
 */
#include "api.h"

#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "site.h"
#include "text.h"

namespace board {

namespace {

constexpr int default_top = 10, most_top = 100;
constexpr int reading_threads = 16; // beyond those the submissions hold
// Eighteen nines are still below the largest signed 64-bit value (about 9.2e18), so std::stoll
// cannot overflow on an id that passed all_digits with this length.
constexpr size_t longest_id = 18;
constexpr const char* json_type = "application/json";
constexpr const char* text_type = "text/plain; charset=utf-8";
constexpr int seconds_per_minute = 60;
constexpr const char* games_path = "/api/games";
constexpr const char* game_prefix = "/api/games/";
constexpr const char* top_path = "/api/top";
constexpr const char* submission_prefix = "/api/submissions/";
constexpr const char* real_ip_header = "X-Real-IP";
constexpr const char* proxy_address = "127.0.0.1";
constexpr int queued_status = 202;
constexpr int unavailable_retry_seconds = 5;
constexpr const char* body_over = "the body is over 1 MiB";

// Replaces the status and the content but leaves the headers, so a Retry-After set before the call
// stays in the answer.
void send_error(Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(json_error(message), json_type);
}

std::string game_answer(const StoredGame& g) {
    return "{\"id\":" + std::to_string(g.id) + ",\"score\":" + std::to_string(g.score) +
           ",\"level\":" + std::to_string(g.level) + ",\"rank\":" + std::to_string(g.rank) + "}\n";
}

// The name is text a client chose, so it goes through json_string. Frames are the length of the
// game within its recording: start 100 and end 700 give 600, and an end before the start gives 0.
std::string top_entry(const StoredGame& g) {
    return "{\"rank\":" + std::to_string(g.rank) + ",\"id\":" + std::to_string(g.id) +
           ",\"name\":" + json_string(g.name) + ",\"score\":" + std::to_string(g.score) +
           ",\"level\":" + std::to_string(g.level) +
           ",\"frames\":" + std::to_string(g.end >= g.start ? g.end - g.start : 0) +
           ",\"date\":" + json_string(g.date) + ",\"assisted\":" + (g.assisted ? "true" : "false") +
           "}";
}

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills a local struct, where gmtime would share one static buffer between the
    // threads that answer requests. The text is 20 characters and its terminator, within the 32.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// False (and the answer given) when the request has a parameter other than `allowed`, or that
// one twice.
bool only_parameter(const Request& req, Response& res, const char* allowed) {
    for (const auto& [name, value] : req.params) {
        if (name != allowed) {
            send_error(res, 400, "unknown parameter " + json_excerpt(name));
            return false;
        }
    }
    // Past the loop, every parameter left has the allowed name, so only a repeat remains to
    // refuse. A missing parameter passes: the callers test has_param themselves.
    if (req.get_param_value_count(allowed) > 1) {
        send_error(res, 400, std::string(allowed) + " is given twice");
        return false;
    }
    return true;
}

// Stricter than std::stoi and std::stoll, which take leading spaces and a sign and throw on empty
// or too long text. Callers convert only after this has returned true.
bool all_digits(const std::string& text, size_t longest) {
    if (text.empty() || text.size() > longest) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A place taken in the queue, given back when it goes out of scope.
class Place {
  public:
    // Does not enter the queue itself: build it only after enter() has returned true, or the
    // destructor gives back a place that was not taken.
    explicit Place(Queue& q) : queue_(q) {}
    ~Place() {
        if (running_)
            queue_.finish();
        else
            queue_.leave();
    }
    // A copy would give the same place back twice.
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    void start() {
        queue_.start();
        // Set only once the turn is held, so that the destructor calls finish for a turn and leave
        // for a mere place.
        running_ = true;
    }

  private:
    Queue& queue_;
    bool running_ = false;
};

// The rest after the prefix must hold no further slash: "/api/games/12" matches and
// "/api/games/12/x" does not. An empty id matches too, and the handler's all_digits then answers
// 404.
bool is_path_with_id(const std::string& path, const char* prefix) {
    return path.rfind(prefix, 0) == 0 && path.find('/', std::strlen(prefix)) == std::string::npos;
}

} // namespace

Board::Board(Store& store, const Verifier& verifier, const BoardSettings& settings,
             PostgresStore* queue)
    : store_(store), verifier_(verifier), settings_(settings), shared_(queue),
      queue_(settings.workers, settings.waiting), rate_(settings.per_minute) {}

// A submission keeps its thread while it waits, so reading needs threads of its own. The default
// settings give 4 + 16 + 16 = 36.
int Board::threads() const {
    return settings_.workers + settings_.waiting + reading_threads;
}

Response Board::handle(const Request& req) {
    Response res;
    try {
        route(req, res);
    } catch (const DatabaseUnavailable& e) {
        std::fprintf(stderr, "glouto-board: %s\n", e.what());
        // Starts afresh, so that no status, header or body set before the throw gets into the
        // error.
        res = Response{};
        res.set_header("Retry-After", std::to_string(unavailable_retry_seconds));
        send_error(res, 503, "the board's database does not answer: try again shortly");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glouto-board: %s\n", e.what());
        res = Response{};
        send_error(res, 500, std::string("the board failed: ") + e.what());
    }
    return res;
}

void Board::route(const Request& req, Response& res) {
    // HEAD is answered as GET, and the transport leaves the body out.
    const bool get = req.method == "GET" || req.method == "HEAD";
    // Comes before the body limit check, so that an oversized submission still reaches receive and
    // counts in its address's rate.
    if (req.method == "POST" && req.path == games_path) return receive(req, res);
    if (req.body_over_limit) return send_error(res, 413, body_over);
    if (get && req.path == top_path) return top(req, res);
    if (get && is_path_with_id(req.path, game_prefix)) return recording(req, res);
    if (get && shared_ != nullptr && is_path_with_id(req.path, submission_prefix))
        return submission(req, res);
    if (get && !settings_.site.empty() && serve_site_file(settings_.site, req, res)) return;
    send_error(res, 404, "nothing here");
}

void Board::receive(const Request& req, Response& res) {
    // Every submission counts in its address's rate, once, whatever refuses it afterwards.
    const std::string client = client_of(req);
    // With a shared store the count is kept there and rate_ stays unused.
    if (shared_ != nullptr ? !shared_->allow(client, settings_.per_minute) : !rate_.allow(client)) {
        res.set_header("Retry-After", std::to_string(seconds_per_minute));
        send_error(res, 429,
                   "too many submissions from this address: " +
                       std::to_string(settings_.per_minute) + " a minute");
        return;
    }
    // A declared length past the limit is not read at all.
    if (req.body_over_limit) {
        send_error(res, 413, body_over);
        return;
    }
    submit(req, req.body, res);
}

void Board::submit(const Request& req, const std::string& body, Response& res) {
    if (!only_parameter(req, res, "name")) return;
    if (!req.has_param("name")) {
        send_error(res, 400, "the name is missing: POST /api/games?name=NAME");
        return;
    }
    const std::string name = req.get_param_value("name");
    std::string reason;
    if (!check_name(name, reason)) {
        send_error(res, 400, reason);
        return;
    }
    // A kept recording is served as UTF-8 text, as it came.
    if (const size_t line = first_line_not_utf8(body)) {
        send_error(res, 400,
                   "not a recording: line " + std::to_string(line) + " is not UTF-8 text");
        return;
    }
    const std::string digest = digest_of(body);
    // A recording already kept is answered with its game and 200, without a place in the queue or
    // a second verification. The name sent this time is not used.
    if (const auto kept = store_.find_digest(digest)) {
        res.status = 200;
        res.set_content(game_answer(*kept), json_type);
        return;
    }
    if (shared_ != nullptr) return submit_to_queue(name, body, digest, res);
    if (!queue_.enter()) {
        res.set_header("Retry-After", std::to_string(queue_.retry_after()));
        send_error(res, 503, "the board is busy: try again shortly");
        return;
    }
    // Built right after enter() succeeds, so each way out from here, an exception included, gives
    // the place back. It lives to the end of the function, so the turn also covers storing the
    // game.
    Place place(queue_);
    place.start();
    const Verdict verdict = verifier_.verify(body);
    res = answer_verdict(store_, name, body, digest, verdict);
}

// The submission is queued, committed, before anything else; the front then waits for its
// verdict, while it has a place in the house for that, else answers that it is queued.
void Board::submit_to_queue(const std::string& name, const std::string& recording,
                            const std::string& digest, Response& res) {
    const int64_t id = shared_->enqueue(name, recording, digest);
    SubmissionAnswer a;
    // A full house does not refuse the submission here, as it is already queued: the client gets
    // the 202 at once instead of waiting. The Place is never started, so it gives back a place and
    // no verifier's turn.
    if (settings_.wait_seconds > 0 && queue_.enter()) {
        Place place(queue_);
        a = shared_->wait_for_answer(id, std::chrono::seconds(settings_.wait_seconds));
    }
    // Status 0 means no verdict yet, here and in submission().
    if (a.status != 0) {
        res.status = a.status;
        res.set_content(a.body, json_type);
        return;
    }
    res.status = queued_status;
    res.set_header("Location", submission_prefix + std::to_string(id));
    res.set_content("{\"id\":" + std::to_string(id) + ",\"status\":\"queued\"}\n", json_type);
}

void Board::submission(const Request& req, Response& res) {
    const std::string id = req.path.substr(std::strlen(submission_prefix));
    // Text that is not a plain number is the client's own, so json_excerpt quotes it. Past this
    // check the id is digits only and can be shown as it is.
    if (!all_digits(id, longest_id)) {
        send_error(res, 404, "no submission has the id " + json_excerpt(id));
        return;
    }
    const auto a = shared_->answer(std::stoll(id));
    // An unknown id is a 404, while a known one without a verdict is a 200 that says queued.
    if (!a) {
        send_error(res, 404, "no submission has the id " + id);
        return;
    }
    if (a->status == 0) {
        res.set_content("{\"status\":\"queued\"}\n", json_type);
        return;
    }
    res.status = a->status;
    res.set_content(a->body, json_type);
}

// Behind a proxy on this machine, the client is the one the proxy names.
std::string Board::client_of(const Request& req) const {
    // The header counts only on a connection from the local proxy with the setting on. Otherwise
    // any client could name an address of its choice and be counted under that one.
    if (!settings_.behind_proxy || req.remote_addr != proxy_address) return req.remote_addr;
    for (const auto& [name, value] : req.headers) {
        if (strcasecmp(name.c_str(), real_ip_header) == 0 && !value.empty()) return value;
    }
    // Without a usable header, the proxy's own address is counted, and such requests share one
    // rate.
    return req.remote_addr;
}

// Needs no Board, only the store. Only a verdict that passes all four refusals reaches store.add,
// and one recording yields one kept game, the one best_game picks.
Response answer_verdict(Store& store, const std::string& name, const std::string& recording,
                        const std::string& digest, const Verdict& verdict) {
    Response res;
    if (verdict.kind == Verdict::Kind::malformed) {
        send_error(res, 400, "not a recording: " + verdict.message);
        return res;
    }
    if (verdict.kind == Verdict::Kind::failed) {
        std::fprintf(stderr, "glouto-board: %s\n", verdict.message.c_str());
        send_error(res, 500, "the recording could not be verified: " + verdict.message);
        return res;
    }
    if (verdict.frames > longest_play) {
        send_error(res, 413, "the recording lasts more than 3 hours of play");
        return res;
    }
    const VerifiedGame* best = best_game(verdict);
    if (best == nullptr) {
        send_error(res, 422, "no game ended in the recording (a game ends at its GAME OVER)");
        return res;
    }
    NewGame n;
    n.game.name = name;
    n.game.score = best->score;
    n.game.level = best->level;
    // Start and end bound the best game, while frames counts the whole recording.
    n.game.start = best->start;
    n.game.end = best->end;
    n.game.frames = verdict.frames;
    n.game.assisted = best->assisted;
    n.game.date = utc_now();
    n.digest = digest;
    n.recording = recording;
    n.verdict = verdict.output;
    bool added = false;
    // Two copies of a recording sent together can both miss the digest lookup in submit, so
    // `added` decides between 201 for a new game and 200 for one already there.
    const StoredGame kept = store.add(n, added);
    res.status = added ? 201 : 200;
    res.set_content(game_answer(kept), json_type);
    return res;
}

void Board::top(const Request& req, Response& res) {
    if (!only_parameter(req, res, "n")) return;
    int n = default_top;
    if (req.has_param("n")) {
        const std::string v = req.get_param_value("n");
        // The three-digit bound is tested first, so std::stoi cannot overflow: "1000" stops there,
        // "0" and "101" fail the range, and "007" is taken as 7.
        if (!all_digits(v, 3) || std::stoi(v) < 1 || std::stoi(v) > most_top) {
            send_error(res, 400, "n is a number from 1 to 100");
            return;
        }
        n = std::stoi(v);
    }
    std::string body = "[";
    for (const StoredGame& g : store_.top(n)) {
        // The body holds just "[" before the first entry, so the comma goes only between entries,
        // and no games at all give "[]".
        if (body.size() > 1) body += ',';
        body += top_entry(g);
    }
    res.set_content(body + "]\n", json_type);
}

void Board::recording(const Request& req, Response& res) {
    const std::string id = req.path.substr(std::strlen(game_prefix));
    if (!all_digits(id, longest_id)) {
        send_error(res, 404, "no game has the id " + json_excerpt(id));
        return;
    }
    const auto text = store_.recording(std::stoll(id));
    if (!text) {
        send_error(res, 404, "no game has the id " + id);
        return;
    }
    // The charset in the type holds because submit refuses a body that is not UTF-8.
    res.set_content(*text, text_type);
}

} // namespace board
