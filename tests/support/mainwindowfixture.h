#pragma once

#include "localdatetime.h"
#include "testledger.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class MainWindow;
class QDialog;

// A main window over a test ledger: "now" fixed, the version read answered as current, and
// windows opened modally handed to a driver instead of blocking.
class MainWindowFixture final
{
public:
    explicit MainWindowFixture(const LocalDateTime& now);
    MainWindowFixture(const LocalDateTime& now, std::unique_ptr<TestLedger> ledger);
    ~MainWindowFixture();

    TestLedger& ledger() { return *m_ledger; }
    MainWindow* open();
    MainWindow* window() const { return m_window; }
    // Drives the next modal windows; without a driver they close at once.
    void setModalDriver(std::function<int(QDialog*)> driver) { m_driver = std::move(driver); }
    QStringList openedWindows() const { return m_opened; }

private:
    std::unique_ptr<TestLedger> m_ledger;
    QPointer<MainWindow> m_window;
    std::function<int(QDialog*)> m_driver;
    QStringList m_opened;
};
