// Opening and creating the file: what is refused, what is left untouched, and two
// connections working on one file at once.
#include "dbfixture.h"
#include "platform/testing/filerights.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using dispatcherdb::OpenResult;

namespace {

// Builds the connection name from the running test's name and a suffix, for example
// "TwoProgramsWriteAndReadAtOnce-exchange". Qt registers connections by name for the whole
// process, so tests with different names cannot replace each other's connections. It needs a
// running test, because gtest has no current test info outside one.
QString connectionFor(const char *suffix)
{
    return QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())
           + QLatin1Char('-') + QLatin1String(suffix);
}

// Replaces the whole content, since WriteOnly truncates an existing file, and the bytes are
// flushed when f goes out of scope. A failed ASSERT leaves only this helper, and the calling test
// goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Hidden and System are included so that nothing left behind escapes the comparison: on Unix a
// dangling link is listed only with QDir::System. Sorting by name gives the callers a fixed order
// to compare with.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// Makes a valid SQLite database that holds only a table of its own, and returns its bytes. The
// file is removed again, so a caller that checks the folder's entries afterwards finds no trace of
// it.
QByteArray foreignSqliteFile(const QString &folder)
{
    const QString path = folder + QStringLiteral("/foreign.sqlite");
    {
        // The handle and the query must be gone before removeDatabase(), and the connection closed
        // before the bytes are read, so that the file is complete.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("CREATE TABLE notes (text TEXT)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    const QByteArray bytes = fileBytes(path);
    QFile::remove(path);
    return bytes;
}

// Whether another process finds the bytes that SQLite's readers lock held (SQLite's
// shared-lock range starts two bytes past its pending byte at 1 GiB). A connection in
// WAL mode holds it as long as it is open; the check runs in a child process, since a
// process never sees its own locks.
bool anotherProcessSeesAReader(const QString &path)
{
    // The name is encoded before the fork, so the child needs no memory allocation. In a process
    // that may have several threads, the child should make only simple system calls until it
    // exits.
    const QByteArray native = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        struct flock lock {};
        // A write lock conflicts with shared locks as well as exclusive ones, so asking for one
        // reveals a reader. F_GETLK only asks and places nothing. It sets l_type to F_UNLCK if the
        // lock could have been granted, and otherwise describes the lock in the way.
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000002;
        // Together with the start this covers bytes 0x40000002 to 0x400001FF, which is all of
        // SQLite's shared range.
        lock.l_len = 510;
        // The exit code carries the answer: 0 for free, 1 for held, 2 for a failed call. _exit()
        // is used so that the child does not run the parent's exit handlers or flush its buffered
        // output a second time.
        if (fd < 0 || ::fcntl(fd, F_GETLK, &lock) != 0)
            ::_exit(2);
        ::_exit(lock.l_type == F_UNLCK ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return false;
    // Only a normal exit with code 1 counts as a reader. A child that could not open or query the
    // file yields false, as does a failed fork or wait.
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

} // namespace

TEST(DispatcherDbOpen, MissingFileIsAnErrorAndNothingIsCreated)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZoveZuve.db"));
    const QString name = connectionFor("main");
    // SQLite's usual way of opening would make an empty file here, so the test checks the folder
    // as well as the result.
    const OpenResult result = dispatcherdb::open(path, name);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(path)) << result.error.toStdString();
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty()) << folderEntries(dir.path()).join(' ').toStdString();
    // A refused open must not leave its name registered either, and the next call uses the same
    // name.
    EXPECT_FALSE(QSqlDatabase::contains(name));

    // SQLite takes an empty file name as a request for a private temporary database, so an empty
    // path needs its own refusal. There is no path to look for in the message, so only its
    // presence is checked.
    const OpenResult empty = dispatcherdb::open(QString(), name);
    EXPECT_FALSE(empty.ok);
    EXPECT_FALSE(empty.error.isEmpty());
}

// Every kind of content goes through the same steps: write it, try to open it, then check that the
// bytes, the folder and the list of connections are as they were.
TEST(DispatcherDbOpen, FileThatIsNotADispatcherDatabaseIsReportedAndLeftAlone)
{
    QTemporaryDir dir;
    // The pattern is computed, not random, so each run sees the same bytes. They begin 7, 138, 18:
    // for i = 2, 2 * 131 + 7 = 269, and 269 % 251 = 18.
    QByteArray noise(8192, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 131 + 7) % 251);
    // The text has 15 characters, and the length of 16 takes in the terminating zero, which
    // belongs to SQLite's magic string. The file therefore passes for a database until the later
    // header fields are read.
    QByteArray badHeader = QByteArray("SQLite format 3", 16) + noise;
    badHeader[16] = char(0x00); // page size 0: no valid database
    // SQLite reads bytes 16 and 17 together, high byte first, here as 0x0003. Apart from the
    // special value 1, it accepts only powers of two from 512 up, so this header is refused.
    badHeader[17] = char(0x03);
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The foreign database is built while this array is filled, before the first case runs. Its
    // scratch file is already gone when the loop starts to compare the folder's entries.
    const Case cases[] = {
        {"noise", noise},
        {"empty file", QByteArray()},
        {"text file", QByteArray("[Names]\r\nBaz=Program\\DataBase\\ZoveZuve.mdb\r\n")},
        {"database header over noise", badHeader},
        {"another program's database", foreignSqliteFile(dir.path())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("ZoveZuve.db"));
        writeFile(path, c.bytes);
        const QString name = connectionFor("main");
        const OpenResult result = dispatcherdb::open(path, name);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.contains(path)) << result.error.toStdString();
        EXPECT_EQ(fileBytes(path), c.bytes) << "the file was changed";
        // A -wal, -shm or -journal file beside the database would show up here, even if the
        // database file itself kept its bytes.
        EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("ZoveZuve.db")});
        EXPECT_FALSE(QSqlDatabase::contains(name));
        // The next case starts again from an empty folder.
        QFile::remove(path);
    }
}

TEST(DispatcherDbOpen, FolderInsteadOfFileIsAnError)
{
    QTemporaryDir dir;
    // The temporary folder itself is passed as the database path, so the path exists but is no
    // regular file.
    const OpenResult result = dispatcherdb::open(dir.path(), connectionFor("main"));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(dir.path()));
}

TEST(DispatcherDbOpen, CreateRefusesAnExistingFileAndAMissingFolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZoveZuve.db"));
    const QByteArray content("operator's own file");
    writeFile(path, content);
    // The content is no database at all, yet create() must still refuse it: any existing file
    // counts, not only a valid database.
    OpenResult result = dispatcherdb::create(path);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(path));
    EXPECT_EQ(fileBytes(path), content);

    // A dangling link would make the new file appear somewhere else.
    const QString link = dir.filePath(QStringLiteral("link.db"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere.db")), link));
    // An existence check that follows links reports nothing at this path, because the target is
    // missing. The refusal therefore has to notice the link itself.
    EXPECT_FALSE(dispatcherdb::create(link).ok);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere.db"))));

    // create() must not make the parent folder on its way to failing.
    result = dispatcherdb::create(dir.filePath(QStringLiteral("missing/ZoveZuve.db")));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    // The dangling link still stands and is listed thanks to QDir::System. The sort is
    // case-sensitive, so the capital Z comes before the small l.
    EXPECT_EQ(folderEntries(dir.path()),
              (QStringList{QStringLiteral("ZoveZuve.db"), QStringLiteral("link.db")}));
}

TEST(DispatcherDbOpen, NewFileOpensInWalModeWithForeignKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZoveZuve.db"));
    ASSERT_TRUE(dispatcherdb::create(path).ok);
    // Only the database itself is left beside it: no scratch or journal files.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("ZoveZuve.db")});

    const QString name = connectionFor("main");
    ASSERT_TRUE(dispatcherdb::open(path, name).ok);
    {
        // The query and its handle end with this block, so nothing uses the connection when it is
        // opened again under the same name below.
        QSqlQuery q(QSqlDatabase::database(name));
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
        // Unlike WAL mode, which the file remembers, foreign key checking and the busy timeout
        // belong to a single connection. Reading them back here shows that open() has set them on
        // this one.
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA foreign_keys")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA busy_timeout")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), dispatcherdb::BusyTimeoutMs);
    }
    // Opening again under the same name (another database chosen) replaces the connection.
    ASSERT_TRUE(dispatcherdb::open(path, name).ok);
    // With false, database() does not open the connection itself, so isOpen() reports the state
    // that open() left.
    EXPECT_TRUE(QSqlDatabase::database(name, false).isOpen());
    dispatcherdb::close(name);
    EXPECT_FALSE(QSqlDatabase::contains(name));
}

// Two threads stand in for the two programs, each with its own connection to the same file. Qt
// allows a connection to be used only in the thread that created it, so each thread opens and
// closes its own.
TEST(DispatcherDbOpen, TwoProgramsWriteAndReadAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZoveZuve.db"));
    ASSERT_TRUE(dispatcherdb::create(path).ok);
    {
        const QString setup = connectionFor("setup");
        ASSERT_TRUE(dispatcherdb::open(path, setup).ok);
        QSqlQuery q(QSqlDatabase::database(setup));
        // This is the first row of a new table numbered by the database, so its code is 1. The
        // state row below uses that code, since it may not exist without its object.
        ASSERT_TRUE(q.exec(QStringLiteral(
            "INSERT INTO \"Список_счетчиков\" (\"Number\", \"Nk\") VALUES (1234, '0')")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"Сост_сч\" (\"код_сч\") VALUES (1)")));
        // finish() releases the statement before the connection is closed, because q itself lives
        // to the end of the block.
        q.finish();
        dispatcherdb::close(setup);
    }

    constexpr int Rounds = 150;
    std::atomic<int> failures{0};
    std::atomic<bool> writerHoldsLock{false};
    QString firstError;
    std::mutex errorLock;
    // Collects failures from both threads, since a worker can only return early and leave the
    // judgement to the main thread. Only the first text is kept, because later errors may merely
    // follow from it.
    auto fail = [&](const QString &text) {
        std::lock_guard<std::mutex> guard(errorLock);
        if (failures++ == 0)
            firstError = text;
    };

    const QString exchangeName = connectionFor("exchange");
    const QString workstationName = connectionFor("workstation");

    // The exchange program: writes state values, each in a short write transaction,
    // and once holds the write lock for a moment while the other side wants it too.
    std::thread exchange([&] {
        const QString &name = exchangeName;
        const OpenResult opened = dispatcherdb::open(path, name);
        if (!opened.ok)
            return fail(opened.error);
        {
            // The block ends the handle and the queries before close() is called with the name.
            QSqlDatabase db = QSqlDatabase::database(name);
            for (int i = 1; i <= Rounds; ++i) {
                // A new transaction object is made in each round, so every update is committed on
                // its own and the other side can write in between.
                dispatcherdb::WriteTransaction transaction(db);
                QString error;
                if (!transaction.begin(&error))
                    return fail(error);
                QSqlQuery q(db);
                q.prepare(QStringLiteral("UPDATE \"Сост_сч\" SET \"W\" = ?, \"сбои_обмена\" = ? "
                                         "WHERE \"код_сч\" = 1"));
                // Both fields get the same round number in one statement, so the final check can
                // expect 150 in each.
                q.addBindValue(double(i));
                q.addBindValue(i);
                if (!q.exec())
                    return fail(q.lastError().text());
                // In round 75 the update has already run, so the write lock is held when the flag
                // is raised. The pause keeps it for about 100 ms before the commit, and a write
                // from the other side has to wait through that under its busy timeout.
                if (i == Rounds / 2) {
                    writerHoldsLock = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                if (!transaction.commit(&error))
                    return fail(error);
            }
        }
        dispatcherdb::close(name);
    });

    // The workstation: reads the state while adding impulse-input rows.
    std::thread workstation([&] {
        const QString &name = workstationName;
        const OpenResult opened = dispatcherdb::open(path, name);
        if (!opened.ok)
            return fail(opened.error);
        {
            QSqlDatabase db = QSqlDatabase::database(name);
            double lastSeen = 0;
            for (int i = 1; i <= Rounds; ++i) {
                QSqlQuery read(db);
                if (!read.exec(QStringLiteral("SELECT \"W\" FROM \"Сост_сч\" WHERE \"код_сч\" = 1"))
                    || !read.next())
                    return fail(read.lastError().text());
                const double seen = read.value(0).toDouble();
                // The writer stores 1, 2, 3 and so on, so a smaller value than the last would mean
                // an older state was read. An equal value is fine, since the reader may run faster
                // than the writer.
                if (seen < lastSeen)
                    return fail(QStringLiteral("state went back"));
                lastSeen = seen;
                // Ends the read before the insert. An open read would tie this connection to its
                // snapshot, and in WAL mode SQLite refuses to write from a snapshot that another
                // commit has overtaken, without waiting for the busy timeout.
                read.finish();
                QSqlQuery write(db);
                // No transaction is opened, so each insert commits by itself. The round number
                // serves as the key, which keeps the 150 rows distinct.
                write.prepare(QStringLiteral("INSERT INTO \"Список_ИБ\" (\"Код\", \"Number\") VALUES (?, ?)"));
                write.addBindValue(i);
                write.addBindValue(1234);
                if (!write.exec())
                    return fail(write.lastError().text());
                // After the insert of round 75 this side waits for the flag, so that the insert of
                // round 76 is tried while the other side holds the lock or has just released it.
                // The check of failures keeps the loop from spinning forever if the exchange
                // thread stopped before raising the flag.
                if (i == Rounds / 2) {
                    while (!writerHoldsLock && failures == 0)
                        std::this_thread::yield();
                }
            }
        }
        dispatcherdb::close(name);
    });
    // Both threads must have ended before firstError is read without the mutex, and before the
    // local variables they capture by reference go away.
    exchange.join();
    workstation.join();
    ASSERT_EQ(failures, 0) << firstError.toStdString();

    const QString check = connectionFor("check");
    ASSERT_TRUE(dispatcherdb::open(path, check).ok);
    {
        QSqlQuery q(QSqlDatabase::database(check));
        // 150 rows mean that no insert was lost or refused while the other side was writing.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM \"Список_ИБ\"")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), Rounds);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"W\", \"сбои_обмена\" FROM \"Сост_сч\"")) && q.next());
        EXPECT_EQ(q.value(0).toDouble(), double(Rounds));
        EXPECT_EQ(q.value(1).toInt(), Rounds);
    }
    dispatcherdb::close(check);
}

// A file or folder the program may not write: SQLite would open the file read-only
// without a word and make -wal and -shm files beside it, and only the first write
// would fail. The open is refused instead, naming the file (or folder) and the reason,
// and nothing is created.
TEST(DispatcherDbOpen, DatabaseThatCannotBeWrittenIsRefusedAndNothingIsCreated)
{
    struct Case {
        const char *name;
        bool fileReadOnly;
        bool folderReadOnly;
        const char *refused;   // what the message names
    };
    // When both the file and the folder are read-only, the message names the file.
    const Case cases[] = {
        {"file of mode 0444", true, false, "Файл базы данных недоступен для записи: "},
        {"folder of mode 0555", false, true, "Папка базы данных недоступна для записи: "},
        {"both", true, true, "Файл базы данных недоступен для записи: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("DataBase"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/ZoveZuve.db");
        // The database is made and its bytes are kept while everything is still writable, since
        // nothing could be created in a folder of mode 0555.
        ASSERT_TRUE(dispatcherdb::create(path).ok);
        const QByteArray before = fileBytes(path);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.fileReadOnly ? 0444 : 0644), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderReadOnly ? 0555 : 0755), 0);

        const QString name = connectionFor("main");
        OpenResult result;
        {
            // Root passes the permission checks whatever the mode bits say, so the open runs
            // within this object's scope. The skip can only come from the first case, the one
            // whose folder stays writable, and it ends the whole test.
            filerights::PermissionBitsApply asUser;
            if (!c.folderReadOnly && !filerights::permissionBitsCount(folder))
                GTEST_SKIP() << "permission bits cannot be made to count here";
            // Only the result is stored here. The checks wait until the folder is writable again,
            // because QTemporaryDir could not delete the files in a folder of mode 0555.
            result = dispatcherdb::open(path, name);
        }
        ::chmod(QFile::encodeName(folder).constData(), 0755);

        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.startsWith(QString::fromUtf8(c.refused))) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(c.fileReadOnly ? path : folder)) << result.error.toStdString();
        // The reason is compared with the system's own text for EACCES, taken at run time, so the
        // check holds in any locale.
        EXPECT_TRUE(result.error.endsWith(QStringLiteral("(%1)").arg(QString::fromLocal8Bit(std::strerror(EACCES)))))
            << result.error.toStdString();
        EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("ZoveZuve.db")});
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_FALSE(QSqlDatabase::contains(name));
    }
}

// A truncated file fails while SQLite reads the schema: SQLite's own reason reaches the
// message.
TEST(DispatcherDbOpen, TruncatedDatabaseIsReportedWithSqlitesOwnReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZoveZuve.db"));
    ASSERT_TRUE(dispatcherdb::create(path).ok);
    const QByteArray whole = fileBytes(path);
    // With more than 8192 bytes, half of the file is longer than 4096, so the two cuts below
    // differ and each of them really shortens the file.
    ASSERT_GT(whole.size(), 2 * 4096);
    for (const int keep : {4096, int(whole.size() / 2)}) {
        SCOPED_TRACE(keep);
        // writeFile() truncates, so the second cut is made from the saved bytes and not from what
        // the first one left.
        writeFile(path, whole.left(keep));
        const OpenResult result = dispatcherdb::open(path, connectionFor("main"));
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.contains(path)) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QStringLiteral("database disk image is malformed")))
            << result.error.toStdString();
        // That phrase comes from Qt's driver, when bound values do not fit a statement. It would
        // hide the real cause if a failed prepare went unnoticed.
        EXPECT_FALSE(result.error.contains(QStringLiteral("Parameter count mismatch")));
    }
}

// Opening a second connection to a file this process has open must not drop the first
// one's locks (closing any descriptor of the file drops all of the process's POSIX locks
// on it); without them another program could take the file and remove its WAL.
TEST(DispatcherDbOpen, SecondConnectionLeavesTheFirstOnesLocks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZoveZuve.db"));
    ASSERT_TRUE(dispatcherdb::create(path).ok);
    const QString first = connectionFor("first");
    const QString second = connectionFor("second");
    ASSERT_TRUE(dispatcherdb::open(path, first).ok);
    // The lock must be visible before the second connection comes, or the check after it would
    // prove nothing.
    ASSERT_TRUE(anotherProcessSeesAReader(path));
    ASSERT_TRUE(dispatcherdb::open(path, second).ok);
    dispatcherdb::close(second);
    // The second connection has been opened and closed by now, including every descriptor used on
    // the way, and the first one's lock must have survived.
    EXPECT_TRUE(anotherProcessSeesAReader(path));
    {
        // With false the connection is not reopened, so the query shows that the first connection
        // itself still works.
        QSqlQuery q(QSqlDatabase::database(first, false));
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM \"Список_счетчиков\"")) && q.next());
    }
    dispatcherdb::close(first);
    // Once the last connection is closed the bytes are free. This shows that the earlier answers
    // came from the connection's lock and not from something else.
    EXPECT_FALSE(anotherProcessSeesAReader(path));
}
