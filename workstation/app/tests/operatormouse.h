#pragma once
// The operator's mouse on a main window: the window shown on the offscreen screen,
// a menu opened from the menu bar and its item clicked where it is drawn, a tool
// button clicked. The test program is built with QTEST_QPA_MOUSE_HANDLING, so clicks
// reach the windows as the platform delivers them.
#include "platform/testing/pumpuntil.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// The window on the offscreen screen, as an operator sees it.
inline void showForTheMouse(QMainWindow &w, const QSize &size = QSize(1400, 900))
{
    w.resize(size);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

// The item of `menu` by its object name (empty: the first separator).
inline QAction *menuItemNamed(QMenu *menu, const QString &name)
{
    for (QAction *a : menu->actions())
        if (a->objectName() == name || (name.isEmpty() && a->isSeparator()))
            return a;
    return nullptr;
}

// Opens the menu `title` ("&" marks left out) through the menu bar and clicks its
// item `name` where it is drawn.
inline void clickMenuItem(QMainWindow &w, const QString &title, const char *name)
{
    QMenuBar *bar = w.menuBar();
    QMenu *menu = nullptr;
    for (QAction *a : bar->actions())
        if (QString(a->text()).remove(QLatin1Char('&')) == title)
            menu = a->menu();
    ASSERT_NE(menu, nullptr) << title.toStdString();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(pumpUntil([menu] { return menu->isVisible(); }, 5000));
    QAction *item = menuItemNamed(menu, QString::fromLatin1(name));
    ASSERT_NE(item, nullptr) << name;
    ASSERT_TRUE(item->isEnabled()) << name;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    ASSERT_TRUE(pumpUntil([menu] { return !menu->isVisible(); }, 5000)) << name;
}

// `w` where the operator can click it: the page holding it in front in every tab or page
// control above it, and its window shown. A click through the platform lands on what is
// drawn at its point, so the target must be the one drawn there.
inline void bringIntoView(QWidget *w)
{
    for (QWidget *child = w, *parent = w->parentWidget(); parent; child = parent, parent = parent->parentWidget()) {
        auto *pages = qobject_cast<QStackedWidget *>(parent);
        if (!pages)
            continue;
        if (auto *tabs = qobject_cast<QTabWidget *>(pages->parentWidget()))
            tabs->setCurrentWidget(child);
        else
            pages->setCurrentWidget(child);
    }
    QWidget *window = w->window();
    if (!window->isVisible()) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
}

// A click on `w` (at `at`, default its middle) once it is in view.
inline void clickWidget(QWidget *w, Qt::MouseButton button = Qt::LeftButton, QPoint at = QPoint())
{
    ASSERT_NE(w, nullptr);
    bringIntoView(w);
    QTest::mouseClick(w, button, {}, at);
}

inline void clickToolButton(QWidget &w, const char *name)
{
    auto *button = w.findChild<QToolButton *>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}
