// The regional-system attributes dialog from the main window, offscreen: the selected
// heat system's labels and next-post minutes, the entries as stored, typed and pasted
// text held to the entries' rules, and OK writing the changed attributes of that heat
// system's row (found by its key, though another device type shares its number) with
// the coordinates cut to 6 decimals of their 32-bit floats; a row never set stays NULL.
#include "installation.h"
#include "operatormouse.h"
#include "regionalinfodriver.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

// The dialogs are opened at this fixed moment, so the expected minutes do not depend on the day
// the test runs.
const QDateTime kNow(QDate(2024, 5, 17), QTime(12, 0, 0));

// Holds two heat systems that share number 5000 and differ in device type. `dravel` is the key of
// the one on Лесная (type 1) and `km5` that of the one on Полевая (type 2), so a row found by its
// number alone could be the wrong one.
struct RegionalInfoDialogTest : InstallationTest {
    int dravel = 0, km5 = 0;

    void SetUp() override
    {
        // The base part comes first: the lines below already use the database and folder of
        // `inst`.
        InstallationTest::SetUp();
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "fill").ok);
        {
            // The inner block ends the query before the "fill" connection is closed; a live
            // QSqlQuery would still hold on to it.
            QSqlQuery q(QSqlDatabase::database("fill", false));
            // Two device types share the meter number 5000, both heat system 0.
            for (const auto &[street, type] : {std::pair{"Лесная", 1}, std::pair{"Полевая", 2}}) {
                q.prepare("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\")"
                          " VALUES (?, '1', ?, 5000, '0')");
                q.addBindValue(QString::fromUtf8(street));
                q.addBindValue(type);
                ASSERT_TRUE(q.exec());
            }
            // Relies on keys growing in the order of insertion: the first row read is taken for
            // Лесная, the second for Полевая.
            ASSERT_TRUE(q.exec("SELECT \"Код_сч\" FROM \"Список_счетчиков\" ORDER BY \"Код_сч\""));
            q.next();
            dravel = q.value(0).toInt();
            q.next();
            km5 = q.value(0).toInt();
            // Both rows start with the same attributes, so a later difference between them comes
            // from the dialog's save. The send time is 48 minutes before `kNow`, and the frequency
            // is 60.
            ASSERT_TRUE(q.exec("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", \"NeedSend\", \"FrequenceSend\","
                               " \"LastSendDateTime\", \"LastSendError\", \"TypeResurs\", \"CoordLat\", \"CoordLon\","
                               " \"NumEntranceBuilding\", \"OrganizationINN\")"
                               " SELECT \"Код_сч\", 1, 1, 60, '24-05-17 11-12-00', 1, 'Heat', 37.6173, 55.75, 2, 'ИНН'"
                               " FROM \"Список_счетчиков\""));
            ASSERT_TRUE(q.exec("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") SELECT \"Код_сч\", 1 FROM \"Список_счетчиков\""));
        }
        dispatcherdb::close("fill");
        inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n");
    }

    void openDialog(MainWindow &w, const std::function<void(RegionalInfoDialog &)> &work) { openInfoVisDialog(w, kNow, work); }

    static QString text(RegionalInfoDialog &d, const char *name) { return namedControl<QLineEdit>(d, name)->text(); }
    static QString label(RegionalInfoDialog &d, const char *name) { return namedControl<QLabel>(d, name)->text(); }

    // Joins the row's attributes into one text for comparison. In SQL a NULL joined with || makes
    // the whole result NULL, and just the two organization columns are guarded against it, so this
    // suits rows whose other columns are set. A failed query or a missing key gives an empty
    // string.
    QString stored(int key)
    {
        QSqlQuery q(QSqlDatabase::database("veltrano", false));
        q.prepare("SELECT \"FrequenceSend\" || '|' || \"NeedSend\" || '|' || ifnull(\"OrganizationINN\", '') || '|' ||"
                  " ifnull(\"OrganizationName\", '') || '|' || \"CoordLat\" || '|' || \"CoordLon\" || '|' ||"
                  " \"TypeResurs\" || '|' || \"NumEntranceBuilding\" || '|' || \"LastSendDateTime\" || '|' ||"
                  " \"LastSendError\" FROM \"Сост_сч\" WHERE \"код_сч\" = ?");
        q.addBindValue(key);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }
};

} // namespace

TEST_F(RegionalInfoDialogTest, ShowsTheSelectedHeatSystemAndWritesItsRow)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startAndSelect(w, "Полевая");
    // Taken before the dialog opens, to show at the end that the row with the same meter number
    // was not touched.
    const QString otherBefore = stored(dravel);
    openDialog(w, [&](RegionalInfoDialog &d) {
        EXPECT_EQ(d.windowTitle(), "Информация о теплосчетчике для ВИС МВИТУ");
        EXPECT_EQ(d.size(), QSize(854, 447));
        EXPECT_EQ(label(d, "lblNumberHeatMeterValue"), "5000");
        // The heat system is stored as '0' in "Nk" and shown counted from one.
        EXPECT_EQ(label(d, "lblNumTsValue"), "1");
        EXPECT_EQ(label(d, "lblNextSendingValue"), "12");   // sent 48 minutes ago, every 60
        EXPECT_EQ(text(d, "edtFrequencySending"), "60");
        // The stored 37.6173 is shown with a decimal comma and filled up to six decimals.
        EXPECT_EQ(text(d, "edtCoordLatitudeObject"), "37,617300");
        EXPECT_EQ(text(d, "edtNumEntranceBuilding"), "2");
        EXPECT_EQ(namedControl<QComboBox>(d, "cbbTypeResource")->currentText(), "Тепло");
        EXPECT_TRUE(namedControl<QCheckBox>(d, "chkSendData")->isChecked());
        // A picture is saved only when this variable names a file; an ordinary run leaves none.
        const QString shot = qEnvironmentVariable("VELTRANO_INFOVIS_SCREENSHOT");
        if (!shot.isEmpty())
            d.grab().save(shot);

        // Typed and pasted text keeps to the entries' rules.
        auto *lat = namedControl<QLineEdit>(d, "edtCoordLatitudeObject");
        lat->clear();
        // A typed point turns into the decimal comma.
        lat->insert("37.6173");
        EXPECT_EQ(lat->text(), "37,6173");
        // A second separator and a letter are both refused, and what was already typed stays.
        lat->insert(".");
        lat->insert("x");
        EXPECT_EQ(lat->text(), "37,6173");
        auto *lon = namedControl<QLineEdit>(d, "edtCoordLongitudeObject");
        lon->clear();
        // Two separators make the pasted text no number, so the whole paste is refused rather than
        // trimmed to its valid start.
        QGuiApplication::clipboard()->setText("55,12,34");
        lon->paste();
        EXPECT_EQ(lon->text(), "");
        // The entry keeps all seven decimals; the cut to six shows only in the stored value.
        QGuiApplication::clipboard()->setText("55.1234567");
        lon->paste();
        EXPECT_EQ(lon->text(), "55,1234567");
        auto *inn = namedControl<QLineEdit>(d, "edtOrganizationINN");
        inn->clear();
        // One quotation mark refuses the whole paste, digits included. The backslash below does
        // the same to typed text.
        QGuiApplication::clipboard()->setText("77\"01");
        inn->paste();
        EXPECT_EQ(inn->text(), "");
        inn->insert("7701\\");
        EXPECT_EQ(inn->text(), "");
        inn->insert("7701234567");
        auto *frequency = namedControl<QLineEdit>(d, "edtFrequencySending");
        frequency->clear();
        // The minus refuses this insert entirely: had "-5" stayed, the next one would give
        // "-5123", and had just the 5 stayed, "51234".
        frequency->insert("-5");
        frequency->insert("1234567");
        EXPECT_EQ(frequency->text(), "12345");   // at most 5 characters
        frequency->setText("15");
        auto *entrance = namedControl<QLineEdit>(d, "edtNumEntranceBuilding");
        entrance->clear();
        // Unlike the frequency, the entrance number may be negative, but a minus is accepted only
        // at the front.
        entrance->insert("-3");
        entrance->insert("-");
        EXPECT_EQ(entrance->text(), "-3");
        namedControl<QComboBox>(d, "cbbTypeResource")->setCurrentText("Пар");
        // A click on the caption toggles the check box beside it, which was checked from the
        // stored 1; the save below therefore writes 0.
        clickWidget(namedControl<QLabel>(d, "lblSendData"));
        EXPECT_FALSE(namedControl<QCheckBox>(d, "chkSendData")->isChecked());
        // The answer must be ready before the click, because the question is asked while the click
        // is being handled.
        prompts.answers = {Prompter::Yes};
        clickWidget(namedControl<QPushButton>(d, "btnOk"));
    });
    EXPECT_EQ(prompts.askedTexts(), QStringList({"     База данных была изменена.\nСохранить изменения в базе данных?"}));
    // The send state the exchange program keeps stays; the other device type's row too.
    EXPECT_EQ(stored(km5), "15|0|7701234567||37.617298|55.123455||-3|24-05-17 11-12-00|1");
    EXPECT_EQ(stored(dravel), otherBefore);
}

TEST_F(RegionalInfoDialogTest, NextPostLinesAndRefusals)
{
    struct Case { const char *needSend; const char *last; const char *shown; };
    // With a frequency of 60, a post sent at 10:50 was due at 11:50, ten minutes before `kNow`,
    // hence -10. With sending off the label is a dash, and without a send time it is dots. The
    // last case counts from 30 April 13:00 to 17 May 12:00: 17 days less an hour, 24420 minutes.
    const Case cases[] = {
        {"1", "24-05-17 10-50-00", "-10"},
        {"0", "24-05-17 10-50-00", "-"},
        {"1", "", "..."},
        {"1", "24-04-31 12-00-00", "-24420"},   // read as 30 April 12:00: due since 17 May 11:00
    };
    // One window serves all the cases, so values changed in the database between openings must
    // appear in the next dialog.
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startAndSelect(w, "Лесная");
    for (const Case &c : cases) {
        QSqlQuery q(QSqlDatabase::database("veltrano", false));
        q.prepare("UPDATE \"Сост_сч\" SET \"NeedSend\" = ?, \"LastSendDateTime\" = ? WHERE \"код_сч\" = ?");
        q.addBindValue(QString::fromLatin1(c.needSend).toInt());
        q.addBindValue(QString::fromLatin1(c.last));
        q.addBindValue(dravel);
        ASSERT_TRUE(q.exec());
        openDialog(w, [&](RegionalInfoDialog &d) {
            EXPECT_EQ(label(d, "lblNextSendingValue"), c.shown) << c.last;
            clickWidget(namedControl<QPushButton>(d, "btnCancel"));
        });
    }
    EXPECT_TRUE(prompts.asked.isEmpty());
    // A send time that is no date: "Операция недоступна", no dialog.
    QSqlQuery(QSqlDatabase::database("veltrano", false))
        .exec("UPDATE \"Сост_сч\" SET \"NeedSend\" = 1, \"LastSendDateTime\" = 'вчера вечером'");
    bool shown = false;
    // Replaces the running of the dialog with a flag, so a dialog opened against expectation is
    // noticed without waiting for someone to close it.
    w.infoVis().runDialog = [&](RegionalInfoDialog &) { shown = true; };
    w.commands().regionalInfo->trigger();
    EXPECT_FALSE(shown);
    EXPECT_EQ(prompts.askedTexts(), QStringList({"Операция недоступна"}));

    // An empty frequency fails the save: nothing is written.
    QSqlQuery(QSqlDatabase::database("veltrano", false)).exec("UPDATE \"Сост_сч\" SET \"LastSendDateTime\" = ''");
    // Drops the refusal recorded above, so that the texts checked below belong to this save.
    prompts.asked.clear();
    const QString before = stored(dravel);
    openDialog(w, [&](RegionalInfoDialog &d) {
        namedControl<QLineEdit>(d, "edtFrequencySending")->clear();
        // This change is valid by itself, yet it must not reach the row either: the save writes
        // all the changes or none.
        namedControl<QLineEdit>(d, "edtOrganizationINN")->setText("изменено");
        prompts.answers = {Prompter::Yes};
        clickWidget(namedControl<QPushButton>(d, "btnOk"));
    });
    // The last text is checked because the question about saving comes before the error.
    EXPECT_EQ(prompts.askedTexts().last(), "Ошибка обновления базы данных");
    EXPECT_EQ(prompts.asked.last().caption, "Информация для ВИС МВИТУ");
    EXPECT_EQ(stored(dravel), before);
    // Answered No: nothing is written either.
    openDialog(w, [&](RegionalInfoDialog &d) {
        namedControl<QLineEdit>(d, "edtOrganizationINN")->setText("изменено");
        prompts.answers = {Prompter::No};
        clickWidget(namedControl<QPushButton>(d, "btnOk"));
    });
    EXPECT_EQ(stored(dravel), before);
}

// A row never given its attributes: empty entries, "Тепло" for the heat meter, and "Ок"
// without a change neither asks nor writes; a typed entrance number is the one column
// written, the others stay NULL.
TEST_F(RegionalInfoDialogTest, OkWritesOnlyWhatTheOperatorChanged)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startAndSelect(w, "Полевая");
    // Each column has its own ifnull, so a column still NULL can be told from one written as an
    // empty string or 0.
    const QString attributes =
        "SELECT ifnull(\"FrequenceSend\", 'NULL') || '|' || ifnull(\"NeedSend\", 'NULL') || '|' ||"
        " ifnull(\"OrganizationINN\", 'NULL') || '|' || ifnull(\"OrganizationName\", 'NULL') || '|' ||"
        " ifnull(\"TypeObject\", 'NULL') || '|' || ifnull(\"FiasId\", 'NULL') || '|' || ifnull(\"AddressObject\", 'NULL')"
        " || '|' || ifnull(\"CoordLat\", 'NULL') || '|' || ifnull(\"CoordLon\", 'NULL') || '|' ||"
        " ifnull(\"TypeResurs\", 'NULL') || '|' || ifnull(\"NumEntranceBuilding\", 'NULL')"
        " FROM \"Сост_сч\" WHERE \"код_сч\" = ?";
    const auto read = [&] {
        QSqlQuery q(QSqlDatabase::database("veltrano", false));
        q.prepare(attributes);
        q.addBindValue(km5);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    };
    {
        QSqlQuery q(QSqlDatabase::database("veltrano", false));
        // There is no WHERE, so both rows are cleared. "NeedSend" becomes 0 rather than NULL,
        // which is the one 0 in `never`.
        ASSERT_TRUE(q.exec("UPDATE \"Сост_сч\" SET \"FrequenceSend\" = NULL, \"NeedSend\" = 0,"
                           " \"OrganizationINN\" = NULL, \"OrganizationName\" = NULL, \"TypeObject\" = NULL,"
                           " \"FiasId\" = NULL, \"AddressObject\" = NULL, \"CoordLat\" = NULL, \"CoordLon\" = NULL,"
                           " \"TypeResurs\" = NULL, \"NumEntranceBuilding\" = NULL"));
    }
    const QString never = "NULL|0|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL";
    ASSERT_EQ(read(), never);

    openDialog(w, [&](RegionalInfoDialog &d) {
        for (const char *entry : {"edtFrequencySending", "edtOrganizationINN", "edtOrganizationName", "edtTypeObject",
                                  "edtUniqNumberGAR", "edtAddressObject", "edtCoordLatitudeObject",
                                  "edtCoordLongitudeObject", "edtNumEntranceBuilding"})
            EXPECT_EQ(text(d, entry), "") << entry;
        // The resource is proposed although the column is NULL; the proposal alone does not count
        // as a change, so "Ок" below leaves the column NULL.
        EXPECT_EQ(namedControl<QComboBox>(d, "cbbTypeResource")->currentText(), "Тепло");
        clickWidget(namedControl<QPushButton>(d, "btnOk"));
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_EQ(read(), never);

    // Typed and typed back: no change either.
    openDialog(w, [&](RegionalInfoDialog &d) {
        auto *inn = namedControl<QLineEdit>(d, "edtOrganizationINN");
        clickWidget(inn);
        // Real key presses, so the entry is edited and then returns to empty. A change is judged
        // by the text left at the end, and the column stays NULL instead of becoming an empty
        // string.
        QTest::keyClicks(inn, "77");
        QTest::keyClick(inn, Qt::Key_Backspace);
        QTest::keyClick(inn, Qt::Key_Backspace);
        clickWidget(namedControl<QPushButton>(d, "btnOk"));
    });
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_EQ(read(), never);

    // One entry typed: asked, and only that column written.
    openDialog(w, [&](RegionalInfoDialog &d) {
        auto *entrance = namedControl<QLineEdit>(d, "edtNumEntranceBuilding");
        clickWidget(entrance);
        QTest::keyClicks(entrance, "3");
        prompts.answers = {Prompter::Yes};
        clickWidget(namedControl<QPushButton>(d, "btnOk"));
    });
    EXPECT_EQ(prompts.askedTexts(), QStringList({"     База данных была изменена.\nСохранить изменения в базе данных?"}));
    // Only the last field differs from `never`; the proposed "Тепло" is not written along with the
    // entrance number.
    EXPECT_EQ(read(), "NULL|0|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|3");

    // The resource chosen with the keys: written as its token.
    prompts.asked.clear();
    openDialog(w, [&](RegionalInfoDialog &d) {
        // The reopened dialog shows what the previous save stored.
        EXPECT_EQ(text(d, "edtNumEntranceBuilding"), "3");
        auto *resource = namedControl<QComboBox>(d, "cbbTypeResource");
        clickWidget(resource->lineEdit());
        QTest::keyClick(resource, Qt::Key_Down);   // "Тепло" → "Вода"
        EXPECT_EQ(resource->currentText(), "Вода");
        prompts.answers = {Prompter::Yes};
        clickWidget(namedControl<QPushButton>(d, "btnOk"));
    });
    EXPECT_EQ(prompts.asked.size(), 1);
    // The token "Water" is stored, not the shown "Вода", and the entrance number saved earlier
    // stays.
    EXPECT_EQ(read(), "NULL|0|NULL|NULL|NULL|NULL|NULL|NULL|NULL|Water|3");
}
