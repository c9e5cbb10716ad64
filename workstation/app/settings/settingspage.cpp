/*
 * Makes the controls the settings pages share, naming each one as it is created and leaving its
 * ownership to the Qt parent; apart from radioGroup, the caller places the control in a layout.
 */
#include "workstation/app/settings/settingspage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

QCheckBox *SettingsPage::checkBox(int number, const QString &caption, QWidget *parent)
{
    return named(new QCheckBox(caption, parent), QStringLiteral("CheckBox%1").arg(number));
}

QLineEdit *SettingsPage::lineEdit(const QString &objectName, QWidget *parent, bool password)
{
    auto *edit = named(new QLineEdit(parent), objectName);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QToolButton *SettingsPage::speedButton(int number, const QString &hint, QWidget *parent)
{
    auto *button = named(new QToolButton(parent), QStringLiteral("SpeedButton%1").arg(number));
    button->setToolTip(hint);
    button->setText(QStringLiteral("..."));
    return button;
}

// The button ids equal the positions in items, so the group's checked id can serve directly as an
// index. The group box owns the buttons, the layout and the returned group, which therefore lives
// only as long as the box. No button starts checked.
QButtonGroup *SettingsPage::radioGroup(const QString &objectName, const QString &title, const QStringList &items,
                                       QWidget *parent, QLayout *into)
{
    auto *box = named(new QGroupBox(title, parent), objectName);
    auto *layout = new QVBoxLayout(box);
    auto *group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], box);
        group->addButton(button, i);
        layout->addWidget(button);
    }
    into->addWidget(box);
    return group;
}
