/*
 * Installs process-wide test hooks in the constructor (a fixed clock, a server address, a canned
 * web reader and a modal runner) and removes them in the destructor, so a window made by open()
 * runs entirely against them.
 */
#include "mainwindowfixture.h"

#include "clock.h"
#include "http.h"
#include "mainwindow.h"
#include "modal.h"
#include "settings.h"

#include <QDialog>

MainWindowFixture::MainWindowFixture(const LocalDateTime& now)
    : MainWindowFixture(now, std::make_unique<TestLedger>())
{
}

MainWindowFixture::MainWindowFixture(const LocalDateTime& now, std::unique_ptr<TestLedger> ledger)
    : m_ledger(std::move(ledger))
{
    Clock::setFixed(now);
    // A web server address, so the version file has an address the reader below can answer.
    SettingsStore::saveServerSettings({QStringLiteral("http://127.0.0.1:9"), {}, {}, {}});
    Http::setReaderForTests([](const QString& url) {
        // Every other address reads as empty bytes.
        return url.endsWith(QLatin1String("/qelvatro.txt")) ? QByteArray("qelvatro1.1") : QByteArray();
    });
    Modal::setRunnerForTests([this](QDialog* dialog) {
        // Each dialog's class name is recorded before the driver sees it; with no driver the
        // runner returns 0 and the dialog closes at once.
        m_opened << QString::fromLatin1(dialog->metaObject()->className());
        return m_driver ? m_driver(dialog) : 0;
    });
}

MainWindowFixture::~MainWindowFixture()
{
    // The window goes first, while the hooks still stand; a window already destroyed leaves the
    // QPointer null and the delete does nothing.
    delete m_window;
    Modal::setRunnerForTests({});
    Http::setReaderForTests({});
    Clock::setFixed(std::nullopt);
}

MainWindow* MainWindowFixture::open()
{
    m_window = MainWindow::open();
    return m_window;
}
