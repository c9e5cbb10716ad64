#pragma once
// Test helper: the window gallery. A gallery test brings one window of a program into
// one state through its real controls and checks that it shows; with WINDOW_GALLERY_DIR
// set it also saves the window's picture there as `<program>-<WindowClass>[-state].png`.
// Two builds' galleries are compared file by file (scripts/window-gallery), so every
// picture must come out byte for byte the same on each run: fixed data, a fixed clock,
// fixed window sizes, no blinking caret and no temporary path in what the window shows.
#include <QApplication>
#include <QDir>
#include "platform/clock.h"

#include <QAction>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace gallery {

// The wall clock of every picture: a fixed time of day, while pauses and tick counts run
// in real time, as the peers and worker threads the windows wait for do.
class FixedTimeClock : public Clock {
public:
    explicit FixedTimeClock(const QDateTime &time = QDateTime(QDate(2025, 12, 4), QTime(10, 0))) : time_(time) {}
    QDateTime now() const override { return time_; }
    qint64 tickMs() const override { return systemClock().tickMs(); }
    bool sleepMs(int ms, const std::function<bool()> &until = {}) override { return systemClock().sleepMs(ms, until); }

private:
    QDateTime time_;
};

// Where the pictures go; empty when the gallery only checks the windows.
inline QString pictureFolder()
{
    return qEnvironmentVariable("WINDOW_GALLERY_DIR");
}

// A caret that blinks is drawn or not by the moment of the grab: keep it steady.
inline void steadyCaret()
{
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

// Checks that `window` is shown on the screen and, for a gallery run, saves its picture.
// `name` is "<program>-<WindowClass>[-state]".
inline void show(QWidget *window, const QString &name)
{
    ASSERT_NE(window, nullptr) << name.toStdString();
    ASSERT_TRUE(window->isVisible()) << name.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << name.toStdString();
    // Layouts and repaints the showing queued.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const QString folder = pictureFolder();
    if (folder.isEmpty())
        return;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    ASSERT_TRUE(window->grab().save(file, "PNG")) << file.toStdString();
}

// Clicks the button of `bar` that stands for the action with that object name.
inline void clickToolBarButton(QToolBar *bar, const QString &action)
{
    ASSERT_NE(bar, nullptr);
    for (QAction *a : bar->actions())
        if (a->objectName() == action) {
            QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
            return;
        }
    FAIL() << "no tool button for " << action.toStdString();
}

// Once the next modal dialog of type `Dialog` is up (looked for every 20 ms, 30 s at
// most), shows it as `name`, runs `then` on it (it may open the next one) and rejects
// it; `*seen` tells that it came.
template <class Dialog>
void showNextModal(const QString &name, bool *seen, const std::function<void(Dialog *)> &then = {})
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog && ++*tries < 1500)
            return;
        timer->stop();
        timer->deleteLater();
        if (!dialog)
            return;
        *seen = true;
        show(dialog, name);
        if (then)
            then(dialog);
        dialog->reject();
    });
    timer->start(20);
}

// A folder for the test's files. A window that shows a path must show the same one on
// every gallery run, so a gallery run uses a fixed folder under /tmp named by `name` and
// the running test (scripts/window-gallery runs one gallery at a time); an ordinary run
// a temporary one.
class DataFolder {
public:
    explicit DataFolder(const QString &name)
    {
        if (pictureFolder().isEmpty()) {
            temporary_ = std::make_unique<QTemporaryDir>();
            path_ = temporary_->path();
            return;
        }
        path_ = QStringLiteral("/tmp/window-gallery/") + name;
        if (const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info())
            path_ += QLatin1Char('-') + QString::fromLatin1(test->name());
        QDir(path_).removeRecursively();
        QDir().mkpath(path_);
    }
    ~DataFolder()
    {
        if (!temporary_)
            QDir(path_).removeRecursively();
    }
    DataFolder(const DataFolder &) = delete;
    DataFolder &operator=(const DataFolder &) = delete;

    QString path() const { return path_; }
    QString filePath(const QString &relative) const { return QDir(path_).filePath(relative); }

private:
    std::unique_ptr<QTemporaryDir> temporary_;
    QString path_;
};

} // namespace gallery
