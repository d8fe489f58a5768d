// The application's folders keep to the layer picture in docs/layers.md: every include between
// folders points down it, no two folders include each other, nothing includes the root, and
// off-thread work goes through the concurrency layer. A small tree made here shows what the check
// reports, so a check that saw nothing cannot pass for one that found nothing.

#include "SorvelProtoLayers/FolderGraph.h"
#include "support/BuildTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sorvel;

namespace {

std::string lines(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += item + '\n';
    return out;
}

std::filesystem::path sourceTree() {
    return test::sourceDirectory().toStdString();
}

void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(LayersTest, EveryIncludeBetweenFoldersPointsDownThePicture) {
    const auto graph = layers::readFolderGraph(sourceTree());
    const auto picture = layers::readLayerPicture(sourceTree() / "docs" / "layers.md");
    ASSERT_GE(graph.folders.size(), 30u) << "the application's folders were not found";
    ASSERT_GE(graph.crossings.size(), 500u) << "the includes between them were not read";
    const auto found = layers::breaches(graph, picture, "Shell");
    EXPECT_TRUE(found.empty()) << "against docs/layers.md:\n" << lines(found);
}

TEST(LayersTest, NoFolderIncludesAFolderThatIncludesItBack) {
    const auto graph = layers::readFolderGraph(sourceTree());
    EXPECT_TRUE(graph.cycles().empty()) << layers::report(graph);
    EXPECT_TRUE(graph.mutualPairs().empty()) << layers::report(graph);
}

TEST(LayersTest, OffThreadWorkGoesThroughTheConcurrencyLayer) {
    const auto found = layers::concurrentRunsOutsideTheLayer(sourceTree());
    EXPECT_TRUE(found.empty()) << "QtConcurrent::run outside src/SorvelStorage/Async:\n" << lines(found);
}

// A tree with one of each fault: an include up the picture, one sideways, a pair that includes
// each other, an include of the root, a bare name that reaches another folder, a folder the
// picture lacks and a QtConcurrent::run outside the layer.
TEST(LayersTest, TheCheckNamesEachFaultOfASmallTree) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString proto = dir.path() + QStringLiteral("/src/SorvelProto");
    write(dir.path() + QStringLiteral("/docs/layers.md"), "| layer | what | folders |\n|---|---|---|\n"
                                                          "| 3 | root | Shell |\n"
                                                          "| 2 | features | Feature, Other |\n"
                                                          "| 1 | services | Services |\n"
                                                          "| 0 | ground | Journal |\n");
    write(proto + QStringLiteral("/Journal/Trace.h"), "#pragma once\n");
    write(proto + QStringLiteral("/Services/Notice.h"), "#pragma once\n#include \"Journal/Trace.h\"\n");
    write(proto + QStringLiteral("/Services/Notice.cpp"), "#include \"Notice.h\"\n#include \"SorvelStorage/Clock.h\"\n"
                                                          "#include \"SorvelProto/Feature/Feature.h\"\n");
    write(proto + QStringLiteral("/Feature/Feature.h"), "#pragma once\n#include \"Services/Notice.h\"\n");
    write(proto + QStringLiteral("/Feature/Feature.cpp"), "#include \"Feature.h\"\n#include \"Other.h\"\n"
                                                          "#include \"Shell/Root.h\"\n");
    write(proto + QStringLiteral("/Other/Other.h"), "#pragma once\n");
    write(proto + QStringLiteral("/Shell/Root.h"), "#pragma once\n#include \"Feature/Feature.h\"\n");
    write(proto + QStringLiteral("/Stray/Stray.h"), "#pragma once\n");
    write(proto + QStringLiteral("/main.cpp"), "#include \"Shell/Root.h\"\n");
    write(dir.path() + QStringLiteral("/src/SorvelStorage/Async/OffThread.cpp"), "QtConcurrent::run(work);\n");
    write(dir.path() + QStringLiteral("/src/Platform/Shot.cpp"), "\n  auto x = QtConcurrent::run(work);\n");

    const std::filesystem::path tree = dir.path().toStdString();
    const auto graph = layers::readFolderGraph(tree);
    const auto picture = layers::readLayerPicture(tree / "docs" / "layers.md");
    EXPECT_EQ(layers::breaches(graph, picture, "Shell"),
              (std::vector<std::string>{
                  "the picture lacks the folder Stray",
                  "src/SorvelProto/Feature/Feature.cpp:2: #include \"Other.h\" (Feature, layer 2, includes its "
                  "neighbour Other, layer 2)",
                  "src/SorvelProto/Feature/Feature.cpp:3: #include \"Shell/Root.h\" (Feature includes the root, Shell)",
                  "src/SorvelProto/Services/Notice.cpp:3: #include \"SorvelProto/Feature/Feature.h\" (Services, layer 1, "
                  "includes Feature, layer 2)",
                  "Feature and Services include each other",
                  "Feature and Shell include each other",
                  "a cycle of 3 folders: Feature, Services, Shell",
              }));
    EXPECT_EQ(layers::concurrentRunsOutsideTheLayer(tree), (std::vector<std::string>{"src/Platform/Shot.cpp:2"}));
}
