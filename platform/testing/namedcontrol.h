#pragma once
// Test helper: a window's control found by the object name its documentation gives it.
// A name that is missing or of another type fails the test at once with the name, where
// a bare findChild would hand the test a null pointer to crash on.
#include <QObject>
#include <QString>
#include <gtest/gtest.h>

template <class Control>
Control *namedControl(const QObject &window, const QString &objectName)
{
    Control *control = window.findChild<Control *>(objectName);
    if (!control)
        ADD_FAILURE() << "no control named " << objectName.toStdString() << " of the asked type";
    return control;
}
