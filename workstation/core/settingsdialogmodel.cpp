/*
 * Carries the settings between WorkstationState and the form the dialog edits. The constructor
 * copies them into the form once; while the dialog is open, the password, download times,
 * instantaneous-values folder and hot-water bands are written straight to the settings, with
 * captions refreshed where they show the value. Module paths and the remaining controls change
 * just the form until accept checks the typed numbers and stores them. The model works on the
 * caller's state by reference, so that state must outlive it.
 */
#include "workstation/core/settingsdialogmodel.h"

#include "platform/numformat.h"
#include "platform/prompter.h"
#include "platform/replacingfile.h"
#include "workstation/core/autostart.h"
#include "workstation/core/secrettext.h"
#include "workstation/core/workstationstate.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace ws {

const QString SettingsDialogModel::TimerCheckText = QStringLiteral("Проверьте параметры таймера");
const QString SettingsDialogModel::MeterCheckText = QStringLiteral("Проверьте номер счетчика");
const QString SettingsDialogModel::ErrorsCheckText = QStringLiteral("Проверьте параметры ошибок");
const QString SettingsDialogModel::BadTimeText = QStringLiteral("Неверное значение времени.");

namespace {

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A typed number read by the runtime's integer rules, signed; none when it is no
// number or lies outside min..max.
bool readNumber(const QString &text, int min, int max, int &value)
{
    int v = 0;
    if (!numfmt::parseInt(text.trimmed(), v) || v < min || v > max)
        return false;
    // Written on success alone, so a caller's preset value survives a refused text.
    value = v;
    return true;
}

// Meter numbers of the shown records, a number added unless it equals the one added
// last (one meter's heat systems lie together), then sorted as the box sorts.
QStringList meterChoicesOf(const MeterStateSets &meters)
{
    QStringList items;
    // Comparing with the previous number is enough while equal numbers are neighbours: 5, 5, 7
    // gives two items, but 5, 7, 5 would give three. Starting at 0 also leaves out leading records
    // numbered 0.
    int last = 0;
    for (const MeterState &r : meters.shown) {
        if (r.Number == last)
            continue;
        items << QString::number(r.Number);
        last = r.Number;
    }
    // This is a text sort, not a numeric one: "100" comes before "20".
    items.sort();
    return items;
}

} // namespace

// The order must match OptionsTab, whose values serve as page indexes and mask bits. The list is
// static, so the returned reference stays valid after the call.
const QStringList &optionsTabCaptions()
{
    static const QStringList captions = {
        QStringLiteral("Таймер"),   QStringLiteral("Модули"),   QStringLiteral("Таблица"),
        QStringLiteral("Обмен"),    QStringLiteral("Счетчики"), QStringLiteral("Параметры"),
        QStringLiteral("Пароли"),   QStringLiteral("Отчет"),    QStringLiteral("Отчет (табл.)"),
        QStringLiteral("Ошибки"),   QStringLiteral("Для ВИС МВИТУ"),
    };
    return captions;
}

int clampRowHeight(int value)
{
    return std::clamp(value, 8, 32);
}

// editHourlyMinute takes the two characters after the first colon as the minute, so the fixed text
// must keep its colon directly before the number.
QString hourlyDownloadCaption(int minute)
{
    return QStringLiteral("Ежечасная автодокачка архивов в ЧЧ:") + twoDigits(minute);
}

// editDailyTime finds the time by the first colon, so the fixed text must hold none, and both
// numbers need their leading zero: 6 and 5 give "06:05".
QString dailyDownloadCaption(int hour, int minute)
{
    return QStringLiteral("Ежедневная автодокачка архивов в ") + twoDigits(hour) + QLatin1Char(':') + twoDigits(minute);
}

QString instantValuesCaption(const QString &folder)
{
    return QStringLiteral("Сохранять мгновенные значения в ") + folder;
}

SettingsDialogModel::SettingsDialogModel(WorkstationState &state) : state_(state)
{
    fill();
}

// Reads the settings once. A later change made directly in the settings does not reach the form
// unless the method making it updates the form too, as the caption handlers do.
void SettingsDialogModel::fill()
{
    const WorkstationSettings &s = state_.settings;
    OptionsForm &f = form;
    f.periodText = QString::number(s.timer.Period);
    f.configText = QString::number(s.timer.Config);
    f.errmesText = QString::number(s.timer.Errmes);
    f.noticesOn = s.timer.F_errmes;
    f.soundOn = s.timer.F_errsnd;
    f.soundFromFile = s.timer.F_errfil;
    f.beepKind = s.timer.Sound;
    f.soundFile = s.timer.FileSound;

    f.modulePaths = modulePathTexts(s.names);
    // Autostart implies starting the exchange program, so the box is shown ticked and locked while
    // autostart is on.
    f.startExchange = s.obmen.F_obmen || s.obmen.F_autorun;
    f.startExchangeEnabled = !s.obmen.F_autorun;
    f.autostart = s.obmen.F_autorun;

    // The form arrays start at 0 while the table columns shown here start later: entry 0 is
    // object-list column 2 and entry 28 is column 30; for the parameter table the shift is 1.
    // accept uses the same shifts, so both places must change together.
    for (int k = 0; k < 29; ++k)
        f.objectListColumns[size_t(k)] = s.splitters.objectList[size_t(k + 2)].visible;
    for (int k = 0; k < 8; ++k)
        f.parameterColumns[size_t(k)] = s.splitters.parameterTable[size_t(k + 1)].visible;

    f.fastMonitor = s.obmen.F_opros;
    f.meterChoices = meterChoicesOf(state_.meters);
    // The meter number is shown only while fast monitoring is on; otherwise the box starts empty.
    f.fastMonitorMeter = s.obmen.F_opros ? QString::number(s.obmen.N_opros) : QString();
    f.saveInstantValues = s.form.F_SaveMon;
    f.instantValuesCaption = instantValuesCaption(s.names.Mon);
    f.archiveHourly = s.obmen.F_hr;
    f.archiveEvents = s.obmen.F_sb;
    f.archiveFileMode = s.obmen.F_arhiv ? 1 : 0;
    f.readAfterOpen = s.obmen.F_ArhRead;
    f.closeAfterRead = s.obmen.F_ArhClose;
    f.mergeCollector = s.obmen.F_CrtUS2;
    f.resumeAfterFault = s.obmen.F_wt;
    f.askPeriod = s.obmen.F_ArhAsk;
    f.hourlyDownload = s.obmen.F_Hdokach;
    f.hourlyCaption = hourlyDownloadCaption(s.obmen.TH_min);
    f.dailyDownload = s.obmen.F_Ddokach;
    f.dailyCaption = dailyDownloadCaption(s.obmen.TD_hr, s.obmen.TD_min);
    f.showDailyWindow = s.obmen.F_DdokShow;

    f.stateColours = s.map.SchColor;
    for (int n = 0; n < 5; ++n)
        f.bigMarks[size_t(n)] = s.map.SchSize[size_t(n)] != 0;
    f.groupColours = s.table.GrpColor;

    f.flowKind = s.obmen.F_rashod ? 1 : 0;
    f.integratorKind = s.obmen.F_integr ? 1 : 0;
    f.leakText = QString::number(s.error.Utechk);

    f.reportFont = s.form.OtchetFont;
    f.reportFontSize = QString::number(s.form.OtchetSize);
    // A stored height outside the spin range is brought into it here, so the control never starts
    // with a value it cannot hold.
    f.rowHeight = clampRowHeight(s.form.OtchetHeight);
    f.monthYearReports = s.form.OtchetMY;
    f.meanQWithoutData = s.form.Qsrednee;
    f.leakMix1 = s.form.UtchPodm == 1;
    f.leakMix2 = s.form.UtchPodm == 2;
    f.computedQ = s.form.Qformula;
    f.consumedQ = s.form.Qpotreb;
    f.meanValues = s.form.F_Srednee;
    f.hotWaterBands = s.form.F_t1LTt1min;
    f.sevenDigits = s.form.F_Seven;
    f.m2EqM1Of1 = s.form.M2EqM1 == 1;
    f.m2EqM1Of2 = s.form.M2EqM1 == 2;
    f.emptyPipe = s.form.F_EmptyPipe;

    f.visLogin = s.vis.login;
    f.visPassword = s.vis.password;

    columnOrder.fill(s.report, state_.tables);
    bandTable.fill(DhwTemperatureBands::fromSettings(s.form));
    accuracyEditable = state_.OptionsFromMain;
}

// ---- password ----

PasswordChange SettingsDialogModel::changePassword(const QString &oldPassword, const QString &newPassword,
                                                   const QString &confirm)
{
    // A reference into the settings: the assignment below takes effect at once and does not wait
    // for accept.
    QString &stored = state_.settings.sn.Identificator;
    // No password yet: only an empty old password is right.
    const bool oldRight = stored.isEmpty() ? oldPassword.isEmpty() : verifyStartupPassword(stored, oldPassword);
    // The old password is judged first, so a mismatch of the new ones is reported only after the
    // old one was right.
    if (!oldRight)
        return PasswordChange::WrongPassword;
    if (newPassword != confirm)
        return PasswordChange::Mismatch;
    // An empty new password with an empty confirmation removes the password; the empty stored text
    // then makes an empty old password the right one.
    stored = newPassword.isEmpty() ? QString() : hashStartupPassword(newPassword);
    return PasswordChange::Changed;
}

QString SettingsDialogModel::passwordChangeText(PasswordChange result)
{
    switch (result) {
    case PasswordChange::WrongPassword: return QStringLiteral("Введен неправильный пароль");
    case PasswordChange::Mismatch:
        return QStringLiteral("Введенные оригинал и подтверждение пароля несовпадают. Повторите ввод.");
    case PasswordChange::Changed: return QStringLiteral("Пароль был успешно изменен.");
    }
    return QString();
}

// ---- download times ----

void SettingsDialogModel::editHourlyMinute()
{
    // The position is taken once, before the loop. Each round offers the caption's current minute
    // again, so a refused entry is not carried into the next question.
    const int colon = form.hourlyCaption.indexOf(QLatin1Char(':'));
    for (;;) {
        QString text = form.hourlyCaption.mid(colon + 1, 2);
        if (!prompter().inputQuery(QStringLiteral("Настройка ежечасной автодокачки"),
                                   QStringLiteral("Укажите время в формате MM"), text))
            return;
        const QString trimmed = text.trimmed();
        // An empty entry asks again without a message; the loop is left by cancelling or by a
        // valid minute.
        if (trimmed.isEmpty())
            continue;
        int minute = 0;
        if (readNumber(trimmed, 0, 59, minute)) {
            // Setting and caption change together, and just after the range check, so cancelling
            // leaves both as they were.
            state_.settings.obmen.TH_min = minute;
            form.hourlyCaption = form.hourlyCaption.left(colon + 1) + text;
            return;
        }
        prompter().message(kMainCaption, BadTimeText, Prompter::Critical);
    }
}

void SettingsDialogModel::editDailyTime()
{
    const int colon = form.dailyCaption.indexOf(QLatin1Char(':'));
    // The hour takes the two characters before the colon, so the five characters from here are the
    // whole time, as in "06:05". The bound at 0 keeps the start valid for a caption with too
    // little text before the colon.
    const int hourAt = std::max(0, colon - 2);
    for (;;) {
        QString text = form.dailyCaption.mid(hourAt, 5);
        if (!prompter().inputQuery(QStringLiteral("Настройка ежедневной автодокачки"),
                                   QStringLiteral("Укажите время в формате ЧЧ:MM"), text))
            return;
        if (text.trimmed().isEmpty())
            continue;
        int hour = 0, minute = 0;
        // Hour and minute are read from fixed positions: in "12:30" characters 0 and 1 give 12,
        // characters 3 and 4 give 30. Ranges are checked separately afterwards so that the message
        // can name the wrong part.
        if (!numfmt::parseInt(text.mid(0, 2), hour) || !numfmt::parseInt(text.mid(3, 2), minute)) {
            prompter().message(kMainCaption, BadTimeText, Prompter::Critical);
            continue;
        }
        if (hour < 0 || hour > 23) {
            prompter().message(kMainCaption, QStringLiteral("Неверное значение времени (ЧЧ)."), Prompter::Critical);
            continue;
        }
        if (minute < 0 || minute > 59) {
            prompter().message(kMainCaption, QStringLiteral("Неверное значение времени (ММ)."), Prompter::Critical);
            continue;
        }
        // Reached only when both parts are in range, so the settings never receive a new hour with
        // a refused minute.
        state_.settings.obmen.TD_hr = hour;
        state_.settings.obmen.TD_min = minute;
        form.dailyCaption = form.dailyCaption.left(hourAt) + text;
        return;
    }
}

// ---- instantaneous values folder ----

QString SettingsDialogModel::instantValuesChecked()
{
    QString &mon = state_.settings.names.Mon;
    // A folder that is already set is kept, and its existence is not checked here.
    if (!mon.isEmpty())
        return QString();
    const QString folder = QDir(state_.programDir).filePath(QStringLiteral("Temp"));
    // Creating comes before storing: on failure the setting stays empty, so the next call tries
    // again. mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return platform::cannotCreateFolderText(folder);
    mon = folder;
    form.instantValuesCaption = instantValuesCaption(mon);
    return QString();
}

void SettingsDialogModel::setInstantValuesFolder(const QString &folder)
{
    QString withDelimiter = folder;
    // The folder is stored with a trailing slash; one that already ends with it does not get a
    // second.
    if (!withDelimiter.endsWith(QLatin1Char('/')))
        withDelimiter += QLatin1Char('/');
    state_.settings.names.Mon = withDelimiter;
    form.instantValuesCaption = instantValuesCaption(withDelimiter);
}

QString SettingsDialogModel::instantValuesFolder() const
{
    return state_.settings.names.Mon;
}

// ---- module paths ----

void SettingsDialogModel::chooseModulePath(int row, const QString &chosenPath)
{
    // The ModuleArchiveDb row cannot be chosen here; accept stores no path from that row either.
    if (row < 0 || row >= ModuleRowCount || row == ModuleArchiveDb)
        return;
    // Both paths go through cleanPath so that they compare as plain text. The closing slash makes
    // the match end at a folder border: with /opt/ws as program folder, /opt/ws/map becomes map,
    // while /opt/ws2/map stays whole.
    QString prefix = QDir::cleanPath(state_.programDir);
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    QString stored = QDir::cleanPath(chosenPath);
    // cleanPath drops a trailing slash. It is put back for the archives row, where the path may
    // name a folder.
    if (row == ModuleArchives && chosenPath.endsWith(QLatin1Char('/')))
        stored += QLatin1Char('/');
    // Only a leading program folder goes: a folder of that name deeper in the path
    // is part of the path.
    if (stored.startsWith(prefix))
        stored = stored.mid(prefix.size());
    form.modulePaths[size_t(row)] = stored;
    // With a path present the start box becomes usable again, unless autostart keeps it locked.
    if (row == ModuleExchange)
        form.startExchangeEnabled = !form.autostart;
    moduleChanged = true;
}

void SettingsDialogModel::clearModulePath(int row)
{
    if (row < 0 || row >= ModuleRowCount)
        return;
    form.modulePaths[size_t(row)].clear();
    // Without a path there is no exchange program to start, so the box is cleared and locked until
    // chooseModulePath sets one.
    if (row == ModuleExchange) {
        form.startExchange = false;
        form.startExchangeEnabled = false;
    }
}

QString SettingsDialogModel::moduleDialogFolder(int row) const
{
    // The row is used as an index straight away, so the caller must pass one from 0 to
    // ModuleRowCount - 1.
    const QString &stored = form.modulePaths[size_t(row)];
    if (stored.isEmpty())
        return state_.programDir;
    const QString path = resolveModulePath(state_.programDir, stored);
    const QString folder = resolveModulePath(state_.programDir, folderPart(stored));
    // The dialog opens in the program folder when the stored folder no longer exists or, for rows
    // other than the archives, when the file itself is gone.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return state_.programDir;
    if (row != ModuleArchives && !QFileInfo(path).isFile())
        return state_.programDir;
    return folder;
}

unsigned SettingsDialogModel::missingModulesMask() const
{
    // Checks the paths in the form, not the stored ones, so the marks follow edits before OK.
    return checkModulePaths(state_.programDir, form.modulePaths, false);
}

void SettingsDialogModel::storeBands()
{
    // Starts from the stored bands and lays the table's values over them, so whatever the table
    // does not write is carried along.
    DhwTemperatureBands bands = DhwTemperatureBands::fromSettings(state_.settings.form);
    bandTable.storeInto(bands);
    bands.storeInto(state_.settings.form);
}

// ---- OK ----

SettingsDialogModel::AcceptResult SettingsDialogModel::accept(AutostartSwitch &autostart, const QString &programPath)
{
    // All typed numbers are checked before the first setting is written, so a refused number
    // leaves state_ and the fast-monitoring request untouched.
    AcceptResult result;
    int period = 0, config = 0, errmes = 0;
    // The upper limit keeps milliseconds inside a 32-bit int: 2147483 s is 2147483000 ms, below
    // 2147483647, while one second more would overflow. Zero passes here and is raised in
    // storeTimerTab.
    if (!readNumber(form.periodText, 0, kMaxTimerSeconds, period)
        || !readNumber(form.configText, 0, kMaxTimerSeconds, config)
        || !readNumber(form.errmesText, 0, kMaxTimerSeconds, errmes)) {
        return {false, TabTimer, TimerCheckText};
    }
    int meter = 0;
    // The meter number is checked only while its box is ticked; leftover text in an unticked box
    // cannot block OK.
    if (form.fastMonitor && !readNumber(form.fastMonitorMeter, 0, kMaxMeterNumber, meter))
        return {false, TabExchange, MeterCheckText};
    int leak = 0;
    if (!readNumber(form.leakText, 0, INT_MAX, leak))
        return {false, TabErrors, ErrorsCheckText};

    WorkstationSettings &s = state_.settings;
    // Numbers outside 2..100 are moved to the nearer bound instead of being refused: 0 becomes 2
    // and 250 becomes 100. Negative numbers were already refused above.
    s.error.Utechk = std::clamp(leak, 2, 100);
    storeTimerTab(period, config, errmes);

    s.names.Baz = form.modulePaths[ModuleDatabase];
    s.names.Map = form.modulePaths[ModuleMap];
    s.names.Pdu = form.modulePaths[ModuleConsole];
    s.names.Dis = form.modulePaths[ModuleExchange];
    s.names.Upd = form.modulePaths[ModuleCollector];
    s.names.Dvz = form.modulePaths[ModuleArchives];

    s.obmen.F_obmen = form.startExchange;
    // Index 1 of the two-way choices means true; any other index, including -1 for no choice, is
    // stored as false.
    s.obmen.F_arhiv = form.archiveFileMode == 1;
    s.obmen.F_integr = form.integratorKind == 1;
    s.obmen.F_rashod = form.flowKind == 1;
    for (int k = 0; k < 29; ++k)
        s.splitters.objectList[size_t(k + 2)].visible = form.objectListColumns[size_t(k)];
    for (int k = 0; k < 8; ++k)
        s.splitters.parameterTable[size_t(k + 1)].visible = form.parameterColumns[size_t(k)];

    // F_opros and N_opros are not written here. The request fields carry the choice to the caller,
    // and with the box off the number keeps its earlier value.
    fastMonitorRequest = form.fastMonitor;
    if (form.fastMonitor)
        fastMonitorRequestNumber = meter;

    s.obmen.F_ArhClose = form.closeAfterRead;
    s.obmen.F_ArhRead = form.readAfterOpen;
    s.obmen.F_Hdokach = form.hourlyDownload;
    s.obmen.F_Ddokach = form.dailyDownload;
    s.obmen.F_DdokShow = form.showDailyWindow;
    s.obmen.F_CrtUS2 = form.mergeCollector;
    s.obmen.F_sb = form.archiveEvents;
    s.obmen.F_hr = form.archiveHourly;

    storeReportOptions();
    s.form.F_SaveMon = form.saveInstantValues;

    // The autostart entry is touched only when the choice differs from the stored one, so an
    // ordinary OK does not rewrite it. F_autorun follows after success, which keeps it in step
    // with the entry.
    if (form.autostart != s.obmen.F_autorun) {
        const QString error = autostart.setAutostart(programPath, form.autostart);
        if (!error.isEmpty())
            return {false, TabModules, error};
        s.obmen.F_autorun = form.autostart;
    }

    s.form.M2EqM1 = (form.m2EqM1Of1 ? 1 : 0) + (form.m2EqM1Of2 ? 2 : 0);
    s.form.F_EmptyPipe = form.emptyPipe;
    s.obmen.F_wt = form.resumeAfterFault;
    s.obmen.F_ArhAsk = form.askPeriod;

    s.vis.login = form.visLogin;
    s.vis.password = form.visPassword;

    columnOrder.storeInto(s.report);
    // Set at the very end, because a fresh AcceptResult counts as a refusal.
    result.accepted = true;
    return result;
}

void SettingsDialogModel::storeTimerTab(int period, int config, int errmes)
{
    TimerSection &t = state_.settings.timer;
    // Small values are raised, not refused: typing 0 in all three boxes stores 1, 3 and 1, so no
    // period of zero reaches the settings.
    t.Period = period == 0 ? 1 : period;
    t.Config = std::max(config, 3);
    t.Errmes = errmes == 0 ? 1 : errmes;
    t.F_errmes = form.noticesOn;
    t.F_errsnd = form.soundOn;
    t.F_errfil = form.soundFromFile;
    t.FileSound = form.soundFile;
    // A combo box with nothing selected gives -1, which is stored as kind 0.
    t.Sound = form.beepKind < 0 ? 0 : form.beepKind;
}

void SettingsDialogModel::storeReportOptions()
{
    FormSection &f = state_.settings.form;
    f.OtchetFont = form.reportFont;
    // Unlike the numbers checked in accept, a font size that cannot be read does not refuse OK;
    // the stored size stays.
    int size = f.OtchetSize;
    if (numfmt::parseInt(form.reportFontSize, size))
        f.OtchetSize = size;
    f.OtchetMY = form.monthYearReports;
    f.Qsrednee = form.meanQWithoutData;
    f.UtchPodm = (form.leakMix1 ? 1 : 0) + (form.leakMix2 ? 2 : 0);
    f.Qformula = form.computedQ;
    f.Qpotreb = form.consumedQ;
    f.OtchetHeight = clampRowHeight(form.rowHeight);
    f.F_Srednee = form.meanValues;
    f.F_t1LTt1min = form.hotWaterBands;
    f.F_Seven = false;
}

} // namespace ws
