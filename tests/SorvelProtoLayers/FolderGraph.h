#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

// The include graph between the application's folders (the direct subfolders of src/SorvelProto),
// the picture of its layers kept in docs/, and what breaks that picture.
namespace sorvel::layers {

// One `#include "…"` line of a file in one folder that names a header of another folder.
struct Crossing {
    std::string file; // relative to the source tree
    int line = 0;
    std::string header; // as written between the quotes
    std::string from;
    std::string to;
};

struct FolderGraph {
    std::vector<std::string> folders;
    std::vector<Crossing> crossings;

    // Every folder another folder includes, with the lines that make each edge.
    [[nodiscard]] std::map<std::string, std::map<std::string, std::vector<const Crossing*>>> edges() const;
    // The strongly connected components of more than one folder, each sorted, largest first.
    [[nodiscard]] std::vector<std::vector<std::string>> cycles() const;
    // Folder pairs that include each other, each once, in name order.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> mutualPairs() const;
};

// Reads every .h and .cpp under <sourceTree>/src/SorvelProto. An include is resolved as the compiler
// does: beside the including file first, then from src/ ("SorvelProto/Folder/…"), from
// src/SorvelProto ("Folder/…"), and a bare name from the top of each folder (the application's
// type registration puts each folder on the include path).
FolderGraph readFolderGraph(const std::filesystem::path& sourceTree);

// The layers, top first, as docs/layers.md lists them: a table whose rows are
// `| <number> | <name> | Folder, Folder |`. A folder may include a folder of a lower layer only.
struct LayerPicture {
    struct Layer {
        int number = 0;
        std::string name;
        std::vector<std::string> folders;
    };
    std::vector<Layer> layers;
    std::map<std::string, int> layerOf;
    std::vector<std::string> problems; // what could not be read, or a folder named twice
};
LayerPicture readLayerPicture(const std::filesystem::path& markdown);

// Each line that goes against the picture, as "<file>:<line>: #include "<header>" (<from>, layer
// <n>, includes <to>, layer <m>)"; folders on disk the picture lacks and folders it names that do
// not exist; each pair of folders that include each other; any include of the root's folder.
std::vector<std::string> breaches(const FolderGraph& graph, const LayerPicture& picture,
                                  const std::string& root);

// Every `QtConcurrent::run` under <sourceTree>/src outside the concurrency layer, as "<file>:<line>".
std::vector<std::string> concurrentRunsOutsideTheLayer(const std::filesystem::path& sourceTree);

// The whole graph in words: folders, edges, cycles and, within each cycle, the lines of each edge.
std::string report(const FolderGraph& graph);

} // namespace sorvel::layers
