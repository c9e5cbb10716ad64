#pragma once
// The operator's mouse and keyboard on the object editor: a left click on a cell of
// one of its grids where the cell is drawn, an entry of the open system-type list
// chosen by typing its first letter, and a click on one of its buttons. The editor
// must be shown for its cells to have their places.
#include "operatormouse.h"
#include "workstation/app/views/objecteditorwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

inline QPoint cellCentre(const QTableWidget *grid, int row, int column)
{
    return grid->visualItemRect(grid->item(row, column)).center();
}

inline void clickCell(QTableWidget *grid, int row, int column)
{
    const QPoint at = cellCentre(grid, row, column);
    ASSERT_TRUE(grid->viewport()->rect().contains(at)) << "cell " << row << ", " << column << " out of view";
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
}

inline void typeFirstLetterOf(QComboBox *list, const QString &entry)
{
    const QString letter = entry.left(1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, letter);
    QApplication::sendEvent(list, &press);
    QApplication::sendEvent(list, &release);
}

inline void clickOk(ObjectEditorWindow &e) { clickWidget(e.okButton()); }
inline void clickCancel(ObjectEditorWindow &e) { clickWidget(e.cancelButton()); }
