#pragma once
// The help viewer: the help pages (HTML under Help/) in a window of this program,
// reachable on the message bus as "HH Parent" / "Справочная система: Вельтрано" so
// that the close of the workstation can close it as it closes any help viewer.
#include "workstation/core/programstarts.h"

#include <QWidget>
#include <memory>

class QTextBrowser;
namespace winmsg {
class Endpoint;
}

class HelpWindow : public QWidget, public ws::HelpViewer {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);
    ~HelpWindow() override;

    bool open(const QString &path) override;
    void raise() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QTextBrowser *browser_ = nullptr;
    std::unique_ptr<winmsg::Endpoint> endpoint_;
};
