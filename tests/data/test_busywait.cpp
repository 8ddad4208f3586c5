#include "busywait.h"
#include "sqlitehandle.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <sqlite3.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

enum class Thread { Main, Worker };

// What one thread saw of its own waiting.
struct Seen
{
    qint64 waitedMs = -1;
    std::uint64_t givenUp = 0; // this thread's count, after less before
};

// Calls of the routine set on the main thread, by the thread that made them.
const std::thread::id mainThread = std::this_thread::get_id();
std::atomic<int> callsOnMain{0};
std::atomic<int> callsElsewhere{0};
void countCall()
{
    ++(std::this_thread::get_id() == mainThread ? callsOnMain : callsElsewhere);
}

// A read of a file another connection holds, on the calling thread, waiting up to `each`.
qint64 readHeldFile(const QString& path, std::chrono::milliseconds each)
{
    const Sqlite::Database db(path, SQLITE_OPEN_READONLY);
    BusyWait::install(db.handle(), each);
    QElapsedTimer elapsed;
    elapsed.start();
    const bool read = Sqlite::firstColumn(db, QStringLiteral("SELECT count(*) FROM t")).has_value();
    return read ? -1 : elapsed.elapsed();
}

} // namespace

Q_DECLARE_METATYPE(Thread)

class TestBusyWait final : public QObject
{
    Q_OBJECT

private slots:
    void aThreadsLimitAndCountAreItsOwn_data();
    void aThreadsLimitAndCountAreItsOwn();
    void theRoutineIsNotRunFromWithinItself();
};

void TestBusyWait::aThreadsLimitAndCountAreItsOwn_data()
{
    QTest::addColumn<Thread>("limited");
    QTest::addColumn<Thread>("waiting");
    QTest::newRow("a worker waits during the main thread's action") << Thread::Main << Thread::Worker;
    QTest::newRow("the main thread waits during a worker's action") << Thread::Worker << Thread::Main;
    QTest::newRow("the main thread waits in its own action") << Thread::Main << Thread::Main;
    QTest::newRow("a worker waits in its own action") << Thread::Worker << Thread::Worker;
}

// One thread holds a limit of 100 ms while one waits up to 900 ms for a held file: the wait is
// cut by the limit only on the limit's thread, and counts, and lets the routine run, only there.
void TestBusyWait::aThreadsLimitAndCountAreItsOwn()
{
    QFETCH(Thread, limited);
    QFETCH(Thread, waiting);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("账本.mdb"));
    Sqlite::Database other(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    QVERIFY(other.execute(QStringLiteral("CREATE TABLE t (x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1)")));
    constexpr auto limit = 100ms;
    constexpr auto each = 900ms;

    // Run on one thread: under the limit if it is the limited one, the read if it is the waiting
    // one; a limited thread that does not read keeps its limit until the other has read.
    auto run = [&](Thread self, std::shared_future<void> otherDone) {
        Seen seen;
        const std::uint64_t before = BusyWait::timesGivenUp();
        std::optional<BusyWaitLimit> held;
        if (self == limited)
            held.emplace(limit);
        if (self == waiting)
            seen.waitedMs = readHeldFile(path, each);
        else
            otherDone.wait();
        held.reset();
        seen.givenUp = BusyWait::timesGivenUp() - before;
        return seen;
    };

    callsOnMain = 0;
    callsElsewhere = 0;
    const BusyWait::WhileWaiting previous = BusyWait::setWhileWaiting(&countCall);
    std::promise<void> mainDone;
    std::promise<void> workerDone;
    std::future<Seen> workerSeen = std::async(std::launch::async, [&] {
        const Seen seen = run(Thread::Worker, mainDone.get_future().share());
        workerDone.set_value();
        return seen;
    });
    const Seen mainSeen = run(Thread::Main, workerDone.get_future().share());
    mainDone.set_value();
    const Seen worker = workerSeen.get();
    QVERIFY(BusyWait::setWhileWaiting(previous) == &countCall);

    const Seen& waiter = waiting == Thread::Main ? mainSeen : worker;
    const Seen& bystander = waiting == Thread::Main ? worker : mainSeen;
    QVERIFY2(waiter.waitedMs >= 0, "the held file was read");
    if (limited == waiting)
        QVERIFY2(waiter.waitedMs < 600, qPrintable(QString::number(waiter.waitedMs)));
    else
        QVERIFY2(waiter.waitedMs >= 800, qPrintable(QString::number(waiter.waitedMs)));
    QCOMPARE(waiter.givenUp, std::uint64_t(1));
    QCOMPARE(bystander.givenUp, std::uint64_t(0));
    // The main thread's routine runs only in the main thread's waits.
    QCOMPARE(callsOnMain.load() > 0, waiting == Thread::Main);
    QCOMPARE(callsElsewhere.load(), 0);
    other.execute(QStringLiteral("ROLLBACK"));
}

namespace {

QString heldPath;
int depth = 0;
int deepest = 0;
int calls = 0;
// A routine that itself meets the held file: its own wait pauses without running it again.
void readHeldFileToo()
{
    ++calls;
    deepest = std::max(deepest, ++depth);
    readHeldFile(heldPath, 30ms);
    --depth;
}

} // namespace

void TestBusyWait::theRoutineIsNotRunFromWithinItself()
{
    QTemporaryDir dir;
    heldPath = dir.filePath(QStringLiteral("账本.mdb"));
    Sqlite::Database other(heldPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    QVERIFY(other.execute(QStringLiteral("CREATE TABLE t (x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1)")));
    const std::uint64_t before = BusyWait::timesGivenUp();
    const BusyWait::WhileWaiting previous = BusyWait::setWhileWaiting(&readHeldFileToo);
    const qint64 waited = readHeldFile(heldPath, 200ms);
    BusyWait::setWhileWaiting(previous);
    QVERIFY(waited >= 0);
    QVERIFY(calls > 0);
    QCOMPARE(deepest, 1);
    // The outer wait and each of the routine's own gave up.
    QCOMPARE(BusyWait::timesGivenUp() - before, std::uint64_t(calls + 1));
    other.execute(QStringLiteral("ROLLBACK"));
}

QTEST_GUILESS_MAIN(TestBusyWait)
#include "test_busywait.moc"
