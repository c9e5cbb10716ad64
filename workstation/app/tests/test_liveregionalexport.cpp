// A heat system's regional-system attributes from the operator's keys to the regional
// system's server: they are typed into the real attributes dialog and saved; the real
// exchange program, started from the workstation's menu, polls the simulated meter at
// its export tick and posts the body to a loopback endpoint standing in for the
// server. The body carries what was typed, after the entries' key filters, the cut of
// the coordinates and the caps of the readings; the send time written back is what
// the dialog then counts its next post from.
#include "regionalinfodriver.h"
#include "livefixture.h"
#include "protocol/sendtime.h"
#include "simulators/httpendpoint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// Readings past the body's caps: t1 190.5 (sent as 180), P1 26 (sent as 25); Q 1234567.
const char *const kScenario = R"(
[device]
kind = dravel
number = 44444444
transport = pty
echo = yes
flash = 25.05.16
ts0.values = 0.5 4.5 4.4 0 190.5 60.25 0 0 26 3.5 0 4.4 4.3 0 0
ts0.integrators = 1234567 0 0 0 0 0 0
ts0.scheme = 24
ts0.limits1 = 1 20 2 18 40 200 45 140 0x0A 0x64 0x0F 0x5A
ts0.limits2 = 1 20 2 18 30 90 35 85 0x0A 0x64 0x0F 0x5A
)";

// The export tick comes a minute after the exchange program starts; a tick that meets
// the start-up polling cycle is skipped and the next one a minute later posts.
constexpr int kPostBoundMs = 200000;

struct LiveRegionalExportTest : LiveExchangeTest {
    sim::HttpEndpoint server;

    void SetUp() override
    {
        startLive(kScenario);
        if (HasFatalFailure())
            return;
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "live").ok);
        {
            QSqlQuery q(QSqlDatabase::database("live", false));
            ASSERT_TRUE(q.exec("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Number\", \"Nk\", \"Type\","
                               " \"ТСистема\", \"ComPort\", \"Protocol\", \"IPadr\", \"TcpPort\", \"IpProtocol\","
                               " \"ZUNETadr\", \"Modem\") VALUES ('Садовая', '1', 44444444, '0', 1, 1, 7, 0, '', 0, 0, 0, 0)"));
            // Not marked for sending yet: nothing is posted before the dialog's save.
            ASSERT_TRUE(addMeterStateRows(q));
        }
        dispatcherdb::close("live");
        // One polling cycle at start, the next an hour later: the export tick has the line.
        ASSERT_TRUE(writeExchangeIni(QStringLiteral("[Obmen]\r\nPERIOD=3600\r\nVisServer=%1\r\n[ComPorts]\r\nCOM7=%2\r\n")
                                         .arg(server.hostAndPort(), ptyOf(44444444))
                                         .toLocal8Bit()));
        inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n");
    }

    void TearDown() override
    {
        LiveExchangeTest::TearDown();
        server.stop();
    }

    static QLineEdit *entry(RegionalInfoDialog &d, const char *name) { return namedControl<QLineEdit>(d, name); }

    // Clears the entry and types `keys` into it.
    static void retype(RegionalInfoDialog &d, const char *name, const QString &keys)
    {
        entry(d, name)->clear();
        typeKeys(entry(d, name), keys);
    }

    static void click(QWidget *target)
    {
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }

    // LastSendDateTime and LastSendError of the heat system, as the workstation reads them.
    QStringList sendState() { return queryRows("SELECT \"LastSendDateTime\", \"LastSendError\" FROM \"Сост_сч\""); }
};

QDateTime sendTime(const QString &text)
{
    QDateTime t;
    EXPECT_TRUE(protocol::ParseSendTime(text, &t)) << text.toStdString();
    return t;
}

} // namespace

TEST_F(LiveRegionalExportTest, TheTypedAttributesAreWhatTheExchangeProgramPosts)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startAndSelect(w, "Садовая");
    ASSERT_FALSE(HasFatalFailure());

    openInfoVisDialog(w, QDateTime::currentDateTime(), [&](RegionalInfoDialog &d) {
        EXPECT_EQ(namedControl<QLabel>(d, "lblNextSendingValue")->text(), "-");
        // Refused keys drop out: a letter in a number, a second decimal point, a '-'
        // after the first character, the double quote and the backslash in texts.
        retype(d, "edtFrequencySending", "15x");
        retype(d, "edtOrganizationINN", "7701234567");
        retype(d, "edtOrganizationName", "МУП \"Теплосеть\"");
        retype(d, "edtTypeObject", "МКД");
        retype(d, "edtUniqNumberGAR", "5f4c2b1e-0a9d-4c3e-8f21-6b7a9d0e1c35\\");
        retype(d, "edtAddressObject", "ул. Садовая, д. 1");
        retype(d, "edtCoordLatitudeObject", "55.123.4567");
        retype(d, "edtCoordLongitudeObject", "-37.6173");
        retype(d, "edtNumEntranceBuilding", "3-");
        auto *resource = namedControl<QComboBox>(d, "cbbTypeResource");
        resource->lineEdit()->clear();
        typeKeys(resource->lineEdit(), "Вода");
        click(namedControl<QLabel>(d, "lblSendData"));
        EXPECT_EQ(entry(d, "edtFrequencySending")->text(), "15");
        EXPECT_EQ(entry(d, "edtOrganizationName")->text(), "МУП Теплосеть");
        EXPECT_EQ(entry(d, "edtCoordLatitudeObject")->text(), "55,1234567");
        EXPECT_EQ(entry(d, "edtNumEntranceBuilding")->text(), "3");
        EXPECT_EQ(resource->currentText(), "Вода");
        EXPECT_TRUE(namedControl<QCheckBox>(d, "chkSendData")->isChecked());
        prompts.answers = {Prompter::Yes};
        namedControl<QPushButton>(d, "btnOk")->click();
    });
    ASSERT_EQ(prompts.askedTexts(), QStringList({"     База данных была изменена.\nСохранить изменения в базе данных?"}));

    const QDateTime started = QDateTime::currentDateTime();
    w.commands().exchangeProgram->trigger();
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount() > 0; }, kPostBoundMs)) << "nothing posted";
    const QDateTime arrived = QDateTime::currentDateTime();
    // The exchange program stores the send state once the post has returned.
    ASSERT_TRUE(pumpUntil([&] { return !sendState().value(0).startsWith("NULL|"); }, 20000)) << sendState().join(' ').toStdString();
    EXPECT_TRUE(sendState().value(0).endsWith("|0")) << sendState().join(' ').toStdString();

    const sim::HttpRequest request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/mkd/mkd_temp_parametrs/index.php");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    const QRegularExpressionMatch data =
        QRegularExpression("^\\{\n\"data\": \"(\\d\\d-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d)\",\n").match(QString::fromLatin1(request.body));
    ASSERT_TRUE(data.hasMatch()) << request.body.toStdString();
    const QDateTime examined = sendTime(data.captured(1));
    // The moment the due row was examined, to the second: after the start, before the arrival.
    EXPECT_GE(protocol::naiveMsBetween(started.addSecs(-1), examined), 0);
    EXPECT_GE(protocol::naiveMsBetween(examined, arrived), 0);
    // The texts in code page 1251: МУП Теплосеть, МКД, ул. Садовая, д. 1. The latitude
    // 55.1234567 is the float 55.12345504..., cut to 55.123455; the longitude -37.6173
    // is -37.61729812..., cut toward minus infinity to -37.617299.
    const QByteArray expected = "{\n"
                                "\"data\": \"" + data.captured(1).toLatin1() + "\",\n"
                                "\"rso_inn\": \"7701234567\",\n"
                                "\"rso_name\": \"\xCC\xD3\xCF \xD2\xE5\xEF\xEB\xEE\xF1\xE5\xF2\xFC\",\n"
                                "\"type_object\": \"\xCC\xCA\xC4\",\n"
                                "\"guid_fias\": \"5f4c2b1e-0a9d-4c3e-8f21-6b7a9d0e1c35\",\n"
                                "\"address\": \"\xF3\xEB. \xD1\xE0\xE4\xEE\xE2\xE0\xFF, \xE4. 1\",\n"
                                "\"lat\": 55.123455,\n"
                                "\"lon\": -37.617299,\n"
                                "\"resurs\": \"Water\",\n"
                                "\"t_forward\": 180,\n"
                                "\"t_revers\": 60.25,\n"
                                "\"p_forward\": 25,\n"
                                "\"p_revers\": 3.5,\n"
                                "\"q_forward\": 1.23457e+06,\n"
                                "\"point\": 3\n"
                                "}";
    EXPECT_EQ(request.body, expected);

    // The dialog counts the next post from the send time written back: 15 minutes
    // after it, so 10 are left 5 minutes later; the entries show what was stored.
    const QDateTime last = sendTime(sendState().value(0).section('|', 0, 0));
    EXPECT_GE(protocol::naiveMsBetween(examined, last), 0);
    openInfoVisDialog(w, last.addSecs(5 * 60), [&](RegionalInfoDialog &d) {
        EXPECT_EQ(namedControl<QLabel>(d, "lblNextSendingValue")->text(), "10");
        EXPECT_EQ(entry(d, "edtCoordLatitudeObject")->text(), "55,123455");
        EXPECT_EQ(entry(d, "edtCoordLongitudeObject")->text(), "-37,617299");
        EXPECT_EQ(namedControl<QComboBox>(d, "cbbTypeResource")->currentText(), "Вода");
        namedControl<QPushButton>(d, "btnCancel")->click();
    });
    EXPECT_EQ(server.requestCount(), 1);
}
