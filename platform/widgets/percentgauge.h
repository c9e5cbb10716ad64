#pragma once
// The progress gauge of the programs' windows: a bar filled from the left with the
// percentage centred on it, drawn light where it stands on the filled part and dark
// where it stands on the empty part, so that it reads at every position.
#include <QColor>
#include <QProgressBar>

class PercentGauge : public QProgressBar {
    Q_OBJECT
public:
    explicit PercentGauge(QWidget *parent = nullptr, const QColor &fill = QColor(0, 0, 128));

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fill_;
};
