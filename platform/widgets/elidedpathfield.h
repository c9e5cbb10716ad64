#pragma once
// A read-only field that shows a file path: a path longer than the field is elided in
// the middle, so that both its start (the drive or folder it lies in) and its file
// name stay in sight; the whole path is the tooltip and what `path` gives back.
#include <QLineEdit>

class ElidedPathField : public QLineEdit {
public:
    explicit ElidedPathField(QWidget *parent = nullptr);

    void setPath(const QString &path);
    QString path() const { return path_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPath();

    QString path_;
};
