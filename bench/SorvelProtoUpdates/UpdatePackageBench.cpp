// What checking an update package costs against reading its bytes once: the statement and the
// payload's digest (verifyImage), then the unpacked tree against its MANIFEST, for a package of
// about 150 MB; and one plain SHA-256 read of the same package.

#include "PackageWriter.h"
#include "Updates/UpdateImage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using sorvel::package::PayloadEntry;

// Builds one package of random data in a temporary folder, then times its checks against a single
// hash of the same file. Both benchmarks take the package from one shared instance, made at the
// first request and ahead of the timing loop, so making the key, packing and unpacking are not
// timed. Both report the package size as the bytes of one iteration, which makes their rates
// directly comparable.
struct Package {
    QTemporaryDir folder;
    QString image;
    QString tree;
    QByteArray publicKey;
    qint64 bytes = 0;

    Package() {
        const auto [privatePem, raw] = sorvel::package::makeKey();
        publicKey = raw;

        // Binaries and libraries do not compress much: random bytes, in files of 10 MB.
        QByteArray elf("\x7f" "ELF\x02\x01\x01", 7);
        // Seven bytes and eleven zeros put 62 at offset 18, the machine field of an ELF header;
        // the last 44 zeros bring the file to 64 bytes, the length of a 64-bit ELF header.
        elf.append(QByteArray(11, '\0')).append(char(62)).append(char(0)).append(QByteArray(44, '\0'));
        QList<PayloadEntry> entries{
            {QStringLiteral("SORVEL/bin/SorvelProto"), PayloadEntry::Kind::file, elf, 0755},
            {QStringLiteral("SORVEL/share/sorvel/Info.json"), PayloadEntry::Kind::file,
             QJsonDocument(QJsonObject{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("company.dumo.sorvel")},
                                       {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.0")},
                                       {QStringLiteral("CFBundleVersion"), QStringLiteral("2")}})
                 .toJson(),
             0644}};
        for (int index = 0; index < 15; ++index) {
            QByteArray data(10'000'000, '\0');
            // A fixed seed for each part gives the same data on every run, while the parts differ
            // from one another.
            QRandomGenerator generator(quint32(index + 1));
            // The range is counted in 32-bit words: 10,000,000 / 4 = 2,500,000, with no remainder.
            // A size not divisible by four would keep zeros in its last bytes.
            generator.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
            entries.append({QStringLiteral("SORVEL/libexec/sorvel/part%1").arg(index), PayloadEntry::Kind::file, data, 0755});
        }
        image = folder.path() + QStringLiteral("/SORVEL-2.sorvelpkg");
        sorvel::package::packEntries(entries, privatePem, image, 0);
        tree = sorvel::proto::UpdateImage::unpackNow(image, publicKey, folder.path() + QStringLiteral("/.unpacked"));
        bytes = QFile(image).size();
    }
};

Package& shared() {
    static Package package;
    return package;
}

void VerifyImageAndManifest(benchmark::State& state) {
    Package& package = shared();
    for (auto _ : state) {
        sorvel::proto::UpdateImage::verifyImageNow(package.image, package.publicKey);
        sorvel::proto::UpdateImage::checkTree(package.tree, package.publicKey);
    }
    // Only package bytes count here, although the loop also checks the unpacked tree, so the rate
    // is the cost per byte of package.
    state.SetBytesProcessed(state.iterations() * package.bytes);
}
BENCHMARK(VerifyImageAndManifest)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlainSha256Read(benchmark::State& state) {
    Package& package = shared();
    for (auto _ : state) {
        QFile file(package.image);
        file.open(QIODevice::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        benchmark::DoNotOptimize(hash.result());
    }
    state.SetBytesProcessed(state.iterations() * package.bytes);
}
BENCHMARK(PlainSha256Read)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
