/*
 * Keeps the full path in path_ and gives the line edit a copy shortened to the present width, made
 * afresh from path_ after a new path or a resize.
 */
#include "platform/widgets/elidedpathfield.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>

ElidedPathField::ElidedPathField(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true);
}

void ElidedPathField::setPath(const QString &path)
{
    path_ = path;
    setToolTip(path);
    showPath();
}

void ElidedPathField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    showPath();
}

void ElidedPathField::showPath()
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect room = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMarginsF margins = textMargins();
    // A little is kept for the cursor and the field's own inner spacing.
    const int width = int(room.width() - margins.left() - margins.right()) - 6;
    // Without a positive width there is nothing to elide to, so the whole path is set.
    setText(width > 0 ? fontMetrics().elidedText(path_, Qt::ElideMiddle, width) : path_);
    setCursorPosition(0);
}
