#pragma once
// The operator's mouse on a main window: the window shown on the offscreen screen,
// a menu opened from the menu bar and its item clicked where it is drawn, a tool
// button clicked. Include it before anything else that includes <QTest>.
#ifndef QTEST_QPA_MOUSE_HANDLING
#define QTEST_QPA_MOUSE_HANDLING   // clicks reach the windows as the platform delivers them
#endif
#include "platform/testing/pumpuntil.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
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

inline void clickToolButton(QWidget &w, const char *name)
{
    auto *button = w.findChild<QToolButton *>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}
