// Signs update archives for the client download.
//
//   tavrelbook-sign-update keygen SECRET-KEY-FILE
//       makes a key pair: the secret key goes into a new owner-only file (never overwritten),
//       the public key is printed as the line to put under [update] in settings.ini.
//   tavrelbook-sign-update sign SECRET-KEY-FILE ARCHIVE
//       writes ARCHIVE.sig; publish it beside the archive ("web/Tavrelbook软件.zip.sig").
//
// The secret key is read from its file only, never from the command line where `ps` shows it.

#include "updatekeys.h"

#include <QCoreApplication>
#include <QTextStream>
#include <sys/stat.h>

namespace {

int usage()
{
    QTextStream(stderr) << "usage: tavrelbook-sign-update keygen SECRET-KEY-FILE\n"
                           "       tavrelbook-sign-update sign SECRET-KEY-FILE ARCHIVE\n";
    return 2;
}

int fail(const Outcome& outcome)
{
    QTextStream(stderr) << "tavrelbook-sign-update: " << outcome.error << '\n';
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    umask(077);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("keygen")) {
        QByteArray publicKey;
        const Outcome made = UpdateKeys::makeKeyFile(args[1], publicKey);
        if (!made)
            return fail(made);
        QTextStream(stdout) << "publicKey=" << publicKey << '\n';
        return 0;
    }
    if (args.size() == 3 && args[0] == QLatin1String("sign")) {
        const Outcome signedArchive = UpdateKeys::signArchive(args[1], args[2]);
        return signedArchive ? 0 : fail(signedArchive);
    }
    return usage();
}
