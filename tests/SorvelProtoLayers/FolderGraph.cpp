#include "SorvelProtoLayers/FolderGraph.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace sorvel::layers {
namespace {

bool isSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".cpp";
}

std::string trim(std::string text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) parts.push_back(trim(part));
    return parts;
}

// The folder of a file under src/SorvelProto, or "" for a file at its top (the executable's own).
std::string folderOf(const fs::path& protoRoot, const fs::path& file) {
    const fs::path relative = file.lexically_normal().lexically_relative(protoRoot);
    if (relative.empty() || *relative.begin() == "..") return {};
    auto part = relative.begin();
    const std::string first = part->string();
    return ++part == relative.end() ? std::string() : first;
}

} // namespace

std::map<std::string, std::map<std::string, std::vector<const Crossing*>>> FolderGraph::edges() const {
    std::map<std::string, std::map<std::string, std::vector<const Crossing*>>> out;
    for (const Crossing& crossing : crossings) out[crossing.from][crossing.to].push_back(&crossing);
    return out;
}

std::vector<std::vector<std::string>> FolderGraph::cycles() const {
    // Tarjan's algorithm over the folder graph.
    const auto graph = edges();
    std::map<std::string, int> index;
    std::map<std::string, int> low;
    std::set<std::string> onStack;
    std::vector<std::string> stack;
    std::vector<std::vector<std::string>> components;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& folder) {
        index[folder] = low[folder] = next++;
        stack.push_back(folder);
        onStack.insert(folder);
        if (const auto found = graph.find(folder); found != graph.end()) {
            for (const auto& [to, lines] : found->second) {
                if (!index.contains(to)) {
                    visit(to);
                    low[folder] = std::min(low[folder], low[to]);
                } else if (onStack.contains(to)) {
                    low[folder] = std::min(low[folder], index[to]);
                }
            }
        }
        if (low[folder] != index[folder]) return;
        std::vector<std::string> component;
        std::string member;
        do {
            member = stack.back();
            stack.pop_back();
            onStack.erase(member);
            component.push_back(member);
        } while (member != folder);
        if (component.size() > 1) {
            std::sort(component.begin(), component.end());
            components.push_back(std::move(component));
        }
    };
    for (const std::string& folder : folders)
        if (!index.contains(folder)) visit(folder);
    std::stable_sort(components.begin(), components.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return components;
}

std::vector<std::pair<std::string, std::string>> FolderGraph::mutualPairs() const {
    const auto graph = edges();
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [from, targets] : graph) {
        for (const auto& [to, lines] : targets) {
            if (from >= to) continue;
            const auto back = graph.find(to);
            if (back != graph.end() && back->second.contains(from)) pairs.emplace_back(from, to);
        }
    }
    return pairs;
}

FolderGraph readFolderGraph(const fs::path& tree) {
    const fs::path sourceTree = fs::absolute(tree).lexically_normal();
    const fs::path src = sourceTree / "src";
    const fs::path protoRoot = src / "SorvelProto";
    FolderGraph graph;
    for (const auto& entry : fs::directory_iterator(protoRoot))
        if (entry.is_directory()) graph.folders.push_back(entry.path().filename().string());
    std::sort(graph.folders.begin(), graph.folders.end());

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(protoRoot))
        if (entry.is_regular_file() && isSource(entry.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const fs::path& file : files) {
        const std::string from = folderOf(protoRoot, file);
        std::ifstream in(file);
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            ++number;
            std::smatch match;
            if (!std::regex_search(text, match, includeLine)) continue;
            const std::string header = match[1].str();
            std::vector<fs::path> candidates{file.parent_path() / header, src / header, protoRoot / header};
            if (header.find('/') == std::string::npos)
                for (const std::string& folder : graph.folders) candidates.push_back(protoRoot / folder / header);
            std::string to;
            bool found = false;
            for (const fs::path& candidate : candidates) {
                if (!fs::is_regular_file(candidate)) continue;
                found = true;
                to = folderOf(protoRoot, candidate);
                break;
            }
            // Headers of other modules and generated ones are outside this graph.
            if (!found || to.empty() || to == from) continue;
            graph.crossings.push_back(
                {file.lexically_relative(sourceTree).string(), number, header, from, to});
        }
    }
    return graph;
}

LayerPicture readLayerPicture(const fs::path& markdown) {
    LayerPicture picture;
    std::ifstream in(markdown);
    if (!in) {
        picture.problems.push_back(markdown.string() + ": cannot be read");
        return picture;
    }
    // Rows of the layer table: | 7 | features | Folder, Folder |
    const std::regex row(R"(^\|\s*([0-9]+)\s*\|([^|]*)\|([^|]*)\|\s*$)");
    std::string text;
    while (std::getline(in, text)) {
        std::smatch match;
        if (!std::regex_match(text, match, row)) continue;
        LayerPicture::Layer layer;
        layer.number = std::stoi(match[1].str());
        layer.name = trim(match[2].str());
        for (std::string folder : split(match[3].str(), ',')) {
            folder.erase(std::remove(folder.begin(), folder.end(), '`'), folder.end());
            if (folder.empty()) continue;
            if (picture.layerOf.contains(folder))
                picture.problems.push_back("the picture names " + folder + " twice");
            picture.layerOf[folder] = layer.number;
            layer.folders.push_back(folder);
        }
        picture.layers.push_back(std::move(layer));
    }
    if (picture.layers.empty()) picture.problems.push_back(markdown.string() + ": no layer table");
    return picture;
}

std::vector<std::string> breaches(const FolderGraph& graph, const LayerPicture& picture,
                                  const std::string& root) {
    std::vector<std::string> out = picture.problems;
    for (const std::string& folder : graph.folders)
        if (!picture.layerOf.contains(folder)) out.push_back("the picture lacks the folder " + folder);
    for (const auto& [folder, layer] : picture.layerOf)
        if (!std::binary_search(graph.folders.begin(), graph.folders.end(), folder))
            out.push_back("the picture names " + folder + ", which is no folder");
    for (const Crossing& crossing : graph.crossings) {
        // The executable's own files, at the top of src/SorvelProto, sit above every folder.
        if (crossing.from.empty()) continue;
        const std::string where = crossing.file + ":" + std::to_string(crossing.line) + ": #include \"" +
                                  crossing.header + "\"";
        if (crossing.to == root) {
            out.push_back(where + " (" + crossing.from + " includes the root, " + root + ")");
            continue;
        }
        const auto from = picture.layerOf.find(crossing.from);
        const auto to = picture.layerOf.find(crossing.to);
        if (from == picture.layerOf.end() || to == picture.layerOf.end()) continue;
        if (to->second < from->second) continue;
        out.push_back(where + " (" + crossing.from + ", layer " + std::to_string(from->second) +
                      (to->second == from->second ? ", includes its neighbour " : ", includes ") + crossing.to +
                      ", layer " + std::to_string(to->second) + ")");
    }
    for (const auto& [a, b] : graph.mutualPairs()) out.push_back(a + " and " + b + " include each other");
    for (const auto& cycle : graph.cycles()) {
        std::string names;
        for (const std::string& folder : cycle) names += (names.empty() ? "" : ", ") + folder;
        out.push_back("a cycle of " + std::to_string(cycle.size()) + " folders: " + names);
    }
    return out;
}

std::vector<std::string> concurrentRunsOutsideTheLayer(const fs::path& tree) {
    const fs::path sourceTree = fs::absolute(tree).lexically_normal();
    const fs::path src = sourceTree / "src";
    const fs::path layer = src / "SorvelStorage" / "Async";
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(src))
        if (entry.is_regular_file() && isSource(entry.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    for (const fs::path& file : files) {
        const fs::path relative = file.lexically_relative(layer);
        if (!relative.empty() && *relative.begin() != "..") continue;
        std::ifstream in(file);
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            ++number;
            if (text.find("QtConcurrent::run") != std::string::npos)
                out.push_back(file.lexically_relative(sourceTree).string() + ":" + std::to_string(number));
        }
    }
    return out;
}

std::string report(const FolderGraph& graph) {
    std::ostringstream out;
    const auto edges = graph.edges();
    std::size_t edgeCount = 0;
    for (const auto& [from, targets] : edges) edgeCount += targets.size();
    const auto cycles = graph.cycles();
    const auto pairs = graph.mutualPairs();
    out << graph.folders.size() << " folders, " << edgeCount << " folder edges from " << graph.crossings.size()
        << " include lines, " << cycles.size() << " cycles, " << pairs.size() << " mutual pairs\n";
    for (const auto& cycle : cycles) {
        out << "cycle of " << cycle.size() << ":";
        for (const std::string& folder : cycle) out << ' ' << folder;
        out << '\n';
        const std::set<std::string> members(cycle.begin(), cycle.end());
        for (const auto& [from, targets] : edges) {
            if (!members.contains(from)) continue;
            for (const auto& [to, lines] : targets) {
                if (!members.contains(to)) continue;
                out << "  " << from << " -> " << to << " (" << lines.size() << ")\n";
                for (const Crossing* line : lines)
                    out << "      " << line->file << ':' << line->line << ": " << line->header << '\n';
            }
        }
    }
    for (const auto& [a, b] : pairs) out << "mutual: " << a << " <-> " << b << '\n';
    out << "edges:\n";
    for (const auto& [from, targets] : edges) {
        out << "  " << (from.empty() ? std::string("(top)") : from) << " ->";
        for (const auto& [to, lines] : targets) out << ' ' << to << '(' << lines.size() << ')';
        out << '\n';
    }
    return out.str();
}

} // namespace sorvel::layers
