#pragma once
// Opens a menu of the main window's menu bar and clicks one of its items, with the
// mouse, where they are drawn.
#include "platform/testing/pumpuntil.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

// The item of `menu` named `name` (object name or text).
inline QAction *menuItem(QMenu *menu, const QString &name)
{
    for (QAction *a : menu->actions())
        if (a->objectName() == name || a->text() == name)
            return a;
    return nullptr;
}

inline void clickMenuItem(QMainWindow &w, const QString &title, const QString &item)
{
    QMenuBar *bar = w.menuBar();
    QMenu *menu = nullptr;
    for (QAction *a : bar->actions())
        if (a->menu() && QString(a->text()).remove(QLatin1Char('&')) == title)
            menu = a->menu();
    ASSERT_NE(menu, nullptr) << title.toStdString();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(pumpUntil([menu] { return menu->isVisible(); }, 5000)) << title.toStdString();
    QAction *a = menuItem(menu, item);
    ASSERT_NE(a, nullptr) << item.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
}
