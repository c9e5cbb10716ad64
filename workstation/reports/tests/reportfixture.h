#pragma once
// A report workspace over decoded tables that the test writes in the decoder's layout
// (six header lines, an empty line, the column line, then ";"-ended rows), in a
// program folder of its own, with a scheme catalogue of a few rows.
#include "platform/codepage.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/core/globaltables.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/reportworkspace.h"
#include "workstation/reports/tests/fakereportschemes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace reports::testing {

// One archive row: 37 fields, "0" unless given.
inline QString tableRow(const QString &date, const QString &time, const std::map<int, QString> &cells)
{
    QString line = date + QLatin1Char(';') + time + QLatin1Char(';');
    for (int c = 2; c < 37; ++c) {
        const auto it = cells.find(c);
        line += (it == cells.end() ? QStringLiteral("0") : it->second) + QLatin1Char(';');
    }
    return line;
}

class ReportFixture : public ::testing::Test {
protected:
    ReportFixture() : tables_(), state(dir.path(), dir.filePath(QStringLiteral("veltrano.INI")), tables_)
    {
        ws::InitMainTables(tables_);
        state.ProgramVersionText = QStringLiteral("3.0.7");
        for (int c = 0; c < 24; ++c)
            state.settings.report.FieldNam[size_t(c)] = QStringLiteral("Имя%1").arg(c);
        QDir(dir.path()).mkpath(QStringLiteral("Temp"));
    }

    // A decoded table at `index` with the scheme line of `code`.
    void writeTable(int index, int code, const QStringList &rows)
    {
        const QString path = dir.filePath(QStringLiteral("Temp/table%1.txt").arg(index));
        QString text = QStringLiteral("* Счетчик: 500\n* Архив: Суточная\n* Модель: Дравел # 0\n"
                                      "* Версия ПО: 06.55 # 3.0.7\n");
        text += QStringLiteral("* Схема: %1 # %2\n").arg(schemes.SchemeCodeText(code)).arg(code);
        text += QStringLiteral("* Дата чтения: 14.03.24 10:00:00\n\nДата;Время;\n");
        for (const QString &row : rows)
            text += row + QLatin1Char('\n');
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(codepage::toCp1251(text));
        tables_.ArchiveTablePaths[size_t(index)] = path;
    }

    // Fills the workspace in the order the archive opening does, for a meter with
    // heat systems 1 and 2 of the given schemes.
    void open(ReportWorkspace &w, const QString &scheme1 = QStringLiteral("М[2зв]"),
              const QString &scheme2 = QStringLiteral("М[1з]"), const QString &number = QStringLiteral("500"))
    {
        openConfiguration(w, scheme1, scheme2, number);
        ws::ArchiveTableReadBack(state).GetStructDat(w, w.tableIndex(), w.progress());
        w.GetBegEndInd();
        w.clearChangeFlags();
        w.loadReportKind();
    }
    // The opening up to the table's read: the meter's configuration.
    void openConfiguration(ReportWorkspace &w, const QString &scheme1 = QStringLiteral("М[2зв]"),
                           const QString &scheme2 = QStringLiteral("М[1з]"),
                           const QString &number = QStringLiteral("500"))
    {
        w.setReportIdentity(QStringLiteral("Дравел") + number + QStringLiteral(".vlx"), QStringLiteral("Дравел"), number);
        w.setControlText(control::heatSystemScheme(0), scheme1);
        w.setControlText(control::heatSystemScheme(1), scheme2);
        for (int row = 2; row <= 7; ++row)
            w.setControlText(control::heatSystemScheme(row), QStringLiteral("Нет"));
        w.ShowHeatSystems(false);
        w.setControlText(control::heatSystemRadio(0), QStringLiteral("Отопление"));
        w.setControlText(control::heatSystemRadio(1), QStringLiteral("ГВС"));
        w.LoadConfig();
        w.SelectReportDataSet();
        w.ReadConfig();
        w.ReadConfigSpr();
    }

    // Selects a period by its box texts.
    static void period(ReportWorkspace &w, const QString &from, const QString &to)
    {
        w.selectBoxItem(BoxId::PeriodFrom, int(w.box(BoxId::PeriodFrom).items.indexOf(from)));
        w.selectBoxItem(BoxId::PeriodTo, int(w.box(BoxId::PeriodTo).items.indexOf(to)));
    }

    QTemporaryDir dir;
    ws::GlobalTables tables_;
    ws::WorkstationState state;
    FakeReportSchemes schemes;
};

} // namespace reports::testing
