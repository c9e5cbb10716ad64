#pragma once
// SettingsPage: one page of the settings dialog. A page shows its part of the dialog's
// form (ws::OptionsForm) and reads it back for OK; the rules stay in ws::SettingsDialogModel.
// Also the control makers the pages share: each control gets its object name (the name
// tests and stored layouts know it by) as it is made.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QLayout;
class QLineEdit;
class QToolButton;

namespace ws { struct OptionsForm; }

// The choosers the settings dialog opens (a file, a folder, a colour); tests replace them.
using FileChooser = std::function<QString(const QString &title, const QString &folder, const QString &filter)>;
using FolderChooser = std::function<QString(const QString &folder)>;
using ColourChooser = std::function<QColor(const QColor &initial)>;

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Each page says what it shows and reads back; a page whose settings take effect
    // at once keeps nothing in the form and says so.
    virtual void showForm(const ws::OptionsForm &form) = 0;
    virtual void readForm(ws::OptionsForm &form) const = 0;

protected:
    template <typename W>
    static W *named(W *widget, const QString &objectName)
    {
        widget->setObjectName(objectName);
        return widget;
    }
    // "CheckBox<number>".
    static QCheckBox *checkBox(int number, const QString &caption, QWidget *parent);
    static QLineEdit *lineEdit(const QString &objectName, QWidget *parent, bool password = false);
    // A small "..." button, "SpeedButton<number>".
    static QToolButton *speedButton(int number, const QString &hint, QWidget *parent);
    // A group box of radio buttons with ids 0, 1, ... in `items` order, added to `into`.
    static QButtonGroup *radioGroup(const QString &objectName, const QString &title, const QStringList &items,
                                    QWidget *parent, QLayout *into);
};
