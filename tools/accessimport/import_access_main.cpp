// Converts an old Access ledger (Jet 3 or Jet 4, the ACCJZ.mdb of the old program) into a new
// ledger file:
//
//   tavrelbook-import-access ACCESS-FILE NEW-LEDGER
//
// NEW-LEDGER must not exist; nothing is ever overwritten, and ACCESS-FILE is only read. While it
// reads it prints the rows read so far, then the rows of each table, or the reason it stopped
// (on standard error, exit status 1).

#include "accessimport.h"
#include "ledgerschema.h"
#include "oldledger.h"

#include <QCoreApplication>
#include <QTextStream>
#include <csignal>

int main(int argc, char* argv[])
{
    // A file size limit shows as a failed write (no room), not as the end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() != 2 || args[0].startsWith(QLatin1String("--"))) {
        err << "usage: tavrelbook-import-access ACCESS-FILE NEW-LEDGER\n";
        return 2;
    }
    const AccessImportResult result = importAccessLedger(args[0], args[1], [&](std::int64_t rows) {
        out << ConverterOutput::rowsRead.arg(rows) << '\n';
        out.flush();
    });
    if (!result.error.isEmpty()) {
        err << ConverterOutput::failed.arg(result.error) << '\n';
        return 1;
    }
    for (std::size_t t = 0; t < result.rows.size(); ++t)
        out << ConverterOutput::tableRows.arg(Ledger::tables()[t].name).arg(result.rows[t]) << '\n';
    out << ConverterOutput::converted.arg(args[1]) << '\n';
    return 0;
}
