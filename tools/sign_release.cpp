// xinmiao-sign: signs a release folder for the update service.
//
//   xinmiao-sign keygen KEYFILE           makes a new signing key (kept secret,
//                                         never in the repository) and prints
//                                         its public key for XM_UPGRADE_PUBLIC_KEY
//   xinmiao-sign pubkey KEYFILE           prints the public key of KEYFILE
//   xinmiao-sign release FOLDER VERSION KEYFILE
//                                         signs FOLDER/prt, image, config and bin
//                                         and writes FOLDER/modules.ini and
//                                         FOLDER/update.ini
#include <QCoreApplication>
#include <cstdio>
#include <stdexcept>

#include "upgrade/release.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    auto usage = [] {
        std::fputs("usage: xinmiao-sign keygen KEYFILE | pubkey KEYFILE | release FOLDER VERSION KEYFILE\n", stderr);
        return 2;
    };
    try {
        if (a.size() == 2 && a[0] == QStringLiteral("keygen")) {
            const xm::SigningKey k = xm::writeNewKeyFile(a[1]);
            std::printf("%s\n", k.publicKey.toHex().constData());
            return 0;
        }
        if (a.size() == 2 && a[0] == QStringLiteral("pubkey")) {
            std::printf("%s\n", xm::readKeyFile(a[1]).publicKey.toHex().constData());
            return 0;
        }
        if (a.size() == 4 && a[0] == QStringLiteral("release")) {
            const QStringList names = xm::signReleaseFolder(a[1], a[2], xm::readKeyFile(a[3]));
            for (const QString& n : names) std::printf("%s\n", n.toUtf8().constData());
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return usage();
}
