#pragma once
// "Автозапуск Вельтрано при входе в систему": the workstation starts with the
// operator's desktop session through an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/veltrano.desktop (~/.config when the variable is unset).
#include <QString>

namespace ws {

class AutostartSwitch {
public:
    virtual ~AutostartSwitch() = default;
    // SetAutostart: writes the entry starting `programPath` (on) or deletes it (off).
    // Returns the error text when the entry could not be written; a delete that fails
    // is not reported.
    virtual QString setAutostart(const QString &programPath, bool on) = 0;
};

class XdgAutostart : public AutostartSwitch {
public:
    // `configHome` empty: $XDG_CONFIG_HOME, else ~/.config.
    explicit XdgAutostart(const QString &configHome = QString());
    QString setAutostart(const QString &programPath, bool on) override;
    QString entryPath() const;

    // The entry's text for a program path: the path quoted for the Exec key.
    static QString entryText(const QString &programPath);

private:
    QString configHome_;
};

} // namespace ws
