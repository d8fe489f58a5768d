// What an installation costs before the exchange, against the bare work inside it: staging (the
// package verified, unpacked beside the install and checked against its MANIFEST) plus the second
// check of the staged tree right before the exchange, and a plain libarchive extraction of the same
// payload with no check at all. The package is this build's own install tree (`cmake --install`
// into a temporary folder) packed as the next build, as a release packs it. On quit the staging has
// 20 s.

#include "PackageWriter.h"
#include "Updates/UpdateImage.h"
#include "Updates/UpdateInstall.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <stdexcept>

namespace {

// Installs the build into a temporary folder, packs that tree with a fresh key, and times three
// ways of handling the package: staging with a second check, the second check alone, and a bare
// extraction. The shared instance is made once, before the first timing loop, and its tree size
// and file count feed the common report. Each benchmark removes what it unpacked, so the next one
// does not start on its leftovers. The bare extraction chains two libarchive readers, the inner
// one pulling its input out of the outer one.
struct Install {
    QTemporaryDir folder;
    QString tree;
    QString image;
    QString target;
    QByteArray publicKey;
    qint64 treeBytes = 0;
    qint64 files = 0;

    Install() {
        const QString root = folder.path() + QStringLiteral("/root");
        QProcess install;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // CMake puts DESTDIR in front of the install prefix, so the prefix /SORVEL lands in
        // root/SORVEL and the system's own /SORVEL is not touched.
        environment.insert(QStringLiteral("DESTDIR"), root);
        install.setProcessEnvironment(environment);
        install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        install.setStandardOutputFile(QProcess::nullDevice());
        install.start(QStringLiteral(SORVEL_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(SORVEL_BINARY_DIR), QStringLiteral("--prefix"),
                       QStringLiteral("/SORVEL")});
        // The wait, at most five minutes, comes first because the exit code means something only
        // once the process has finished; it also returns false when cmake could not start.
        if (!install.waitForFinished(300000) || install.exitCode() != 0) throw std::runtime_error("cmake --install failed");
        tree = root + QStringLiteral("/SORVEL");
        QDirIterator walk(tree, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            treeBytes += walk.nextFileInfo().size();
            ++files;
        }

        const auto [privatePem, raw] = sorvel::package::makeKey();
        publicKey = raw;
        const QString key = folder.path() + QStringLiteral("/key.pem");
        QFile keyFile(key);
        if (!keyFile.open(QIODevice::WriteOnly) || keyFile.write(privatePem) != privatePem.size())
            throw std::runtime_error("cannot write the key");
        // A full count from write() may still sit in the file's buffer. Closing flushes it before
        // pack() is given the key by its path.
        keyFile.close();
        image = folder.path() + QStringLiteral("/SORVEL-2.sorvelpkg");
        sorvel::package::PackOptions options;
        options.build = 2;
        sorvel::package::pack(tree, key, image, options);
        target = folder.path() + QStringLiteral("/opt/sorvel");
        QDir().mkpath(target);
    }
};

Install& shared() {
    static Install install;
    return install;
}

void report(benchmark::State& state, const Install& install) {
    // The rate is based on unpacked bytes for all three benchmarks, each counted once per
    // iteration even where the tree is gone through more than once.
    state.SetBytesProcessed(state.iterations() * install.treeBytes);
    state.counters["files"] = double(install.files);
    state.counters["tree_MB"] = double(install.treeBytes) / 1e6;
    state.counters["package_MB"] = double(QFile(install.image).size()) / 1e6;
}

void StageAndCheckAgain(benchmark::State& state) {
    Install& install = shared();
    for (auto _ : state) {
        const sorvel::proto::UpdateStaged staged =
            sorvel::proto::UpdateInstall::stageNow(install.image, install.target, install.publicKey);
        sorvel::proto::UpdateImage::checkTree(staged.app, install.publicKey);
        state.PauseTiming();
        // Removes the folder that holds the staged app, not just the app, so that each iteration
        // stages afresh. Timing is paused because the deletion is no part of an installation.
        QDir(QFileInfo(staged.app).absolutePath()).removeRecursively();
        state.ResumeTiming();
    }
    report(state, install);
}
BENCHMARK(StageAndCheckAgain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The check right before the exchange alone, on one staged copy.
void CheckAgainOnly(benchmark::State& state) {
    Install& install = shared();
    // Staged ahead of the loop, so only the repeated check is timed.
    const sorvel::proto::UpdateStaged staged =
        sorvel::proto::UpdateInstall::stageNow(install.image, install.target, install.publicKey);
    for (auto _ : state) sorvel::proto::UpdateImage::checkTree(staged.app, install.publicKey);
    QDir(QFileInfo(staged.app).absolutePath()).removeRecursively();
    report(state, install);
}
BENCHMARK(CheckAgainOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Frees its libarchive handle on every way out, exceptions included. In plainExtraction the inner
// reader is declared after the outer one and so is freed first, while the source it reads from
// still exists.
struct Reader {
    archive* handle = archive_read_new();
    ~Reader() { archive_read_free(handle); }
};

// Feeds the package's payload member to the inner reader.
la_ssize_t readMember(archive*, void* outer, const void** buffer) {
    // libarchive uses the returned pointer after this function has returned, so the block cannot
    // be an ordinary local; each call overwrites the previous 64 KiB.
    static thread_local char block[1 << 16];
    *buffer = block;
    // Zero at the end of the member tells the inner reader that its input has ended; a negative
    // result reports an error.
    return archive_read_data(static_cast<archive*>(outer), block, sizeof block);
}

void plainExtraction(const QString& image, const QString& into) {
    Reader outer;
    archive_read_support_format_tar(outer.handle);
    if (archive_read_open_filename(outer.handle, QFile::encodeName(image).constData(), 1 << 16) != ARCHIVE_OK)
        throw std::runtime_error("cannot open the package");
    archive_entry* entry = nullptr;
    // Stops right after the payload's header, which leaves the outer reader at the start of that
    // member's data, where readMember picks up.
    while (archive_read_next_header(outer.handle, &entry) == ARCHIVE_OK &&
           qstrcmp(archive_entry_pathname(entry), "payload.tar.xz") != 0) {
    }
    Reader inner;
    archive_read_support_filter_xz(inner.handle);
    archive_read_support_format_tar(inner.handle);
    if (archive_read_open(inner.handle, outer.handle, nullptr, &readMember, nullptr) != ARCHIVE_OK)
        throw std::runtime_error("cannot open the payload");
    archive* disk = archive_write_disk_new();
    archive_write_disk_set_options(disk, ARCHIVE_EXTRACT_PERM);
    const QByteArray prefix = QFile::encodeName(into) + '/';
    int result = ARCHIVE_OK;
    while ((result = archive_read_next_header(inner.handle, &entry)) == ARCHIVE_OK) {
        // Entry names are relative to the archive, so the target folder goes in front; without it
        // they would resolve against the working directory.
        archive_entry_set_pathname(entry, (prefix + archive_entry_pathname(entry)).constData());
        // Breaking here leaves result at ARCHIVE_OK, which is not ARCHIVE_EOF, so a failed entry
        // also reaches the throw below.
        if (archive_read_extract2(inner.handle, entry, disk) != ARCHIVE_OK) break;
    }
    // This handle has no Reader around it, so it is freed before the throw can leave the function.
    // Freeing also closes the writer, which applies the directory permissions it had put off.
    archive_write_free(disk);
    if (result != ARCHIVE_EOF) throw std::runtime_error("the payload did not extract");
}

void PlainLibarchiveExtraction(benchmark::State& state) {
    Install& install = shared();
    const QString into = install.folder.path() + QStringLiteral("/opt/plain");
    for (auto _ : state) {
        QDir().mkpath(into);
        plainExtraction(install.image, into);
        state.PauseTiming();
        QDir(into).removeRecursively();
        state.ResumeTiming();
    }
    report(state, install);
}
BENCHMARK(PlainLibarchiveExtraction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
