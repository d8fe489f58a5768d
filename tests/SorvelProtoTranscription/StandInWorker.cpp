// A scripted stand-in for the transcription worker, for the host's tests that must force a
// failure the real worker never shows. It speaks the worker's protocol on standard input and
// output; each argument that is not an option is the reply to one prepare or transcribe command,
// in order: comma-separated steps such as "launched,preparing,ready,prepared",
// "decoding=0.5,finalizing,result", "fail=chunkLost", "provisioning=0.4", "malformed",
// "stray-phase", "session-failure", "big-result=4" (a transcript of so many MiB), "partial-result"
// (the result without its line feed, then the end), "exit=3", "sleep=200". A step list that ends
// without a terminal leaves the request open: a cancel then answers it with failure(cancelled).
// Options: --stay (keep running after the end of input), --ignore-term, --ignore-cancel,
// --log=<file> (every command line received is appended), --first=<file> (the replies are for the
// first stand-in only: one that finds the file gives the default replies; the first makes it).

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    bool stay = false;
    bool ignoreCancel = false;
    std::string log;
    std::string first;
    std::vector<std::string> replies;
};

void writeAll(const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) std::_Exit(1);
        written += std::size_t(count);
    }
}

void line(const std::string& text) {
    writeAll(text + "\n");
}

std::string phase(const std::string& id, const std::string& body) {
    return R"({"phase":{"requestID":")" + id + R"(","phase":)" + body + "}}";
}

std::string terminal(const std::string& id, const std::string& body) {
    return R"({"terminal":{"requestID":")" + id + R"(","terminal":)" + body + "}}";
}

std::string result(std::size_t textBytes) {
    const std::string text = textBytes ? std::string(textBytes, 'a') : std::string("Добрый день");
    nlohmann::json value = {{"text", text},
                            {"segments", nlohmann::json::array({{{"id", 0},
                                                                 {"startTime", 0.5},
                                                                 {"endTime", 1.5},
                                                                 {"text", text},
                                                                 {"words", nlohmann::json::array()}}})},
                            {"languageCode", "ru"},
                            {"emptySpans", nlohmann::json::array()}};
    return R"({"transcription":{"_0":)" + value.dump() + "}}";
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> steps;
    std::stringstream stream(text);
    for (std::string step; std::getline(stream, step, ',');)
        if (!step.empty()) steps.push_back(step);
    return steps;
}

// Runs one reply; true when it answered the request with a terminal.
bool reply(const std::string& id, const std::string& script) {
    bool answered = false;
    for (const std::string& step : split(script)) {
        const std::size_t equals = step.find('=');
        const std::string name = step.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : step.substr(equals + 1);
        if (name == "launched")
            line(phase(id, R"({"launched":{}})"));
        else if (name == "provisioning")
            line(phase(id, value.empty() ? R"({"provisioning":{}})"
                                         : R"({"provisioning":{"progress":)" + value + "}}"));
        else if (name == "preparing")
            line(phase(id, R"({"runtimePreparing":{}})"));
        else if (name == "ready")
            line(phase(id, R"({"runtimeReady":{}})"));
        else if (name == "decoding")
            line(phase(id, R"({"decoding":{"progress":)" + value + "}}"));
        else if (name == "finalizing")
            line(phase(id, R"({"finalizing":{}})"));
        else if (name == "prepared")
            line(terminal(id, R"({"prepared":{}})")), answered = true;
        else if (name == "result")
            line(terminal(id, result(0))), answered = true;
        else if (name == "big-result")
            line(terminal(id, result(std::size_t(std::stoi(value)) << 20))), answered = true;
        else if (name == "fail")
            line(terminal(id, R"({"failure":{"_0":")" + value + R"("}})")), answered = true;
        else if (name == "session-failure")
            line(R"({"sessionFailure":{"_0":"invalidCommand"}})");
        else if (name == "malformed")
            line("{\"phase\": not an event");
        else if (name == "blank")
            line("");
        else if (name == "stray-phase")
            line(phase("0C7E1D3B-2A4F-4B8E-9D10-5F6A7B8C9D0E", R"({"runtimeReady":{}})"));
        else if (name == "partial-result")
            writeAll(terminal(id, result(0))), std::_Exit(0);
        else if (name == "exit")
            std::_Exit(std::atoi(value.c_str()));
        else if (name == "sleep")
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value.c_str())));
    }
    return answered;
}

} // namespace

int main(int argc, char** argv) {
    // Ends with the test that started it, whatever happens to the test.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--stay")
            options.stay = true;
        else if (argument == "--ignore-term")
            std::signal(SIGTERM, SIG_IGN);
        else if (argument == "--ignore-cancel")
            options.ignoreCancel = true;
        else if (argument.rfind("--log=", 0) == 0)
            options.log = argument.substr(6);
        else if (argument.rfind("--first=", 0) == 0)
            options.first = argument.substr(8);
        else
            options.replies.push_back(argument);
    }

    if (!options.first.empty()) {
        if (::access(options.first.c_str(), F_OK) == 0)
            options.replies.clear();
        else
            std::ofstream(options.first) << "taken\n";
    }
    std::size_t nextReply = 0;
    bool prepared = false;
    std::string active;
    for (std::string text; std::getline(std::cin, text);) {
        if (!options.log.empty()) std::ofstream(options.log, std::ios::app) << text << '\n';
        const nlohmann::json command = nlohmann::json::parse(text, nullptr, false);
        if (!command.is_object() || !command.contains("operation") || !command["operation"].is_object() ||
            command["operation"].empty())
            continue;
        const std::string id = command.value("requestID", std::string());
        const std::string operation = command["operation"].begin().key();
        if (operation == "shutdown") break;
        if (operation == "cancel") {
            if (!options.ignoreCancel && id == active) {
                line(terminal(id, R"({"failure":{"_0":"cancelled"}})"));
                active.clear();
            }
            continue;
        }
        std::string script;
        if (nextReply < options.replies.size())
            script = options.replies[nextReply++];
        else if (operation == "prepare")
            script = prepared ? "prepared" : "launched,preparing,ready,prepared";
        else
            script = "decoding=0.5,finalizing,result";
        if (operation == "prepare") prepared = true;
        active = reply(id, script) ? std::string() : id;
    }
    while (options.stay)
        ::pause();
    return 0;
}
