/*
 * Starts the configured modules and opens the help. Both module commands first check that a module
 * name is set, then go through launch, which resolves the path against the program folder and
 * reports a failed start. The console command also needs a selected heat system, which it finds
 * through the object list's hidden index rather than by row number. Help runs inside this program,
 * so it goes to the HelpViewer instead, with HelpOpened in the shared state remembering an earlier
 * opening.
 */
#include "workstation/core/programstarts.h"

#include "platform/messagebus.h"
#include "platform/programlauncher.h"
#include "platform/prompter.h"
#include "workstation/core/exchangecontrol.h"
#include "workstation/core/modulepaths.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ws {

const QString ProgramStarts::HelpWindowClass = QStringLiteral("HH Parent");
const QString ProgramStarts::HelpWindowCaption = QStringLiteral("Справочная система: Вельтрано");

QStringList consoleArguments(const MeterState &r)
{
    // The console gets Nk plus one: a stored "3" becomes /k4. Text that is not a number converts
    // to 0 and so gives /k1.
    QStringList args{QStringLiteral("/pCOM%1").arg(r.ComPort), QStringLiteral("/n%1").arg(r.Number),
                     QStringLiteral("/k%1").arg(r.Nk.trimmed().toInt() + 1), QStringLiteral("/m") + r.Telephone,
                     QStringLiteral("/d%1").arg(r.Modem)};
    // COM port 0 marks a network meter; its address and port are added after the serial and modem
    // switches, which are still sent.
    if (r.ComPort == 0)
        args << QStringLiteral("/i") + r.IpAddress << QStringLiteral("/t%1").arg(r.TcpPort);
    return args;
}

ProgramStarts::ProgramStarts(WorkstationState &state, ViewsSeam &views, HelpViewer &help)
    : state_(state), views_(views), help_(help)
{
}

void ProgramStarts::launch(const QString &module, const QStringList &arguments)
{
    const launcher::LaunchResult r =
        launcher::openProgram(resolveModulePath(state_.programDir, module), arguments, state_.programDir);
    if (r == launcher::LaunchResult::Started)
        return;
    // The message names the module as configured, not its resolved path. Failures other than a
    // missing file or path get the first line alone.
    QString text = QStringLiteral("Ошибка запуска программы ") + module;
    if (r == launcher::LaunchResult::FileNotFound)
        text += QStringLiteral("\n\tФайл не найден");
    else if (r == launcher::LaunchResult::PathNotFound)
        text += QStringLiteral("\n\tПуть не найден");
    prompter().message(QStringLiteral("Ошибка"), text, Prompter::Critical);
}

void ProgramStarts::startRemoteConsole()
{
    const QString pdu = state_.settings.names.Pdu;
    if (pdu.isEmpty()) {
        prompter().message(QStringLiteral("Дистанционное управление"),
                           QStringLiteral("Для запуска необходимо указать модуль в меню: \n"
                                          "Мониторинг/Настройки/Модули/пульт управления"),
                           Prompter::Information);
        return;
    }
    bool ok = false;
    // Column 1 holds the row's index into the shown records. It is empty in a group row, so the
    // conversion fails there and the operator gets the no-object message.
    const int index = views_.objectListCell(Cell{state_.settings.table.SlctRow, 1}).trimmed().toInt(&ok);
    // An index the shown set does not hold (a list not yet rebuilt) counts as none.
    if (!ok || !state_.meters.validIndex(index)) {
        prompter().message(kApplicationTitle, ExchangeControl::NoObjectText);
        return;
    }
    launch(pdu, consoleArguments(state_.meters.shown[size_t(index)]));
}

void ProgramStarts::startCollectorReader()
{
    const QString upd = state_.settings.names.Upd;
    if (upd.isEmpty()) {
        prompter().message(QStringLiteral("Чтение архива с УС"),
                           QStringLiteral("Для запуска необходимо указать модуль в меню: \n"
                                          "Мониторинг/Настройки/Модули/модуль чтения УС"),
                           Prompter::Information);
        return;
    }
    launch(upd, {});
}

QString ProgramStarts::helpFilePath() const
{
    return QDir(state_.programDir).filePath(QStringLiteral("Help/HelpVeltrano.html"));
}

void ProgramStarts::showHelp()
{
    // The flag alone does not prove that the window still exists, since the operator may have
    // closed it. The window is therefore looked up by class and caption: if found it is raised,
    // otherwise the flag is cleared and the file is opened anew.
    if (state_.HelpOpened) {
        if (winmsg::findWindow(HelpWindowClass, HelpWindowCaption)) {
            help_.raise();
            return;
        }
        state_.HelpOpened = false;
    }
    state_.HelpOpened = true;
    const QString path = helpFilePath();
    // The file is checked before the viewer is asked, and both failures give the same message.
    // HelpOpened stays set after a failure; the next call then finds no window and tries again.
    if (!QFileInfo(path).isFile() || !help_.open(path))
        prompter().message(HelpWindowCaption, QStringLiteral("Не удается найти файл справки ") + path,
                           Prompter::Information);
}

} // namespace ws
