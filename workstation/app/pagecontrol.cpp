/*
 * Paints the tabs of a QTabWidget itself, filling a tab that has a valid colour and making its
 * caption bold; setTabColour stores the colour in the tab's data, where the painting reads it.
 */
#include "workstation/app/pagecontrol.h"

#include <QPainter>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

namespace {

class ColouredTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        for (int i = 0; i < count(); ++i) {
            if (!isTabVisible(i))
                continue;
            QStyleOptionTab option;
            initStyleOption(&option, i);
            p.drawControl(QStyle::CE_TabBarTabShape, option);
            const QColor colour = tabData(i).value<QColor>();
            // Drawn in by 2 pixels, 1 at the bottom, so the fill leaves the tab's border visible.
            const QRect r = option.rect.adjusted(2, 2, -2, -1);
            if (colour.isValid())
                p.fillRect(r, colour);
            QFont bold = font();
            bold.setBold(colour.isValid());
            p.setFont(bold);
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(r, Qt::AlignCenter, tabText(i));
        }
    }
};

} // namespace

PageControl::PageControl(QWidget *parent) : QTabWidget(parent)
{
    // Qt requires the tab bar to be replaced before the first tab is added.
    setTabBar(new ColouredTabBar(this));
}

void PageControl::setTabColour(int index, const QColor &colour)
{
    // An equal colour causes no repainting, so repeated calls cost little.
    if (tabBar()->tabData(index).value<QColor>() == colour)
        return;
    tabBar()->setTabData(index, colour);
    tabBar()->update();
}
