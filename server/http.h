// A request and its answer as the board's logic sees them: plain text, no transport in them. The
// transport (http_server) reads the one off the wire and writes the other back.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace board {

struct Request {
    std::string method;                             // as sent: GET, HEAD, POST, ...
    std::string path;                               // percent-decoded, without the query
    std::multimap<std::string, std::string> params; // the query's, decoded ('+' a space)
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool body_over_limit = false; // the body was longer than the transport takes: not read
    std::string remote_addr;      // the client's address, as text

    bool has_param(const std::string& name) const { return params.count(name) != 0; }
    size_t get_param_value_count(const std::string& name) const { return params.count(name); }
    // The first value of the parameter, or empty.
    std::string get_param_value(const std::string& name) const {
        const auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    }
};

struct Response {
    int status = 200;
    std::string body;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers; // beside the type and the length

    void set_content(std::string text, std::string type) {
        body = std::move(text);
        content_type = std::move(type);
    }
    void set_header(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
    }
};

} // namespace board
