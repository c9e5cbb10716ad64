// A valve-list request end to end: the workstation starts the real exchange program,
// which polls a simulated Dravel meter (carrying two valve controllers) on a
// pseudo-terminal; the click on the editor's valve heading posts WM_RVL_LIST, the
// reply fills the editor's grid with the two addresses, and the save stores them as
// controlled rows of Список_РВЛ.
#include "editorclicks.h"
#include "platform/testing/pumpuntil.h"
#include "workstation/app/tests/livefixture.h"
#include "workstation/app/views/objectediting.h"
#include "workstation/app/views/objecteditorwindow.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/views/objectlist.h"

#include <QTableWidget>

namespace {

// The number is the one SetUp stores for the meter, and the test later finds the meter's row by
// it. The two rvl addresses come back as the grid texts 00001A2B and 00002000.
const char *const kScenario = R"(
[device]
kind = dravel
number = 12345678
transport = pty
echo = yes
flash = 25.05.16
rvl = 0x1A2B 0x2000
ts0.values = 1.25 12.5 12.1 0 95.5 60.25 0 0 6.5 3.5 0 12.4 12.0 0 0
ts0.scheme = 24
)";

struct ValveListTest : LiveExchangeTest {
    // The simulation has to start first: the name of its pseudo-terminal is known only then, and
    // the exchange settings written at the end need it.
    void SetUp() override
    {
        quint16 unusedPort = 0;
        startLive(kScenario, "127.0.0.62", &unusedPort);
        // A fatal assertion inside startLive returns only from startLive, so its failure has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        QString pty;
        // The third word of a line beginning with pty is taken as the terminal's name; if there
        // were several such lines, the last would win.
        for (const QString &line : simulation.startedLines())
            if (line.startsWith("pty"))
                pty = line.split(' ')[2];
        ASSERT_FALSE(pty.isEmpty());
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "live").ok);
        {
            // The inner block destroys the query before the connection is closed, because a
            // QSqlQuery must not outlive its connection.
            QSqlQuery q(QSqlDatabase::database("live", false));
            ASSERT_TRUE(q.exec("INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\") VALUES (1, 'ЦО')"));
            // ComPort 7 ties this meter to the COM7 entry written below, which maps to the
            // pseudo-terminal, and it reappears as the last field of the stored valve rows.
            ASSERT_TRUE(q.exec("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Number\", \"Nk\", \"Type\","
                               " \"ТСистема\", \"ComPort\", \"Protocol\", \"Modem\", \"Группа\", \"Координата X\","
                               " \"Координата Y\") VALUES ('Лесная', '1', 12345678, '0', 1, 1, 7, 0, 0, 'Восток', 10, 20)"));
            ASSERT_TRUE(addMeterStateRows(q));
        }
        dispatcherdb::close("live");
        ASSERT_TRUE(writeExchangeIni(QStringLiteral("[Obmen]\r\nPERIOD=1\r\n[ComPorts]\r\nCOM7=%1\r\n").arg(pty).toLocal8Bit()));
        inst.writeIni("[Obmen]\r\nF_obmen=1\r\n[Timer]\r\nPeriod=1\r\nConfig=1\r\n");
    }
};

// Row 0 is skipped because it holds the headings. A cell without an item yields an empty string,
// so the list keeps one entry per data row.
QStringList column(const QTableWidget *g, int c)
{
    QStringList out;
    for (int r = 1; r < g->rowCount(); ++r)
        out << (g->item(r, c) ? g->item(r, c)->text() : QString());
    return out;
}

} // namespace

TEST_F(ValveListTest, TheReplyFillsTheEditorAndTheSaveStoresTheControllers)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    ws::WorkstationState &s = w.state();
    ASSERT_TRUE(pumpUntil([&] { return !s.RebuildListRequest && s.meters.meterCount() == 1; }, 30000));
    s.ComPortList = {"Без обмена", "ETHERNET", "COM7"};
    const ws::ObjectList &list = w.mainViews().objectList();
    // Stays -1 when no row carries the number, which the assertion after the loop turns into a
    // failure.
    int row = -1;
    for (int r = 1; r < list.grid.rowCount() && row < 0; ++r)
        if (list.grid.cell(Cell{r, 6}) == "12345678")
            row = r;
    ASSERT_GT(row, 0);
    w.mainViews().makeCellCurrent(Cell{row, 3});

    bool filled = false;
    // The replacement drives the editor from inside the trigger call below, so the captured locals
    // are still alive. On a timeout it returns without saving, and filled stays false for the
    // assertion after the trigger.
    w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
        e.show();
        QTableWidget *valves = e.valveGrid();
        EXPECT_EQ(column(valves, 1), QStringList({""}));
        clickCell(valves, 0, 0);
        EXPECT_TRUE(s.RvlListPending);
        clickCell(valves, 0, 0);   // a second click while pending does nothing
        filled = pumpUntil([&] { return !s.RvlListPending; }, 60000);
        if (!filled)
            return;
        EXPECT_EQ(column(valves, 1), QStringList({"00001A2B", "00002000"}));
        EXPECT_EQ(column(valves, 3), QStringList({"1", "2"}));
        clickCell(valves, 1, 0);
        clickCell(valves, 2, 0);
        // The answer is queued before the OK click, which may ask for it.
        prompts.answers = {Prompter::Yes};
        clickOk(e);
    };
    w.commands().objectEditor->trigger();
    ASSERT_TRUE(filled);
    EXPECT_TRUE(s.DialogAccepted);
    QSqlQuery q(QSqlDatabase::database("veltrano", false));
    ASSERT_TRUE(q.exec("SELECT \"Код\", \"Number\", \"Индекс\", \"Cmd\", \"Adr\", \"ComPort\" FROM \"Список_РВЛ\" ORDER BY \"Код\""));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1|%2|%3|%4|%5|%6").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toInt())
                    .arg(q.value(3).toInt()).arg(q.value(4).toInt()).arg(q.value(5).toInt());
    // Adr is stored as a number: hexadecimal 1A2B is 4096 + 2560 + 32 + 11 = 6699, and 2000 is
    // 8192.
    EXPECT_EQ(rows, QStringList({"1|12345678|1|1|6699|7", "2|12345678|2|1|8192|7"}));
    w.close();
}
