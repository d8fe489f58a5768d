// A stand-in for llama-server in test trees, where the real one cannot be installed: it takes the
// real command line, serves GET /health and POST /v1/chat/completions on the host and port it is
// given, and records what happens to it, one JSON line each, in the file LLAMA_DOUBLE_RECORD
// names. How it behaves comes from the environment:
//   LLAMA_DOUBLE_EXIT=at-once     ends at once, before binding
//   LLAMA_DOUBLE_BIND_AFTER=<ms>  waits so long before binding, as a server that loads its model first
//   LLAMA_DOUBLE_HEALTH=ok        (default) 200; delay:<ms> 503 until then; 500; never (no answer)
//   LLAMA_DOUBLE_TERM=ignore      SIGTERM is recorded and ignored
//   LLAMA_DOUBLE_REPLIES=<file>   answers to chat requests, one line each, taken in order by every
//                                 double of the test: "<status> <body>", "close" (the connection
//                                 closes unanswered) or "never"; past the last, 200 with a title.
//   LLAMA_DOUBLE_KEY=ignore       LLAMA_API_KEY is not read, as by a build older than the variable
// As the real server, it takes its key from LLAMA_API_KEY and then answers every path but the
// public ones (/health, /v1/health, /models, /v1/models) only for "Authorization: Bearer <key>"
// (or "X-Api-Key: <key>"), else 401; GET /props answers with the server's properties.

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

int recordFd = -1;
char termLine[128];
bool ignoreTerm = false;

void record(const nlohmann::json& line) {
    if (recordFd < 0) return;
    const std::string text = line.dump() + "\n";
    (void)!::write(recordFd, text.data(), text.size());
}

void onTerm(int) {
    if (recordFd >= 0) (void)!::write(recordFd, termLine, std::strlen(termLine));
    if (!ignoreTerm) ::_exit(0);
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The next scripted reply, taken out of the shared file under a lock.
std::string nextReply() {
    const std::string path = environment("LLAMA_DOUBLE_REPLIES");
    if (path.empty()) return {};
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return {};
    ::flock(fd, LOCK_EX);
    std::string content;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, std::size_t(n));
    std::string line;
    const std::size_t end = content.find('\n');
    if (!content.empty()) {
        line = content.substr(0, end);
        const std::string rest = end == std::string::npos ? std::string() : content.substr(end + 1);
        (void)!::ftruncate(fd, 0);
        (void)!::pwrite(fd, rest.data(), rest.size(), 0);
    }
    ::close(fd);
    return line;
}

struct Reply {
    enum class Kind { answer, close, never } kind = Kind::answer;
    int status = 200;
    std::string body;
};

Reply chatReply() {
    const std::string line = nextReply();
    if (line == "close") return {Reply::Kind::close, 0, {}};
    if (line == "never") return {Reply::Kind::never, 0, {}};
    if (line.empty())
        return {Reply::Kind::answer, 200,
                nlohmann::json{
                    {"choices", {{{"message", {{"role", "assistant"}, {"content", "Итоги встречи"}}}}}}}
                    .dump()};
    const std::size_t space = line.find(' ');
    return {Reply::Kind::answer, std::atoi(line.substr(0, space).c_str()),
            space == std::string::npos ? std::string() : line.substr(space + 1)};
}

std::string response(int status, const std::string& body) {
    const char* reason = status == 200 ? "OK" : status == 503 ? "Service Unavailable" : "Error";
    std::ostringstream out;
    out << "HTTP/1.1 " << status << ' ' << reason
        << "\r\nContent-Type: application/json\r\nContent-Length: " << body.size()
        << "\r\nConnection: close\r\n\r\n"
        << body;
    return out.str();
}

struct Client {
    std::string input;
    bool silent = false;
};

// A whole request in the buffer: its method, target and body.
bool parse(const std::string& input, std::string& method, std::string& target, std::string& body,
           nlohmann::json& headers) {
    const std::size_t headEnd = input.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    std::istringstream head(input.substr(0, headEnd));
    head >> method >> target;
    std::size_t length = 0;
    std::string line;
    while (std::getline(head, line)) {
        std::string lower = line;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower.rfind("content-length:", 0) == 0) length = std::strtoul(line.c_str() + 15, nullptr, 10);
        if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            if (!value.empty() && value.back() == '\r') value.pop_back();
            headers[lower.substr(0, colon)] = value;
        }
    }
    if (input.size() < headEnd + 4 + length) return false;
    body = input.substr(headEnd + 4, length);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string recordPath = environment("LLAMA_DOUBLE_RECORD");
    if (!recordPath.empty())
        recordFd = ::open(recordPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    const int pid = int(::getpid());
    // Before the start is recorded: whoever saw it may signal at once.
    ignoreTerm = environment("LLAMA_DOUBLE_TERM") == "ignore";
    std::snprintf(termLine, sizeof termLine, "{\"event\":\"signal\",\"pid\":%d,\"signal\":15}\n", pid);
    struct sigaction action {};
    action.sa_handler = onTerm;
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    const char* mark = std::getenv("SORVEL_LLAMA_SERVER_OWNER");
    const char* givenKey = std::getenv("LLAMA_API_KEY");
    const char* slots = std::getenv("LLAMA_ARG_ENDPOINT_SLOTS");
    const std::string key = environment("LLAMA_DOUBLE_KEY") == "ignore" ? std::string() : environment("LLAMA_API_KEY");
    record({{"event", "start"},
            {"pid", pid},
            {"argv", arguments},
            {"mark", mark ? nlohmann::json(mark) : nullptr},
            {"key", givenKey ? nlohmann::json(givenKey) : nullptr},
            {"slots", slots ? nlohmann::json(slots) : nullptr}});

    const bool vision = arguments.size() == 13;
    const bool exact = (arguments.size() == 11 || vision) && arguments[0] == "--model" &&
                       arguments[2] == "--port" && arguments[4] == "--host" && arguments[5] == "127.0.0.1" &&
                       arguments[6] == "--ctx-size" && arguments[7] == "8192" &&
                       arguments[8] == "--parallel" && arguments[9] == "1" &&
                       arguments[10] == "--log-disable" && (!vision || arguments[11] == "--mmproj");
    if (!exact) {
        record({{"event", "argv-mismatch"}, {"pid", pid}});
        return 2;
    }
    if (environment("LLAMA_DOUBLE_EXIT") == "at-once") return 1;

    if (const std::string wait = environment("LLAMA_DOUBLE_BIND_AFTER"); !wait.empty())
        ::usleep(useconds_t(std::atol(wait.c_str()) * 1000));
    const int port = std::atoi(arguments[3].c_str());
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // As the real server's HTTP library does: a port whose last connections linger closing is
    // still ours to bind.
    const int reuse = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, arguments[5].c_str(), &address.sin_addr);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0) {
        record({{"event", "bind-failed"}, {"pid", pid}, {"port", port}});
        return 1;
    }

    const std::string health = environment("LLAMA_DOUBLE_HEALTH");
    const auto started = std::chrono::steady_clock::now();
    const long delay = health.rfind("delay:", 0) == 0 ? std::atol(health.c_str() + 6) : 0;
    std::map<int, Client> clients;
    while (true) {
        std::vector<pollfd> watched{{listener, POLLIN, 0}};
        for (const auto& [fd, client] : clients)
            watched.push_back({fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return 1;
        if (watched[0].revents & POLLIN) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) clients[fd] = {};
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const int fd = watched[i].fd;
            Client& client = clients[fd];
            char buffer[65536];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fd);
                clients.erase(fd);
                continue;
            }
            client.input.append(buffer, std::size_t(n));
            std::string method, target, body;
            nlohmann::json headers = nlohmann::json::object();
            if (client.silent || !parse(client.input, method, target, body, headers)) continue;
            std::string out;
            const bool open = target == "/health" || target == "/v1/health" || target == "/models" ||
                              target == "/v1/models";
            std::string offered = headers.value("authorization", std::string());
            if (offered.empty()) offered = headers.value("x-api-key", std::string());
            if (offered.rfind("Bearer ", 0) == 0) offered.erase(0, 7);
            if (!open && !key.empty() && offered != key) {
                record({{"event", "refused"}, {"pid", pid}, {"method", method}, {"path", target}});
                out = response(401, R"({"error":{"code":401,"message":"Invalid API Key","type":"authentication_error"}})");
            } else if (target == "/props") {
                out = response(200, R"({"total_slots":1})");
            } else if (target == "/health") {
                const long elapsed = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - started)
                                              .count());
                if (health == "never") {
                    client.silent = true;
                    continue;
                }
                if (health == "500")
                    out = response(500, R"({"error":{"code":500,"message":"internal"}})");
                else if (elapsed < delay)
                    out = response(503, R"({"error":{"code":503,"message":"Loading model"}})");
                else
                    out = response(200, R"({"status":"ok"})");
            } else {
                record({{"event", "request"},
                        {"pid", pid},
                        {"method", method},
                        {"path", target},
                        {"headers", headers},
                        {"body", body}});
                const Reply reply = chatReply();
                if (reply.kind == Reply::Kind::never) {
                    client.silent = true;
                    continue;
                }
                if (reply.kind == Reply::Kind::answer) out = response(reply.status, reply.body);
            }
            (void)!::write(fd, out.data(), out.size());
            ::close(fd);
            clients.erase(fd);
        }
    }
}
