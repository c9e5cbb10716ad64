#pragma once
// The start-up of the workstation in its fixed order: settings, start-up password,
// module check, database open and seeding, control masks, state records, grids,
// first view, serial ports, map. The window takes part through StartupHost; the
// neighbouring subsystems through their seams.
#include <QString>
#include <functional>

namespace ws {

struct WorkstationState;
class ViewsSeam;
class ExchangeSeam;

// What the main window does for the start-up.
class StartupHost {
public:
    virtual ~StartupHost() = default;
    // Column widths, view toggles, window bounds and the rest of the settings.
    virtual void applySettings(const WorkstationState &state) = 0;
    // The About box as the password prompt: true when OK was pressed with a text
    // that `check` accepts.
    virtual bool promptPassword(const std::function<bool(const QString &)> &check) = 0;
    // No password: the About box is built once, unseen, for the version text.
    virtual void buildAboutBoxUnseen() = 0;
    virtual void bringToFront() = 0;
    // The settings dialog on its module page. False when there is no dialog to show
    // (then nobody can give the paths and the start-up ends).
    virtual bool runModuleSettings() = 0;
    // The window was asked to close while the start-up waited: it ends quietly.
    virtual bool closeRequested() const = 0;
    virtual void setUpGrids() = 0;
    // GrpShow and its menu item checked from the settings; tabs "Ошибки" and "РВ-Л" hidden.
    virtual void applyGroupViewAndTabs() = 0;
    virtual void createProgressGauge() = 0;
};

enum class StartupOutcome {
    Running,      // the constructor ran to its end
    Declined,     // password refused or module paths declined: the program ends quietly
    Failed,       // an error (database): shown, the program ends
};

struct StartupResult {
    StartupOutcome outcome = StartupOutcome::Running;
    QString error;
};

class StartupSequence {
public:
    StartupSequence(WorkstationState &state, StartupHost &host, ViewsSeam &views, ExchangeSeam &exchange);
    StartupResult run();

    // The texts the start-up shows.
    static const QString WrongPasswordText;     // "Введен неправильный пароль"
    static const QString ModulesMissingText;
    static const QString NoRecordsText;         // "Нет записей"
    static const QString NoRecordsCaption;      // "dfads"

private:
    void putStartingValues();
    void readSettings();
    bool askPassword();
    // Names the sections the settings file holds twice, whose second is not read.
    void sayRepeatedSections();
    bool checkModules();
    bool openDatabase(QString *error);
    bool loadStateRecords(QString *error);
    void buildViews();

    WorkstationState &state_;
    StartupHost &host_;
    ViewsSeam &views_;
    ExchangeSeam &exchange_;
};

} // namespace ws
