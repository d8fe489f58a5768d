// Prints the include graph between the application's folders: `SorvelProtoFolderReport <source tree>`.
#include "SorvelProtoLayers/FolderGraph.h"

#include <iostream>

// Exits 2 on a wrong argument count and 0 once the printing is done, so crossings, cycles or stray
// runs found in the tree do not change the exit status.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: SorvelProtoFolderReport <source tree>\n";
        return 2;
    }
    const auto graph = sorvel::layers::readFolderGraph(argv[1]);
    std::cout << sorvel::layers::report(graph);
    for (const std::string& run : sorvel::layers::concurrentRunsOutsideTheLayer(argv[1]))
        std::cout << "QtConcurrent::run outside the concurrency layer: " << run << '\n';
    return 0;
}
