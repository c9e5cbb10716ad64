/*
 * Runs the operator's window of a remote panel: it draws the device's face, gathers the link
 * parameters and starts one background reader that polls the device. The first show loads
 * settings, applies the command line, asks a running workstation to pause and then connects.
 * Buttons and filtered keyboard events become key codes in a queue, while the reader's results
 * come back through a queued view. Line work runs in threads, a reader or a short job, and their
 * finished signals drive the next step: a reconnect or the next stage of closing. Link fields are
 * written only while no reader runs.
 */
#include "console/app/consolewindow.h"

#include "console/app/aboutbox.h"
#include "console/app/displayview.h"
#include "console/core/keycodes.h"
#include "console/core/keyqueue.h"
#include "console/core/panelreaderthread.h"
#include "platform/clock.h"
#include "platform/inifile.h"
#include "platform/messagebus.h"
#include "platform/numformat.h"
#include "platform/prompter.h"
#include "platform/widgets/screenplacement.h"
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
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace console {

const char *const ConsoleWindow::Caption = "Пульт Дравел-ВУ";

namespace {

constexpr int PanelWidth = 470;
constexpr int PanelHeight = 300;
constexpr int LinkPanelHeight = 175;
constexpr int TableWidth = 277;
// The wait, in milliseconds, between asking the workstation to pause and opening the line.
constexpr int WorkstationWaitMs = 8000;
const QString Ethernet = QStringLiteral("ETHERNET");

// Eleven names for table rows 1 to 11, read as RowNames[r - 1]; row 0 holds the headings.
const char *const RowNames[] = {"W,Гкал/ч", "G1,м3/ч", "G2,м3/ч", "G3,м3/ч", "t1,гр.С", "t2,гр.С",
                                "t3,гр.С", "t4,гр.С", "P1,атм",  "P2,атм",  "P3,атм"};
const char *const Headings[] = {"Параметр", "Значение", "Минимум", "Максимум", "Состояние"};

// Paints the icon in code, so no image file is needed; the colour fills the small display window
// of the drawn panel.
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

// Returns the widget with its own type, so that creating, placing and storing it fit in one
// expression. The window uses fixed coordinates and no layouts.
template <typename W> W *place(W *w, int x, int y, int width, int height)
{
    w->setGeometry(x, y, width, height);
    return w;
}

// No layout sizes these labels, so adjustSize fits each one to its text.
QLabel *label(QWidget *parent, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->move(x, y);
    l->adjustSize();
    return l;
}

} // namespace

// Builds the whole window but opens no line and reads no program settings beyond the port map;
// that waits for the first show. The order matters: the link panel must exist before FillPortList,
// and both toggles before layOut.
ConsoleWindow::ConsoleWindow(const QString &iniPath, const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), iniPath_(iniPath), arguments_(arguments), number_(std::make_shared<DeviceNumber>())
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QString::fromUtf8(Caption));
    // The reader gets this wrapper and not the window itself, so its calls run in the window's
    // thread, where widgets may be touched.
    view_ = std::make_unique<QueuedConsoleView>(*this, this);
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

    keyRepeatTimer_ = new QTimer(this);
    keyRepeatTimer_->setObjectName(QStringLiteral("Timer1"));
    // A key held down acts about once a second: its repeats are ignored until this timer clears
    // LastKey, and the next repeat then counts as a new press.
    keyRepeatTimer_->setInterval(1000);
    connect(keyRepeatTimer_, &QTimer::timeout, this, &ConsoleWindow::forgetLastKey);

    // Display font: 16 at 96 pixels per logical inch, else 20.
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setBold(true);
    const QScreen *screen = QGuiApplication::primaryScreen();
    font.setPointSize(screen && qRound(screen->logicalDotsPerInchX()) == 96 ? 16 : 20);
    display_->setFont(font);

    // The COM port map comes with the settings file.
    IniFile ini(iniPath_);
    ini.reload();
    link_.comPorts().load(ini);
    // Only after the map is loaded, as the list is made from its ports.
    FillPortList();
    layOut();
}

ConsoleWindow::~ConsoleWindow()
{
    // The application outlives the window, so the filter must be gone before the members it uses.
    qApp->removeEventFilter(this);
    // A close has ended all line work; a window destroyed without one stops it here. The
    // reader's calls to the window are queued, so it never waits for this thread.
    if (job_) {
        // The flag shortens the workstation wait only. A modem hang-up is not given the flag, so
        // wait() then lasts until it is done.
        jobCancelled_->store(true);
        job_->wait();
        delete job_;
    }
    if (reader_) {
        reader_->requestInterruption();
        reader_->wait();
        delete reader_;
    }
}

void ConsoleWindow::buildFrontPanel()
{
    frontPanel_ = place(new QFrame(leftGroup_), 0, 0, PanelWidth, PanelHeight);
    frontPanel_->setObjectName(QStringLiteral("Panel1"));
    frontPanel_->setFrameShape(QFrame::Panel);
    frontPanel_->setFrameShadow(QFrame::Raised);
    frontPanel_->setAutoFillBackground(true);
    QPalette sky = frontPanel_->palette();
    sky.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));
    frontPanel_->setPalette(sky);

    // The device's face: a darker plate with the display window.
    auto *plate = place(new QFrame(frontPanel_), 20, 20, PanelWidth - 40, 210);
    plate->setObjectName(QStringLiteral("Plate"));
    plate->setStyleSheet(QStringLiteral("#Plate { background: #3d5a80; border: 2px solid #1d2d44; border-radius: 8px; }"));

    display_ = place(new QTextEdit(frontPanel_), 50, 36, PanelWidth - 100, 74);
    display_->setObjectName(QStringLiteral("RichEdit3"));
    display_->setReadOnly(true);
    display_->setUndoRedoEnabled(false);   // rewritten at every poll: no history to keep
    display_->setEnabled(false);
    display_->setLineWrapMode(QTextEdit::NoWrap);
    display_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    display_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette green = display_->palette();
    // The display is disabled, and a disabled widget would otherwise be drawn in greyed colours.
    // Setting all three groups keeps black on green in each state.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        green.setColor(group, QPalette::Base, QColor(0xC0, 0xDC, 0xC0));
        green.setColor(group, QPalette::Text, Qt::black);
    }
    display_->setPalette(green);

    numberLabel_ = place(new QLabel(QStringLiteral("№"), frontPanel_), 50, 116, 300, 20);
    numberLabel_->setObjectName(QStringLiteral("lbNumberVu"));
    QFont arial(QStringLiteral("Arial"));
    arial.setBold(true);
    arial.setPointSize(10);
    numberLabel_->setFont(arial);
    numberLabel_->setStyleSheet(QStringLiteral("color: white;"));

    // One row per device key. The first field is the address of the window's own pointer, which
    // lets the loop below fill all six members.
    struct KeyButton {
        QToolButton **button;
        const char *name, *hint, *glyph;
        uint8_t code;
    };
    const KeyButton keys[] = {
        {&cancelKey_, "SpeedButton28", "Отмена", "Отм", KeyCancel},
        {&upKey_, "SpeedButton29", "Вверх", "▲", KeyUp},
        {&downKey_, "SpeedButton30", "Вниз", "▼", KeyDown},
        {&leftKey_, "SpeedButton31", "Влево", "◄", KeyLeft},
        {&rightKey_, "SpeedButton32", "Вправо", "►", KeyRight},
        {&enterKey_, "SpeedButton33", "Ввод", "Ввод", KeyEnter},
    };
    // Six buttons 58 wide at a step of 64 start at 45, 109, 173, 237, 301 and 365; the last ends
    // at 423, inside the plate that ends at 450.
    int x = 45;
    for (const KeyButton &k : keys) {
        QToolButton *b = place(new QToolButton(frontPanel_), x, 152, 58, 58);
        b->setObjectName(QString::fromLatin1(k.name));
        b->setToolTip(QString::fromUtf8(k.hint));
        b->setText(QString::fromUtf8(k.glyph));
        b->setAutoRaise(true);
        b->setStyleSheet(QStringLiteral(
            "QToolButton { background: #e0e1dd; border: 2px solid #1d2d44; border-radius: 29px; font: bold 14px; }"
            "QToolButton:pressed, QToolButton:checked { background: #98c1d9; }"));
        // A click leaves the keyboard focus where it was, so typing goes on in the same control
        // and the key filter keeps its receiver.
        b->setFocusPolicy(Qt::NoFocus);
        *k.button = b;
        // Copied by value, because the table is local and gone by the time a click arrives.
        const uint8_t code = k.code;
        connect(b, &QToolButton::clicked, this, [this, b, code] { keyButtonClicked(b, code); });
        x += 64;
    }

    linkPanelToggle_ = place(new QToolButton(frontPanel_), 10, PanelHeight - 36, 150, 26);
    linkPanelToggle_->setObjectName(QStringLiteral("SpeedButton2"));
    linkPanelToggle_->setText(QStringLiteral("Параметры связи"));
    linkPanelToggle_->setCheckable(true);
    // Connected to toggled rather than clicked, so that a change made by code, such as from the
    // settings or CloseLinkPanel, also resizes the window.
    connect(linkPanelToggle_, &QToolButton::toggled, this, [this] { layOut(); });
    tableToggle_ = place(new QToolButton(frontPanel_), PanelWidth - 50, PanelHeight - 36, 40, 26);
    tableToggle_->setObjectName(QStringLiteral("SpeedButton1"));
    tableToggle_->setText(QStringLiteral(">>"));
    tableToggle_->setCheckable(true);
    // The button is hidden, yet its checked state still decides whether the table is open;
    // LoadSettings sets it from settings_.Tabl.
    tableToggle_->setVisible(false);
    connect(tableToggle_, &QToolButton::toggled, this, [this] { layOut(); });
}

// Lays out two sets of controls in one group. The top row with port and speed serves both; below
// it the serial fields share their place with the network panel, which covers them in Ethernet
// mode.
void ConsoleWindow::buildLinkPanel()
{
    linkGroup_ = place(new QGroupBox(QStringLiteral("Параметры связи"), leftGroup_), 0, PanelHeight, PanelWidth,
                      LinkPanelHeight);
    linkGroup_->setObjectName(QStringLiteral("GroupBox3"));
    auto named = [](QWidget *w, const char *name, const char *hint = nullptr) {
        w->setObjectName(QString::fromLatin1(name));
        if (hint)
            w->setToolTip(QString::fromUtf8(hint));
    };
    label(linkGroup_, QStringLiteral("Порт:"), 10, 28);
    portBox_ = place(new QComboBox(linkGroup_), 80, 24, 110, 24);
    named(portBox_, "Port", "Имя порта связи");
    label(linkGroup_, QStringLiteral("Скорость:"), 200, 28);
    baudBox_ = place(new QComboBox(linkGroup_), 265, 24, 85, 24);
    named(baudBox_, "Boud", "Скорость связи в бодах");
    baudBox_->addItems({"9600", "19200", "38400", "76800", "115200"});
    label(linkGroup_, QStringLiteral("Протокол:"), 10, 60);
    protocolBox_ = place(new QComboBox(linkGroup_), 80, 56, 110, 24);
    named(protocolBox_, "Protocols", "Протокол связи");
    // For display only: FillProtocols sets it to the line mode that was reported.
    protocolBox_->setEnabled(false);
    label(linkGroup_, QStringLiteral("Модем:"), 200, 60);
    modemBox_ = place(new QComboBox(linkGroup_), 265, 56, 85, 24);
    named(modemBox_, "ComboBox1");
    modemBox_->addItems(
        {QStringLiteral("Нет"), QStringLiteral("ZYXEL"), QStringLiteral("GSM"), QStringLiteral("ACORP")});
    label(linkGroup_, QStringLiteral("Телефон:"), 10, 92);
    telephoneEdit_ = place(new QLineEdit(linkGroup_), 80, 88, 150, 24);
    named(telephoneEdit_, "Edit1");
    label(linkGroup_, QStringLiteral("Адрес:"), 240, 92);
    addressEdit_ = place(new QLineEdit(linkGroup_), 285, 88, 65, 24);
    named(addressEdit_, "Adr");
    // number_ is shared with the reader, so a number typed during a run is passed on without a
    // reconnect.
    connect(addressEdit_, &QLineEdit::textChanged, this, [this](const QString &t) { number_->set(t); });
    addressEntryBox_ = place(new QCheckBox(QStringLiteral("Ввод адреса"), linkGroup_), 10, 124, 140, 24);
    named(addressEntryBox_, "CheckBox1");
    addressEntryBox_->setChecked(true);
    connectButton_ = place(new QPushButton(QStringLiteral("Связь"), linkGroup_), 360, 22, 100, 28);
    named(connectButton_, "BitBtn1");
    exitButton_ = place(new QPushButton(QStringLiteral("Выход"), linkGroup_), 360, 56, 100, 28);
    named(exitButton_, "BitBtn3");
    connect(connectButton_, &QPushButton::clicked, this, &ConsoleWindow::ConnectClick);
    connect(exitButton_, &QPushButton::clicked, this, &ConsoleWindow::ExitClick);

    // Starts at 52, just under the top row that ends at 48. Being created after the serial
    // controls it lies above them, and its filled background hides them. It therefore carries its
    // own connect and exit buttons.
    networkPanel_ = place(new QFrame(linkGroup_), 4, 52, PanelWidth - 8, LinkPanelHeight - 56);
    named(networkPanel_, "Panel2");
    networkPanel_->setFrameShape(QFrame::StyledPanel);
    networkPanel_->setAutoFillBackground(true);
    label(networkPanel_, QStringLiteral("IP адрес:"), 6, 10);
    ipAddressEdit_ = place(new QLineEdit(networkPanel_), 76, 6, 140, 24);
    named(ipAddressEdit_, "LabeledEdit1");
    label(networkPanel_, QStringLiteral("Порт:"), 226, 10);
    ipPortEdit_ = place(new QLineEdit(networkPanel_), 266, 6, 70, 24);
    named(ipPortEdit_, "LabeledEdit2");
    label(networkPanel_, QStringLiteral("Протокол:"), 6, 42);
    netProtocolBox_ = place(new QComboBox(networkPanel_), 76, 38, 80, 24);
    named(netProtocolBox_, "cbProtocol");
    netProtocolBox_->addItems({QStringLiteral("UDP"), QStringLiteral("TCP")});
    netProtocolBox_->setCurrentIndex(1);
    auto *zunet = label(networkPanel_, QStringLiteral("№ ZUNET:"), 6, 74);
    zunetEdit_ = place(new QLineEdit(networkPanel_), 76, 70, 80, 24);
    named(zunetEdit_, "LabeledEdit3");
    zunet->setVisible(false);
    zunetEdit_->setVisible(false);
    netConnectButton_ = place(new QPushButton(QStringLiteral("Связь"), networkPanel_), 356, 4, 100, 28);
    named(netConnectButton_, "BitBtn2");
    netExitButton_ = place(new QPushButton(QStringLiteral("Выход"), networkPanel_), 356, 38, 100, 28);
    named(netExitButton_, "BitBtn4");
    connect(netConnectButton_, &QPushButton::clicked, this, &ConsoleWindow::ConnectClick);
    connect(netExitButton_, &QPushButton::clicked, this, &ConsoleWindow::ExitClick);
    networkPanel_->setVisible(false);
    connect(ipAddressEdit_, &QLineEdit::textChanged, this, [this](const QString &t) { LinkIpAddress = t; });
    connect(ipPortEdit_, &QLineEdit::textChanged, this, [this](const QString &t) {
        bool ok = false;
        const int v = t.toInt(&ok);
        // Text that is no number leaves the last good port in force: emptying a field that held
        // 4001 keeps LinkPort at 4001.
        if (ok)
            LinkPort = v;
    });
    connect(portBox_, &QComboBox::currentIndexChanged, this, [this] {
        // Before the first show a changed selection must not open a line.
        if (shown_)
            PortChange();
    });
}

// Creates the table with 12 rows and 5 columns, one heading row and eleven parameters. The
// operator cannot edit or scroll it, as it is disabled and has no scroll bars.
void ConsoleWindow::buildTable()
{
    rightGroup_ = place(new QGroupBox(centralWidget()), PanelWidth + 5, 0, TableWidth - 5, PanelHeight);
    paramTable_ = place(new QTableWidget(12, 5, rightGroup_), 4, 8, TableWidth - 13, PanelHeight - 14);
    paramTable_->setObjectName(QStringLiteral("StringGrid10"));
    paramTable_->horizontalHeader()->setVisible(false);
    paramTable_->verticalHeader()->setVisible(false);
    paramTable_->setEnabled(false);
    paramTable_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    paramTable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The widths add up to 264, which is exactly the table's own width of TableWidth - 13.
    const int widths[] = {58, 50, 60, 62, 34};
    for (int c = 0; c < 5; ++c)
        paramTable_->setColumnWidth(c, widths[c]);
    for (int r = 0; r < 12; ++r) {
        paramTable_->setRowHeight(r, 23);
        // Every cell gets an item here. ShowParamTable and FillParamTable use item() without a
        // null check and depend on this.
        for (int c = 0; c < 5; ++c)
            paramTable_->setItem(r, c, new QTableWidgetItem());
    }
    QFont small = paramTable_->font();
    small.setPointSize(8);
    paramTable_->setFont(small);
}

// Derives the window's size from the two toggles alone. With both closed it is 475 by 340; with
// the link panel open the height is 520, and with the table open the width is 752.
void ConsoleWindow::layOut()
{
    const bool linkOpen = linkPanelToggle_->isChecked();
    const bool tableOpen = tableToggle_->isChecked();
    linkGroup_->setVisible(linkOpen);
    rightGroup_->setVisible(tableOpen);
    const int height = linkOpen ? PanelHeight + LinkPanelHeight + 45 : PanelHeight + 40;
    const int width = PanelWidth + (tableOpen ? 282 : 5);
    setFixedSize(width, height);
}

// --- Ports, settings, command line ------------------------------------------------------

void ConsoleWindow::FillPortList()
{
    // Clearing and refilling moves the current index, which would otherwise be taken for the
    // operator's choice and start a connection.
    const QSignalBlocker block(portBox_);
    portBox_->clear();
    for (const int n : link_.comPorts().existingPorts())
        portBox_->addItem(QStringLiteral("COM%1").arg(n));
    portBox_->addItem(Ethernet);
    // Ethernet is the last entry, so its index depends on the ports found: with COM1 and COM3
    // listed it is 2. ShowPortPanel compares against this value.
    EthernetItemIndex = portBox_->count() - 1;
}

// Must run after LoadSettings, so that the arguments win over the stored values. An argument that
// is absent, or whose port or speed is not in its list, leaves the present choice alone.
void ConsoleWindow::ParseCommandLine()
{
    const ConsoleCommandLine c = console::ParseCommandLine(arguments_);
    const QSignalBlocker block(portBox_);
    if (c.port) {
        link_.EthernetMode = c.ethernetMode;
        const int i = portBox_->findText(*c.port, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0)
            portBox_->setCurrentIndex(i);
    }
    if (c.deviceNumber)
        addressEdit_->setText(*c.deviceNumber);
    if (c.speed) {
        const int i = baudBox_->findText(*c.speed, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0)
            baudBox_->setCurrentIndex(i);
    }
    if (c.ipAddress) {
        ipAddressEdit_->setText(*c.ipAddress);
        LinkIpAddress = *c.ipAddress;
    }
    if (c.tcpPort) {
        ipPortEdit_->setText(QString::number(*c.tcpPort));
        LinkPort = *c.tcpPort;
    }
    if (c.telephone)
        telephoneEdit_->setText(*c.telephone);
    // An index outside the list is ignored; the four entries allow 0 to 3.
    if (c.modemType && *c.modemType >= 0 && *c.modemType < modemBox_->count())
        modemBox_->setCurrentIndex(*c.modemType);
    // Selecting the Ethernet entry is what makes the mode last, since ShowPortPanel works the mode
    // out again from the selected entry before connecting.
    if (!c.stoppedEarly && link_.EthernetMode)
        portBox_->setCurrentIndex(EthernetItemIndex);
}

void ConsoleWindow::LoadWindowPlacement()
{
    // Gives the window its final size first, so that the position is restored for the size the
    // operator will see. The stored width and height are not read here.
    layOut();
    QSettings reg(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Zori"), QStringLiteral("Orvenik"));
    reg.beginGroup(QStringLiteral("Size"));
    // Stored by any session, perhaps on a wider screen: the window comes back whole.
    placement::restorePosition(*this, QPoint(reg.value(QStringLiteral("Left"), 10).toInt(),
                                             reg.value(QStringLiteral("Top"), 10).toInt()));
}

void ConsoleWindow::SaveWindowPlacement()
{
    QSettings reg(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Zori"), QStringLiteral("Orvenik"));
    reg.beginGroup(QStringLiteral("Size"));
    const Qt::WindowStates state = windowState();
    // A minimised or maximised window has no useful position of its own, so the values stored
    // earlier stay.
    if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        reg.setValue(QStringLiteral("Width"), width());
        reg.setValue(QStringLiteral("Heigth"), height());
        reg.setValue(QStringLiteral("Left"), x());
        reg.setValue(QStringLiteral("Top"), y());
    }
    // 1 stands for minimised, 2 for maximised and 0 for a normal window; minimised wins if both
    // flags are set.
    reg.setValue(QStringLiteral("WinState"), state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0);
    // Writes now, so that the status checked next covers the actual write.
    reg.sync();
    if (reg.status() != QSettings::NoError)
        prompter().message(QString::fromUtf8(Caption), QStringLiteral("Ошибка работы с реестром"), Prompter::Critical);
}

qint64 ConsoleWindow::deviceNumberForMessages() const
{
    // An empty or non-numeric number field gives 0; the start goes on.
    bool ok = false;
    const quint32 n = addressEdit_->text().trimmed().toUInt(&ok);
    return ok ? qint64(n) : 0;
}

// Posts the pause or resume request to the workstation's window. The device number sits above the
// low 16 bits, and the shift is made in 64 bits: 65536 gives 4294967296 instead of wrapping to 0.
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
    // Set before the autoStart test, so a port chosen by hand connects even when the automatic
    // start is off. Later shows, such as after hiding, do not start again.
    shown_ = true;
    if (!autoStart)
        return;
    // After the window is on screen, as the first show's work waits and connects.
    QTimer::singleShot(0, this, [this] {
        FormActivate();
        FormShow();
    });
}

// The first show's work, in a fixed order: stored settings, placement that depends on the toggles
// they set, a cleared display, then the command line on top. Only after that is the line opened,
// at once or after the workstation's pause.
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
        // The workstation's exchange gets time to pause. The window takes the operator's
        // clicks meanwhile; a reconnect asked for now is the one that follows the wait.
        startWaiting_ = true;
        // The job holds its own share of the flag, so the flag stays valid for as long as the wait
        // runs.
        const std::shared_ptr<std::atomic<bool>> cancelled = jobCancelled_;
        // The wait runs in a thread and polls the flag, which lets a closing window end it before
        // the 8 seconds are over.
        runJob([cancelled] { currentClock().sleepMs(WorkstationWaitMs, [cancelled] { return cancelled->load(); }); },
               [this] {
                   // Cleared first, as PortChange does nothing while it is set. If the window is
                   // closing, onJobFinished skips this step altogether.
                   startWaiting_ = false;
                   PortChange();
               });
        return;
    }
    PortChange();
}

void ConsoleWindow::LoadSettings()
{
    QString error;
    // A failed read is reported but does not stop the start; settings_ is applied as it then
    // stands.
    if (!console::LoadSettings(iniPath_, settings_, &error))
        prompter().message(QString::fromUtf8(Caption), QStringLiteral("Ошибка чтения ini файла\n") + error,
                           Prompter::Critical);
    {
        // The window is already shown at this point, so an unblocked change would connect before
        // the rest of the settings and the command line are in place.
        const QSignalBlocker block(portBox_);
        // The stored value is a position in the list and not a COM number: with COM1, COM3 and
        // ETHERNET listed, 1 selects COM3. A position past the end changes nothing.
        if (settings_.nPort >= 0 && settings_.nPort < portBox_->count())
            portBox_->setCurrentIndex(settings_.nPort);
        if (settings_.Boudrate >= 0 && settings_.Boudrate < baudBox_->count())
            baudBox_->setCurrentIndex(settings_.Boudrate);
        LinkIpAddress = settings_.IPadr;
        LinkPort = settings_.TcpPort;
        ipAddressEdit_->setText(LinkIpAddress);
        ipPortEdit_->setText(QString::number(LinkPort));
        tableToggle_->setChecked(settings_.Tabl);
        linkPanelToggle_->setChecked(settings_.Connect);
    }
}

// The filter sits on the application because keys go to whichever control has the focus. It is
// removed first, so a repeated call leaves just one in place.
void ConsoleWindow::FormActivate()
{
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
}

// Runs work in a thread and then, if given, in the window's thread once it has ended. There is one
// slot for a job, so the caller must make sure job_ is null; work must not touch widgets.
void ConsoleWindow::runJob(std::function<void()> work, std::function<void()> then)
{
    // Reset before the thread starts, or a flag left from an earlier job would end this one at
    // once.
    jobCancelled_->store(false);
    afterJob_ = std::move(then);
    job_ = QThread::create(std::move(work));
    connect(job_, &QThread::finished, this, &ConsoleWindow::onJobFinished, Qt::QueuedConnection);
    job_->start();
}

void ConsoleWindow::onJobFinished()
{
    if (!job_)
        return;
    job_->wait();   // past its finished signal: ends at once
    delete job_;
    // Cleared before going on, because finishClosing takes a non-null job_ for work still running.
    job_ = nullptr;
    // Moved out before the call: the continuation may start another job, which would store its own
    // continuation in the same member.
    const std::function<void()> then = std::move(afterJob_);
    afterJob_ = nullptr;
    if (closing_)
        continueClosing();
    else if (then)
        then();
}

// Ends the reader's life in the window's thread and decides what follows. Closing comes before a
// pending reconnect, so no new reader starts in a closing window.
void ConsoleWindow::onReaderFinished(PanelReaderThread *reader)
{
    // The signal is queued and may arrive late. Only the pointer is compared, so one for a reader
    // no longer held is ignored without touching it.
    if (reader != reader_)
        return;
    reader_->wait();   // past its finished signal: ends at once
    delete reader_;
    reader_ = nullptr;
    if (closing_) {
        continueClosing();
        return;
    }
    if (reconnectPending_) {
        // Several requests made while the reader was stopping end in one reconnect, with the
        // values the fields hold now.
        reconnectPending_ = false;
        ShowPortPanel();
        StartReaderThread();
    }
}

// The single entry for connecting and reconnecting. It does nothing while the window closes or the
// start still waits, and it never blocks: a running reader is asked to stop, and onReaderFinished
// then completes the change.
void ConsoleWindow::PortChange()
{
    if (closing_ || startWaiting_)
        return;
    if (reader_) {
        // The new connection follows once the running reader has stopped.
        reconnectPending_ = true;
        reader_->requestInterruption();
        return;
    }
    ShowPortPanel();
    StartReaderThread();
}

// Takes the mode from the selected entry. It writes to link_, which the reader uses, so both
// callers come here only when no reader exists.
void ConsoleWindow::ShowPortPanel()
{
    link_.EthernetMode = portBox_->currentIndex() == EthernetItemIndex;
    networkPanel_->setVisible(link_.EthernetMode);
}

void ConsoleWindow::StartReaderThread()
{
    if (reader_)
        return;   // one reader at a time: PortChange stops the running one first
    // The thread gets copies of the field values, since widgets may be read only in the window's
    // thread. Later edits of these fields, apart from the shared device number, take effect at the
    // next connection.
    ReaderSettings s;
    s.portName = portBox_->currentText();
    s.speedText = baudBox_->currentText();
    s.modemType = modemBox_->currentIndex();
    s.telephone = telephoneEdit_->text();
    s.deviceNumber = addressEdit_->text();
    link_.LinkIpAddress = LinkIpAddress;
    link_.LinkPort = LinkPort;
    link_.NetProtocol = netProtocolBox_->currentIndex();
    number_->set(addressEdit_->text());
    PanelReaderThread *reader = new PanelReaderThread(link_, *view_, s, number_);
    reader_ = reader;
    // The lambda carries the pointer, so that onReaderFinished can tell which reader has ended.
    connect(reader, &QThread::finished, this, [this, reader] { onReaderFinished(reader); }, Qt::QueuedConnection);
    reader->start(QThread::LowPriority);
}

void ConsoleWindow::ConnectClick()
{
    PortChange();
    // The next key press then counts at once, even if it is the same key as before.
    LastKey = 0;
}

void ConsoleWindow::ExitClick()
{
    net_.closeTcp();
    close();
}

// Closing may take several rounds. The first event starts it and is accepted only if nothing is
// running; further events are refused until continueClosing sets closed_ and calls close() again,
// which the first branch accepts.
void ConsoleWindow::closeEvent(QCloseEvent *event)
{
    if (closed_) {
        event->accept();
        return;
    }
    // The window stays until its line work has ended; that end closes it.
    if (!closing_) {
        // Set before the work of closing, so that an event handled meanwhile can neither start a
        // reader nor enter finishClosing a second time.
        closing_ = true;
        closed_ = finishClosing();
    }
    event->setAccepted(closed_);
}

// Called when a thread has ended during closing; it either starts the next stage or closes the
// window for good.
void ConsoleWindow::continueClosing()
{
    if (finishClosing()) {
        closed_ = true;
        close();
    }
}

// Takes one stage per call. False means a thread is still running, and its end leads back here.
// With a reader on an answered modem the first call stops the reader, the second starts the
// hang-up and the third saves and returns true.
bool ConsoleWindow::finishClosing()
{
    if (job_) {
        jobCancelled_->store(true);
        return false;
    }
    if (reader_) {
        reader_->requestInterruption();
        return false;
    }
    // Done after the reader has let go of link_ and before FormClose closes the port. hungUp_
    // limits it to one attempt, so closing goes on even if ModemAnswered stays set.
    if (link_.ModemAnswered && !hungUp_) {
        hungUp_ = true;
        // No continuation is needed, as onJobFinished goes to continueClosing while closing_ is
        // set.
        runJob([this] { HangUpModem(link_); }, {});
        return false;
    }
    FormClose();
    return true;
}

// Runs once all threads have ended. The line is released first and the workstation told to resume
// last, so that it finds the port free.
void ConsoleWindow::FormClose()
{
    link_.ClosePort();
    net_.closeTcp();

    // Saved from the controls as they are now, so a port or speed given on the command line
    // becomes the stored one. The modem, telephone and device number are not put into settings_
    // here.
    settings_.nPort = portBox_->currentIndex();
    settings_.Boudrate = baudBox_->currentIndex();
    settings_.protocol = protocolBox_->currentIndex();
    settings_.IPadr = LinkIpAddress;
    settings_.TcpPort = LinkPort;
    settings_.Tabl = tableToggle_->isChecked();
    settings_.Connect = linkPanelToggle_->isChecked();
    QString error;
    if (!console::SaveSettings(iniPath_, settings_, &error))
        prompter().message(QString::fromUtf8(Caption), QStringLiteral("Ошибка записи ini файла\n") + error,
                           Prompter::Critical);
    SaveWindowPlacement();
    if (winmsg::findWindow(QString::fromUtf8(protocol::MainWindowClass), QString::fromUtf8(protocol::WorkstationCaption)))
        postExchangePause(protocol::ResumePolling);
}

// Handles the one command of its own and ignores any other; the box is modal to this window.
void ConsoleWindow::WMSysCommand(int command)
{
    if (command != AboutCommand)
        return;
    ConsoleAboutBox about(this);
    about.exec();
}

void ConsoleWindow::forgetLastKey()
{
    LastKey = 0;
    // Stopping makes the repeating timer act once for each key press that started it.
    keyRepeatTimer_->stop();
}

// --- Keys -----------------------------------------------------------------------------

void ConsoleWindow::keyButtonClicked(QToolButton *button, uint8_t code)
{
    // The left key is the exception to the table: its code is worked out at the moment of the
    // click.
    QueueKey(button == leftKey_ ? leftButtonCode() : code);
    button->setDown(false);
}

// Sees the events of the whole application and acts on the keys of this window alone. Returning
// true keeps a key from its control; a key may both act on the device and reach the control.
bool ConsoleWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QMainWindow::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    // Another window of the program, such as the about box, keeps its keys.
    if (!w || w->window() != this)
        return false;
    // A key event travels from the focused control up to the window: it is taken once,
    // at its first receiver.
    QWidget *focus = QApplication::focusWidget();
    // With no focused control the window itself counts as the receiver.
    if (focus ? w != focus : w != this)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool press = event->type() == QEvent::KeyPress;
    bool swallow = hookKey(watched, key, press);
    if (press)
        swallow = DigitFilter(watched, key) || swallow;
    return swallow;
}

// Turns a key into a device key code and returns whether the control is denied it. held_ has a bit
// for each mapped key now down, so a combination can have a code of its own. Shift and Esc press
// the same button on screen but keep separate bits.
bool ConsoleWindow::hookKey(QObject *watched, QKeyEvent *key, bool press)
{
    unsigned bit = 0;
    QToolButton *button = nullptr;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: bit = HeldEnter; button = enterKey_; break;
    case Qt::Key_Shift: bit = HeldShift; button = cancelKey_; break;
    case Qt::Key_Escape: bit = HeldEsc; button = cancelKey_; break;
    // Space takes part in combinations but has no button to show as pressed.
    case Qt::Key_Space: bit = HeldSpace; break;
    case Qt::Key_Up: bit = HeldUp; button = upKey_; break;
    case Qt::Key_Down: bit = HeldDown; button = downKey_; break;
    case Qt::Key_Left: bit = HeldLeft; button = leftKey_; break;
    case Qt::Key_Right: bit = HeldRight; button = rightKey_; break;
    default: break;
    }
    // The port and protocol lists and the four link buttons take no key at all; the port,
    // speed and protocol lists and "Связь"/"Выход" of the link panel no other key.
    const bool discards = watched == portBox_ || watched == protocolBox_ || watched == connectButton_
                          || watched == netConnectButton_ || watched == exitButton_ || watched == netExitButton_;
    // An unmapped key does nothing for the device. Its press is kept from the lists and link
    // buttons; its release passes.
    if (bit == 0)
        return press && (discards || watched == baudBox_);
    if (!press) {
        // Some systems send a release before each automatic repeat. The key is still down then, so
        // its bit must stay.
        if (!key->isAutoRepeat()) {
            held_ &= ~bit;
            if (button)
                button->setDown(false);
        }
        return discards;
    }
    held_ |= bit;
    // The release does not clear LastKey, so the same key counts again only after the timer, a
    // different key or a click on connect.
    if (key->key() == LastKey)
        return discards;   // a held key repeats nothing
    keyRepeatTimer_->start();
    LastKey = key->key();
    if (button)
        button->setDown(true);
    // The code is looked up for all keys held together: with Shift down, pressing Up asks for the
    // code of both. Zero means the combination has none and nothing is queued.
    if (const uint8_t code = keyCodeForHeld(held_))
        QueueKey(code);
    return discards;
}

// Returns true to block a typed character in the three number fields. "5" and backspace pass and
// "a" is blocked, while arrow keys carry no text and pass.
bool ConsoleWindow::DigitFilter(QObject *watched, QKeyEvent *key)
{
    if (watched != addressEdit_ && watched != ipPortEdit_ && watched != zunetEdit_)
        return false;
    const QString text = key->text();
    if (text.isEmpty())
        return false;   // not a typed character
    const bool digitOrBack = text.size() == 1 && (text.at(0).isDigit() || text.at(0) == QLatin1Char('\b'));
    // The address field takes typing only while its check box is on and the link panel is open;
    // otherwise even digits are blocked.
    if (watched == addressEdit_ && !(addressEntryBox_->isChecked() && linkPanelToggle_->isChecked()))
        return true;
    return !digitOrBack;
}

// --- ConsoleView ----------------------------------------------------------------------

void ConsoleWindow::ShowLines(const DisplayLines &lines)
{
    // A hidden window changes neither its text nor its icon.
    if (!isVisible())
        return;
    ShowDisplay(display_, lines);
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

// An index outside the list leaves the present icon; 0 is the stronger green and 1 the pale one.
void ConsoleWindow::SetWindowIcon(int index)
{
    if (index < 0 || index >= images_.size())
        return;
    iconIndex_ = index;
    setWindowIcon(images_.at(index));
}

void ConsoleWindow::ClearDisplay()
{
    // One line break makes two empty lines.
    display_->setPlainText(QStringLiteral("\n"));
    for (int r = 0; r < paramTable_->rowCount(); ++r) {
        for (int c = 0; c < paramTable_->columnCount(); ++c) {
            if (QTableWidgetItem *item = paramTable_->item(r, c))
                item->setText(QString());
        }
    }
}

// Puts the headings and names back, which ClearDisplay wipes, and shows the reported line mode and
// address. Setting the address also updates number_ through the field's signal.
void ConsoleWindow::ShowParamTable(ShownLineMode mode, const QString &addressText)
{
    paramTable_->setColumnCount(5);
    paramTable_->setRowCount(12);
    for (int c = 0; c < 5; ++c)
        paramTable_->item(0, c)->setText(QString::fromUtf8(Headings[c]));
    for (int r = 1; r < 12; ++r)
        paramTable_->item(r, 0)->setText(QString::fromUtf8(RowNames[r - 1]));
    FillProtocols(mode);
    addressEdit_->setText(addressText);
}

void ConsoleWindow::FillProtocols(ShownLineMode mode)
{
    // Refilling the list loses the selection, so it is kept for a mode that is neither of the two
    // known ones. Before the first fill it is -1, which leaves nothing selected.
    const int previous = protocolBox_->currentIndex();
    protocolBox_->clear();
    protocolBox_->addItems({QStringLiteral("RSCAN"), QStringLiteral("RS232")});
    protocolBox_->setCurrentIndex(mode == ShownLineMode::Echo ? 0 : mode == ShownLineMode::Plain ? 1 : previous);
}

// The values come in blocks of 14 per column, of which the first 11 are shown. Row 1 of column 2
// is values[14], and the last cell, row 11 of column 3, is values[38]. The state column is not
// filled here.
void ConsoleWindow::FillParamTable(const ParamValues &values)
{
    for (int c = 1; c <= 3; ++c) {
        for (int r = 1; r <= 11; ++r)
            paramTable_->item(r, c)->setText(
                numfmt::formatFloat(QStringLiteral("0.0000"), values[size_t((c - 1) * 14 + (r - 1))]));
    }
}

void ConsoleWindow::ShowNumber(const QString &number)
{
    numberLabel_->setText(QStringLiteral("№") + number);
}

void ConsoleWindow::CloseLinkPanel()
{
    // Unchecking fires toggled, so layOut hides the panel and shrinks the window.
    linkPanelToggle_->setChecked(false);
}

} // namespace console
