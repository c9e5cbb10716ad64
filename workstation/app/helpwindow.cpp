/*
 * Shows local help pages in a text browser and holds a message-bus endpoint while the viewer is
 * open, so a close message ends it as its close button does. open() creates the endpoint once and
 * reopens it after closeEvent() has closed it.
 */
#include "workstation/app/helpwindow.h"

#include "platform/messagebus.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(ws::ProgramStarts::HelpWindowCaption);
    resize(800, 600);
    browser_ = new QTextBrowser(this);
    browser_->setOpenExternalLinks(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
}

// Defined here because the header only forward-declares Endpoint, and unique_ptr needs the
// complete type to delete it.
HelpWindow::~HelpWindow() = default;

bool HelpWindow::open(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    browser_->setSource(QUrl::fromLocalFile(path));
    if (!endpoint_) {
        endpoint_ = std::make_unique<winmsg::Endpoint>(ws::ProgramStarts::HelpWindowClass,
                                                       ws::ProgramStarts::HelpWindowCaption);
        // The close is queued so that the handler returns 0 before closeEvent() closes the
        // endpoint it is running on.
        endpoint_->setHandler([this](const winmsg::Message &m) {
            if (m.msg == winmsg::WM_CLOSE)
                QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            return qint64(0);
        });
    }
    if (!endpoint_->isOpen())
        endpoint_->open();
    show();
    raise();
    return true;
}

void HelpWindow::raise()
{
    // Restores a minimized window, which raising alone would not do.
    showNormal();
    QWidget::raise();
    activateWindow();
}

void HelpWindow::closeEvent(QCloseEvent *event)
{
    // A closed viewer is no longer found; the next "Справка" opens it again.
    if (endpoint_)
        endpoint_->close();
    QWidget::closeEvent(event);
}
