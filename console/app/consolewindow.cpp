#include "console/app/consolewindow.h"

#include "console/app/aboutbox.h"
#include "console/app/displayview.h"
#include "console/core/keycodes.h"
#include "console/core/keyqueue.h"
#include "console/core/rdlcdthread.h"
#include "platform/clock.h"
#include "platform/inifile.h"
#include "platform/messagebus.h"
#include "platform/numformat.h"
#include "platform/prompter.h"
#include "protocol/messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace console {

const char *const ConsoleWindow::Caption = "Пульт Дравел-ВУ";

namespace {

constexpr int PanelWidth = 470;
constexpr int PanelHeight = 300;
constexpr int LinkPanelHeight = 175;
constexpr int TableWidth = 277;
constexpr int WorkstationWaitMs = 8000;
const QString Ethernet = QStringLiteral("ETHERNET");

const char *const RowNames[] = {"W,Гкал/ч", "G1,м3/ч", "G2,м3/ч", "G3,м3/ч", "t1,гр.С", "t2,гр.С",
                                "t3,гр.С", "t4,гр.С", "P1,атм",  "P2,атм",  "P3,атм"};
const char *const Headings[] = {"Параметр", "Значение", "Минимум", "Максимум", "Состояние"};

QIcon panelIcon(const QColor &color)
{
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(QColor(0x87, 0xCE, 0xEB));
    g.setPen(Qt::darkBlue);
    g.drawRoundedRect(2, 4, 28, 24, 4, 4);
    g.setBrush(color);
    g.drawRect(6, 8, 20, 8);
    return QIcon(p);
}

template <typename W> W *place(W *w, int x, int y, int width, int height)
{
    w->setGeometry(x, y, width, height);
    return w;
}

QLabel *label(QWidget *parent, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->move(x, y);
    l->adjustSize();
    return l;
}

} // namespace

ConsoleWindow::ConsoleWindow(const QString &iniPath, const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), iniPath_(iniPath), arguments_(arguments), number_(std::make_shared<DeviceNumber>())
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QString::fromUtf8(Caption));
    sync_ = std::make_unique<SyncConsoleView>(*this, this);
    link_.setNet(&net_);
    images_ = {panelIcon(QColor(0x30, 0xC0, 0x30)), panelIcon(QColor(0xC0, 0xDC, 0xC0))};

    // "О программе" in the window's own menu.
    auto *about = new QAction(QStringLiteral("О программе"), this);
    connect(about, &QAction::triggered, this, [this] { WMSysCommand(AboutCommand); });
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(about);

    auto *client = new QWidget(this);
    setCentralWidget(client);
    leftGroup_ = place(new QWidget(client), 0, 0, PanelWidth, PanelHeight + LinkPanelHeight);
    buildFrontPanel();
    buildLinkPanel();
    buildTable();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &ConsoleWindow::Timer1Timer);

    // Display font: 16 at 96 pixels per logical inch, else 20.
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setBold(true);
    const QScreen *screen = QGuiApplication::primaryScreen();
    font.setPointSize(screen && qRound(screen->logicalDotsPerInchX()) == 96 ? 16 : 20);
    RichEdit3->setFont(font);

    // The COM port map comes with the settings file.
    IniFile ini(iniPath_);
    ini.reload();
    link_.comPorts().load(ini);
    FillPortList();
    layOut();
}

ConsoleWindow::~ConsoleWindow()
{
    qApp->removeEventFilter(this);
    if (reader_) {
        reader_->requestInterruption();
        while (ReaderThreadCount > 0 || reader_->isRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        delete reader_;
    }
}

void ConsoleWindow::buildFrontPanel()
{
    Panel1 = place(new QFrame(leftGroup_), 0, 0, PanelWidth, PanelHeight);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setAutoFillBackground(true);
    QPalette sky = Panel1->palette();
    sky.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));
    Panel1->setPalette(sky);

    // The device's face: a darker plate with the display window.
    auto *plate = place(new QFrame(Panel1), 20, 20, PanelWidth - 40, 210);
    plate->setObjectName(QStringLiteral("Plate"));
    plate->setStyleSheet(QStringLiteral("#Plate { background: #3d5a80; border: 2px solid #1d2d44; border-radius: 8px; }"));

    RichEdit3 = place(new QTextEdit(Panel1), 50, 36, PanelWidth - 100, 74);
    RichEdit3->setObjectName(QStringLiteral("RichEdit3"));
    RichEdit3->setReadOnly(true);
    RichEdit3->setUndoRedoEnabled(false);   // rewritten at every poll: no history to keep
    RichEdit3->setEnabled(false);
    RichEdit3->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichEdit3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette green = RichEdit3->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        green.setColor(group, QPalette::Base, QColor(0xC0, 0xDC, 0xC0));
        green.setColor(group, QPalette::Text, Qt::black);
    }
    RichEdit3->setPalette(green);

    lbNumberVu = place(new QLabel(QStringLiteral("№"), Panel1), 50, 116, 300, 20);
    lbNumberVu->setObjectName(QStringLiteral("lbNumberVu"));
    QFont arial(QStringLiteral("Arial"));
    arial.setBold(true);
    arial.setPointSize(10);
    lbNumberVu->setFont(arial);
    lbNumberVu->setStyleSheet(QStringLiteral("color: white;"));

    struct KeyButton {
        QToolButton **button;
        const char *name, *hint, *glyph;
        uint8_t code;
    };
    const KeyButton keys[] = {
        {&SpeedButton28, "SpeedButton28", "Отмена", "Отм", KeyCancel},
        {&SpeedButton29, "SpeedButton29", "Вверх", "▲", KeyUp},
        {&SpeedButton30, "SpeedButton30", "Вниз", "▼", KeyDown},
        {&SpeedButton31, "SpeedButton31", "Влево", "◄", KeyLeft},
        {&SpeedButton32, "SpeedButton32", "Вправо", "►", KeyRight},
        {&SpeedButton33, "SpeedButton33", "Ввод", "Ввод", KeyEnter},
    };
    int x = 45;
    for (const KeyButton &k : keys) {
        QToolButton *b = place(new QToolButton(Panel1), x, 152, 58, 58);
        b->setObjectName(QString::fromLatin1(k.name));
        b->setToolTip(QString::fromUtf8(k.hint));
        b->setText(QString::fromUtf8(k.glyph));
        b->setAutoRaise(true);
        b->setStyleSheet(QStringLiteral(
            "QToolButton { background: #e0e1dd; border: 2px solid #1d2d44; border-radius: 29px; font: bold 14px; }"
            "QToolButton:pressed, QToolButton:checked { background: #98c1d9; }"));
        b->setFocusPolicy(Qt::NoFocus);
        *k.button = b;
        const uint8_t code = k.code;
        connect(b, &QToolButton::clicked, this, [this, b, code] { keyButtonClicked(b, code); });
        x += 64;
    }

    SpeedButton2 = place(new QToolButton(Panel1), 10, PanelHeight - 36, 150, 26);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("Параметры связи"));
    SpeedButton2->setCheckable(true);
    connect(SpeedButton2, &QToolButton::toggled, this, [this] { layOut(); });
    SpeedButton1 = place(new QToolButton(Panel1), PanelWidth - 50, PanelHeight - 36, 40, 26);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral(">>"));
    SpeedButton1->setCheckable(true);
    SpeedButton1->setVisible(false);
    connect(SpeedButton1, &QToolButton::toggled, this, [this] { layOut(); });
}

void ConsoleWindow::buildLinkPanel()
{
    GroupBox3 = place(new QGroupBox(QStringLiteral("Параметры связи"), leftGroup_), 0, PanelHeight, PanelWidth,
                      LinkPanelHeight);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto named = [](QWidget *w, const char *name, const char *hint = nullptr) {
        w->setObjectName(QString::fromLatin1(name));
        if (hint)
            w->setToolTip(QString::fromUtf8(hint));
    };
    label(GroupBox3, QStringLiteral("Порт:"), 10, 28);
    Port = place(new QComboBox(GroupBox3), 80, 24, 110, 24);
    named(Port, "Port", "Имя порта связи");
    label(GroupBox3, QStringLiteral("Скорость:"), 200, 28);
    Boud = place(new QComboBox(GroupBox3), 265, 24, 85, 24);
    named(Boud, "Boud", "Скорость связи в бодах");
    Boud->addItems({"9600", "19200", "38400", "76800", "115200"});
    label(GroupBox3, QStringLiteral("Протокол:"), 10, 60);
    Protocols = place(new QComboBox(GroupBox3), 80, 56, 110, 24);
    named(Protocols, "Protocols", "Протокол связи");
    Protocols->setEnabled(false);
    label(GroupBox3, QStringLiteral("Модем:"), 200, 60);
    ComboBox1 = place(new QComboBox(GroupBox3), 265, 56, 85, 24);
    named(ComboBox1, "ComboBox1");
    ComboBox1->addItems({QStringLiteral("Нет"), QStringLiteral("ZYXEL"), QStringLiteral("GSM"), QStringLiteral("ACORP")});
    label(GroupBox3, QStringLiteral("Телефон:"), 10, 92);
    Edit1 = place(new QLineEdit(GroupBox3), 80, 88, 150, 24);
    named(Edit1, "Edit1");
    label(GroupBox3, QStringLiteral("Адрес:"), 240, 92);
    Adr = place(new QLineEdit(GroupBox3), 285, 88, 65, 24);
    named(Adr, "Adr");
    connect(Adr, &QLineEdit::textChanged, this, [this](const QString &t) { number_->set(t); });
    CheckBox1 = place(new QCheckBox(QStringLiteral("Ввод адреса"), GroupBox3), 10, 124, 140, 24);
    named(CheckBox1, "CheckBox1");
    CheckBox1->setChecked(true);
    BitBtn1 = place(new QPushButton(QStringLiteral("Связь"), GroupBox3), 360, 22, 100, 28);
    named(BitBtn1, "BitBtn1");
    BitBtn3 = place(new QPushButton(QStringLiteral("Выход"), GroupBox3), 360, 56, 100, 28);
    named(BitBtn3, "BitBtn3");
    connect(BitBtn1, &QPushButton::clicked, this, &ConsoleWindow::ConnectClick);
    connect(BitBtn3, &QPushButton::clicked, this, &ConsoleWindow::ExitClick);

    Panel2 = place(new QFrame(GroupBox3), 4, 52, PanelWidth - 8, LinkPanelHeight - 56);
    named(Panel2, "Panel2");
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setAutoFillBackground(true);
    label(Panel2, QStringLiteral("IP адрес:"), 6, 10);
    LabeledEdit1 = place(new QLineEdit(Panel2), 76, 6, 140, 24);
    named(LabeledEdit1, "LabeledEdit1");
    label(Panel2, QStringLiteral("Порт:"), 226, 10);
    LabeledEdit2 = place(new QLineEdit(Panel2), 266, 6, 70, 24);
    named(LabeledEdit2, "LabeledEdit2");
    label(Panel2, QStringLiteral("Протокол:"), 6, 42);
    cbProtocol = place(new QComboBox(Panel2), 76, 38, 80, 24);
    named(cbProtocol, "cbProtocol");
    cbProtocol->addItems({QStringLiteral("UDP"), QStringLiteral("TCP")});
    cbProtocol->setCurrentIndex(1);
    auto *zunet = label(Panel2, QStringLiteral("№ ZUNET:"), 6, 74);
    LabeledEdit3 = place(new QLineEdit(Panel2), 76, 70, 80, 24);
    named(LabeledEdit3, "LabeledEdit3");
    zunet->setVisible(false);
    LabeledEdit3->setVisible(false);
    BitBtn2 = place(new QPushButton(QStringLiteral("Связь"), Panel2), 356, 4, 100, 28);
    named(BitBtn2, "BitBtn2");
    BitBtn4 = place(new QPushButton(QStringLiteral("Выход"), Panel2), 356, 38, 100, 28);
    named(BitBtn4, "BitBtn4");
    connect(BitBtn2, &QPushButton::clicked, this, &ConsoleWindow::ConnectClick);
    connect(BitBtn4, &QPushButton::clicked, this, &ConsoleWindow::ExitClick);
    Panel2->setVisible(false);
    connect(LabeledEdit1, &QLineEdit::textChanged, this, [this](const QString &t) { LinkIpAddress = t; });
    connect(LabeledEdit2, &QLineEdit::textChanged, this, [this](const QString &t) {
        bool ok = false;
        const int v = t.toInt(&ok);
        if (ok)
            LinkPort = v;
    });
    connect(Port, &QComboBox::currentIndexChanged, this, [this] {
        if (shown_)
            PortChange();
    });
}

void ConsoleWindow::buildTable()
{
    rightGroup_ = place(new QGroupBox(centralWidget()), PanelWidth + 5, 0, TableWidth - 5, PanelHeight);
    StringGrid10 = place(new QTableWidget(12, 5, rightGroup_), 4, 8, TableWidth - 13, PanelHeight - 14);
    StringGrid10->setObjectName(QStringLiteral("StringGrid10"));
    StringGrid10->horizontalHeader()->setVisible(false);
    StringGrid10->verticalHeader()->setVisible(false);
    StringGrid10->setEnabled(false);
    StringGrid10->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid10->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int widths[] = {58, 50, 60, 62, 34};
    for (int c = 0; c < 5; ++c)
        StringGrid10->setColumnWidth(c, widths[c]);
    for (int r = 0; r < 12; ++r) {
        StringGrid10->setRowHeight(r, 23);
        for (int c = 0; c < 5; ++c)
            StringGrid10->setItem(r, c, new QTableWidgetItem());
    }
    QFont small = StringGrid10->font();
    small.setPointSize(8);
    StringGrid10->setFont(small);
}

void ConsoleWindow::layOut()
{
    const bool linkOpen = SpeedButton2->isChecked();
    const bool tableOpen = SpeedButton1->isChecked();
    GroupBox3->setVisible(linkOpen);
    rightGroup_->setVisible(tableOpen);
    const int height = linkOpen ? PanelHeight + LinkPanelHeight + 45 : PanelHeight + 40;
    const int width = PanelWidth + (tableOpen ? 282 : 5);
    setFixedSize(width, height);
}

// --- Ports, settings, command line ------------------------------------------------------

void ConsoleWindow::FillPortList()
{
    const QSignalBlocker block(Port);
    Port->clear();
    for (const int n : link_.comPorts().existingPorts())
        Port->addItem(QStringLiteral("COM%1").arg(n));
    Port->addItem(Ethernet);
    EthernetItemIndex = Port->count() - 1;
}

void ConsoleWindow::ParseCommandLine()
{
    const ConsoleCommandLine c = console::ParseCommandLine(arguments_);
    const QSignalBlocker block(Port);
    if (c.port) {
        link_.EthernetMode = c.ethernetMode;
        const int i = Port->findText(*c.port, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0)
            Port->setCurrentIndex(i);
    }
    if (c.deviceNumber)
        Adr->setText(*c.deviceNumber);
    if (c.speed) {
        const int i = Boud->findText(*c.speed, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0)
            Boud->setCurrentIndex(i);
    }
    if (c.ipAddress) {
        LabeledEdit1->setText(*c.ipAddress);
        LinkIpAddress = *c.ipAddress;
    }
    if (c.tcpPort) {
        LabeledEdit2->setText(QString::number(*c.tcpPort));
        LinkPort = *c.tcpPort;
    }
    if (c.telephone)
        Edit1->setText(*c.telephone);
    if (c.modemType && *c.modemType >= 0 && *c.modemType < ComboBox1->count())
        ComboBox1->setCurrentIndex(*c.modemType);
    if (!c.stoppedEarly && link_.EthernetMode)
        Port->setCurrentIndex(EthernetItemIndex);
}

void ConsoleWindow::LoadWindowPlacement()
{
    layOut();
    QSettings reg(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Zori"), QStringLiteral("Orvenik"));
    reg.beginGroup(QStringLiteral("Size"));
    move(reg.value(QStringLiteral("Left"), 10).toInt(), reg.value(QStringLiteral("Top"), 10).toInt());
}

void ConsoleWindow::SaveWindowPlacement()
{
    QSettings reg(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Zori"), QStringLiteral("Orvenik"));
    reg.beginGroup(QStringLiteral("Size"));
    const Qt::WindowStates state = windowState();
    if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        reg.setValue(QStringLiteral("Width"), width());
        reg.setValue(QStringLiteral("Heigth"), height());
        reg.setValue(QStringLiteral("Left"), x());
        reg.setValue(QStringLiteral("Top"), y());
    }
    reg.setValue(QStringLiteral("WinState"), state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0);
    reg.sync();
    if (reg.status() != QSettings::NoError)
        prompter().message(QString::fromUtf8(Caption), QStringLiteral("Ошибка работы с реестром"), Prompter::Critical);
}

qint64 ConsoleWindow::deviceNumberForMessages() const
{
    // An empty or non-numeric number field gives 0; the start goes on.
    bool ok = false;
    const quint32 n = Adr->text().trimmed().toUInt(&ok);
    return ok ? qint64(n) : 0;
}

void ConsoleWindow::postExchangePause(int wParam)
{
    const QString wsClass = QString::fromUtf8(protocol::MainWindowClass);
    const QString wsCaption = QString::fromUtf8(protocol::WorkstationCaption);
    winmsg::postMessage(wsClass, wsCaption, protocol::WM_EXCHANGE_PAUSE, wParam, deviceNumberForMessages() << 16);
}

void ConsoleWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    if (!autoStart)
        return;
    // After the window is on screen, as the first show's work waits and connects.
    QTimer::singleShot(0, this, [this] {
        FormActivate();
        FormShow();
    });
}

void ConsoleWindow::FormShow()
{
    LoadSettings();
    LoadWindowPlacement();
    ClearDisplay();
    ParseCommandLine();
    const QString wsClass = QString::fromUtf8(protocol::MainWindowClass);
    const QString wsCaption = QString::fromUtf8(protocol::WorkstationCaption);
    if (winmsg::findWindow(wsClass, wsCaption)) {
        postExchangePause(protocol::PausePolling);
        // The window is up meanwhile and takes the operator's clicks; a reconnect asked
        // for now is the one that follows the wait.
        const UserInputInWaits clicksTaken;
        startWaiting_ = true;
        currentClock().sleepMs(WorkstationWaitMs);
        startWaiting_ = false;
    }
    PortChange();
}

void ConsoleWindow::LoadSettings()
{
    QString error;
    if (!console::LoadSettings(iniPath_, settings_, &error))
        prompter().message(QString::fromUtf8(Caption), QStringLiteral("Ошибка чтения ini файла\n") + error,
                           Prompter::Critical);
    {
        const QSignalBlocker block(Port);
        if (settings_.nPort >= 0 && settings_.nPort < Port->count())
            Port->setCurrentIndex(settings_.nPort);
        if (settings_.Boudrate >= 0 && settings_.Boudrate < Boud->count())
            Boud->setCurrentIndex(settings_.Boudrate);
        LinkIpAddress = settings_.IPadr;
        LinkPort = settings_.TcpPort;
        LabeledEdit1->setText(LinkIpAddress);
        LabeledEdit2->setText(QString::number(LinkPort));
        SpeedButton1->setChecked(settings_.Tabl);
        SpeedButton2->setChecked(settings_.Connect);
    }
}

void ConsoleWindow::FormActivate()
{
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
}

bool ConsoleWindow::readerRunning() const
{
    return ReaderThreadCount > 0 || (reader_ && reader_->isRunning());
}

void ConsoleWindow::stopReader()
{
    if (!reader_)
        return;
    reader_->requestInterruption();
    exitRequested_ = false;
    while (readerRunning() && (closing_ || !exitRequested_))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void ConsoleWindow::PortChange()
{
    static bool inside = false;
    if (inside || closing_ || startWaiting_)
        return;
    inside = true;
    stopReader();
    const bool leaving = exitRequested_;
    inside = false;
    if (leaving)
        return;
    ShowPortPanel();
    StartReaderThread();
}

void ConsoleWindow::ShowPortPanel()
{
    link_.EthernetMode = Port->currentIndex() == EthernetItemIndex;
    Panel2->setVisible(link_.EthernetMode);
}

void ConsoleWindow::StartReaderThread()
{
    if (reader_) {
        reader_->wait();
        delete reader_;
        reader_ = nullptr;
    }
    ReaderSettings s;
    s.portName = Port->currentText();
    s.speedText = Boud->currentText();
    s.modemType = ComboBox1->currentIndex();
    s.telephone = Edit1->text();
    s.deviceNumber = Adr->text();
    link_.LinkIpAddress = LinkIpAddress;
    link_.LinkPort = LinkPort;
    link_.NetProtocol = cbProtocol->currentIndex();
    number_->set(Adr->text());
    reader_ = new RDLcdThread(link_, *sync_, s, number_);
    reader_->start(QThread::LowPriority);
}

void ConsoleWindow::ConnectClick()
{
    PortChange();
    LastKey = 0;
}

void ConsoleWindow::ExitClick()
{
    exitRequested_ = true;
    net_.closeTcp();
    close();
}

void ConsoleWindow::closeEvent(QCloseEvent *event)
{
    if (closed_) {
        event->accept();
        return;
    }
    if (closing_) {
        event->ignore();
        return;
    }
    closing_ = true;
    FormClose();
    closed_ = true;
    event->accept();
}

void ConsoleWindow::FormClose()
{
    stopReader();
    if (reader_) {
        reader_->wait();
        delete reader_;
        reader_ = nullptr;
    }
    if (link_.ModemAnswered)
        HangUpModem(link_);
    link_.ClosePort();
    net_.closeTcp();

    settings_.nPort = Port->currentIndex();
    settings_.Boudrate = Boud->currentIndex();
    settings_.protocol = Protocols->currentIndex();
    settings_.IPadr = LinkIpAddress;
    settings_.TcpPort = LinkPort;
    settings_.Tabl = SpeedButton1->isChecked();
    settings_.Connect = SpeedButton2->isChecked();
    QString error;
    if (!console::SaveSettings(iniPath_, settings_, &error))
        prompter().message(QString::fromUtf8(Caption), QStringLiteral("Ошибка записи ini файла\n") + error,
                           Prompter::Critical);
    SaveWindowPlacement();
    if (winmsg::findWindow(QString::fromUtf8(protocol::MainWindowClass), QString::fromUtf8(protocol::WorkstationCaption)))
        postExchangePause(protocol::ResumePolling);
}

void ConsoleWindow::WMSysCommand(int command)
{
    if (command != AboutCommand)
        return;
    ConsoleAboutBox about(this);
    about.exec();
}

void ConsoleWindow::Timer1Timer()
{
    LastKey = 0;
    Timer1->stop();
}

// --- Keys -----------------------------------------------------------------------------

void ConsoleWindow::keyButtonClicked(QToolButton *button, uint8_t code)
{
    QueueKey(button == SpeedButton31 ? leftButtonCode() : code);
    button->setDown(false);
}

bool ConsoleWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QMainWindow::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || w->window() != this)
        return false;
    // A key event travels from the focused control up to the window: it is taken once,
    // at its first receiver.
    QWidget *focus = QApplication::focusWidget();
    if (focus ? w != focus : w != this)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool press = event->type() == QEvent::KeyPress;
    bool swallow = hookKey(watched, key, press);
    if (press)
        swallow = DigitFilter(watched, key) || swallow;
    return swallow;
}

bool ConsoleWindow::hookKey(QObject *watched, QKeyEvent *key, bool press)
{
    unsigned bit = 0;
    QToolButton *button = nullptr;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: bit = HeldEnter; button = SpeedButton33; break;
    case Qt::Key_Shift: bit = HeldShift; button = SpeedButton28; break;
    case Qt::Key_Escape: bit = HeldEsc; button = SpeedButton28; break;
    case Qt::Key_Space: bit = HeldSpace; break;
    case Qt::Key_Up: bit = HeldUp; button = SpeedButton29; break;
    case Qt::Key_Down: bit = HeldDown; button = SpeedButton30; break;
    case Qt::Key_Left: bit = HeldLeft; button = SpeedButton31; break;
    case Qt::Key_Right: bit = HeldRight; button = SpeedButton32; break;
    default: break;
    }
    // Port, Protocols and the four link buttons take no key at all; Port, Boud and
    // Protocols and "Связь"/"Выход" of the link panel no other key.
    const bool discards = watched == Port || watched == Protocols || watched == BitBtn1 || watched == BitBtn2
                          || watched == BitBtn3 || watched == BitBtn4;
    if (bit == 0)
        return press && (discards || watched == Boud);
    if (!press) {
        if (!key->isAutoRepeat()) {
            held_ &= ~bit;
            if (button)
                button->setDown(false);
        }
        return discards;
    }
    held_ |= bit;
    if (key->key() == LastKey)
        return discards;   // a held key repeats nothing
    Timer1->start();
    LastKey = key->key();
    if (button)
        button->setDown(true);
    if (const uint8_t code = keyCodeForHeld(held_))
        QueueKey(code);
    return discards;
}

bool ConsoleWindow::DigitFilter(QObject *watched, QKeyEvent *key)
{
    if (watched != Adr && watched != LabeledEdit2 && watched != LabeledEdit3)
        return false;
    const QString text = key->text();
    if (text.isEmpty())
        return false;   // not a typed character
    const bool digitOrBack = text.size() == 1 && (text.at(0).isDigit() || text.at(0) == QLatin1Char('\b'));
    if (watched == Adr && !(CheckBox1->isChecked() && SpeedButton2->isChecked()))
        return true;
    return !digitOrBack;
}

// --- ConsoleView ----------------------------------------------------------------------

void ConsoleWindow::ShowLines(const DisplayLines &lines)
{
    if (!isVisible())
        return;
    ShowDisplay(RichEdit3, lines);
    SetWindowIcon(1);
}

void ConsoleWindow::ShowParams(const ParamValues &values)
{
    FillParamTable(values);
}

void ConsoleWindow::ReportError(const QString &text)
{
    prompter().message(QString::fromUtf8(Caption), text, Prompter::Critical);
}

void ConsoleWindow::SetWindowIcon(int index)
{
    if (index < 0 || index >= images_.size())
        return;
    iconIndex_ = index;
    setWindowIcon(images_.at(index));
}

void ConsoleWindow::ClearDisplay()
{
    RichEdit3->setPlainText(QStringLiteral("\n"));
    for (int r = 0; r < StringGrid10->rowCount(); ++r) {
        for (int c = 0; c < StringGrid10->columnCount(); ++c) {
            if (QTableWidgetItem *item = StringGrid10->item(r, c))
                item->setText(QString());
        }
    }
}

void ConsoleWindow::ShowParamTable(ShownLineMode mode, const QString &addressText)
{
    StringGrid10->setColumnCount(5);
    StringGrid10->setRowCount(12);
    for (int c = 0; c < 5; ++c)
        StringGrid10->item(0, c)->setText(QString::fromUtf8(Headings[c]));
    for (int r = 1; r < 12; ++r)
        StringGrid10->item(r, 0)->setText(QString::fromUtf8(RowNames[r - 1]));
    FillProtocols(mode);
    Adr->setText(addressText);
}

void ConsoleWindow::FillProtocols(ShownLineMode mode)
{
    const int previous = Protocols->currentIndex();
    Protocols->clear();
    Protocols->addItems({QStringLiteral("RSCAN"), QStringLiteral("RS232")});
    Protocols->setCurrentIndex(mode == ShownLineMode::Echo ? 0 : mode == ShownLineMode::Plain ? 1 : previous);
}

void ConsoleWindow::FillParamTable(const ParamValues &values)
{
    for (int c = 1; c <= 3; ++c) {
        for (int r = 1; r <= 11; ++r)
            StringGrid10->item(r, c)->setText(
                numfmt::formatFloat(QStringLiteral("0.0000"), values[size_t((c - 1) * 14 + (r - 1))]));
    }
}

void ConsoleWindow::ShowNumber(const QString &number)
{
    lbNumberVu->setText(QStringLiteral("№") + number);
}

void ConsoleWindow::CloseLinkPanel()
{
    SpeedButton2->setChecked(false);
}

} // namespace console
